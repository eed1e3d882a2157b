#pragma once
// The fixed scene: shadowed scene, actor groups, checkered ground, origin cross;
// and the commands that switch them.
#include "external/bvhtypes/bvh_types.h"

#include <osg/Geometry>
#include <osg/Group>
#include <osg/observer_ptr>

namespace StageView {

class StageSceneBuilder {
public:
    bool buildScene();
    void createGround(osg::Group* parent);
    osg::ref_ptr<osg::Geometry> createGroundGeometry(const osg::Vec3f& p0, const osg::Vec3f& p1,
                                                     const osg::Vec3f& p2);
    bool createOriginMarker(osg::Group* parent, float halfX, float halfY, float z);

    // Lets tests see the failure path: the next n builds fail.
    static void failNextBuilds(int n);

    // The built root; its owner keeps it alive for the views.
    osg::ref_ptr<osg::Group> takeRoot() { osg::ref_ptr<osg::Group> r = m_keep; m_keep = nullptr; return r; }

private:
    osg::observer_ptr<osg::Group> m_root;
    osg::ref_ptr<osg::Group> m_keep;
};

class GroundCmdExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    explicit GroundCmdExcHandler(bool visible) : ICmdExcDelegate(1, 8), m_visible(visible) {}
    bool Prepare() override { return true; }
    bool Execute() override;
    bool Finish() override;

private:
    bool m_visible;
};

class ShadowCmdExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    explicit ShadowCmdExcHandler(bool visible) : ICmdExcDelegate(1, 11), m_visible(visible) {}
    bool Prepare() override { return true; }
    bool Execute() override;
    bool Finish() override;

private:
    bool m_visible;
};

class OriginMakerCmdExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    explicit OriginMakerCmdExcHandler(bool visible) : ICmdExcDelegate(1, 14), m_visible(visible) {}
    bool Prepare() override { return true; }
    bool Execute() override;
    bool Finish() override;

private:
    bool m_visible;
};

class CenterOfMassShowCmdExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    explicit CenterOfMassShowCmdExcHandler(bool show) : ICmdExcDelegate(1, 29), m_show(show) {}
    bool Prepare() override { return true; }
    bool Execute() override;
    bool Finish() override { return true; }

private:
    bool m_show;
};

}  // namespace StageView
