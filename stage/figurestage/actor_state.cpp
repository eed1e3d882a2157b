#include "stage/figurestage/internal/actor_state.h"

#include <osg/CullFace>
#include <osg/LightModel>
#include <osg/ref_ptr>

namespace FigureStage {

namespace {

// Held by a reference that is never given back.
osg::StateSet* kept(osg::StateSet* ss)
{
    ss->ref();
    return ss;
}

}  // namespace

osg::StateSet* actorRootState()
{
    static osg::StateSet* const shared = [] {
        osg::StateSet* ss = kept(new osg::StateSet);
        osg::ref_ptr<osg::LightModel> lightModel = new osg::LightModel;
        lightModel->setTwoSided(true);
        ss->setAttributeAndModes(lightModel.get(), osg::StateAttribute::ON);
        // the avatar's pieces are closed and wound outwards: their far sides need no drawing
        ss->setAttributeAndModes(
            new osg::CullFace(osg::CullFace::BACK), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
        return ss;
    }();
    return shared;
}

osg::StateSet* pieceHolderState()
{
    static osg::StateSet* const shared = [] {
        osg::StateSet* ss = kept(new osg::StateSet);
        ss->setMode(GL_NORMALIZE, osg::StateAttribute::ON);
        // the pieces are closed and wound outwards: their far sides are never seen, so they
        // are not rasterised at all
        ss->setAttributeAndModes(new osg::CullFace(osg::CullFace::BACK), osg::StateAttribute::ON);
        return ss;
    }();
    return shared;
}

osg::StateSet* nameLabelState()
{
    static osg::StateSet* const shared = [] {
        osg::StateSet* ss = kept(new osg::StateSet);
        // plain white whatever the lights: the label is read, not shaded
        ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
        // drawn last and over everything: the actor's own head must not cover its name
        ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
        ss->setRenderBinDetails(20, "RenderBin");
        return ss;
    }();
    return shared;
}

}  // namespace FigureStage
