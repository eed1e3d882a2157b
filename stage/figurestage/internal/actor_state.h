#pragma once
// The state sets that every actor draws with alike, made once for the process: OSG's draw
// then takes all actors' pieces, sticks and labels in one run of GL state instead of
// switching it from actor to actor. Never freed: actors may live as long as the process.
// What one actor changes (a tint) goes on its own bones' state sets, never on these.
#include <osg/StateSet>

namespace FigureStage {

// The skeleton root's: two-sided lighting, back faces culled over everything below.
osg::StateSet* actorRootState();
// Every piece holder's: normals renormalised after the fitting's scaling, back faces culled.
osg::StateSet* pieceHolderState();
// Every name label's: unlit, over everything, drawn last.
osg::StateSet* nameLabelState();

}  // namespace FigureStage
