#pragma once
// A moving skeleton's bound taken from what it draws (the piece batch, the sticks), not
// from its bones. The bones move every frame and draw nothing of their own, so they are
// never culled; their bounds, no longer asked for each frame, are only made when
// something does ask (a pick).
#include <osg/Group>

namespace FigureStage {

void boundSkeletonByItsDrawings(osg::Group& skeleton);

}  // namespace FigureStage
