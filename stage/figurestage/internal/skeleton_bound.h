#pragma once
// How a moving skeleton is bounded and culled. Its bones move every frame and draw nothing
// of their own: the piece batch and the sticks, children of the skeleton, draw the actor.
// - Its bound is taken from what it draws, not from its bones, which are never culled;
//   their bounds, no longer asked for each frame, are only made when something does ask
//   (a pick).
// - The cull enters only the bones that hold something drawn below them other than bones
//   and the batch's pieces (the name label, props): most bones hold nothing else.
#include <osg/Group>

namespace FigureStage {

class PieceBatch;

void boundSkeletonByItsDrawings(osg::Group& skeleton);

// `batch` may be null: then every holder counts as drawn. Called after the batch is
// attached (it takes no pieces below bones with cull callbacks). Does nothing where the
// skeleton already has a cull callback; a bone with one of its own is entered as before.
void cullOnlyBonesThatHoldDrawings(osg::Group& skeleton, const PieceBatch* batch);

}  // namespace FigureStage
