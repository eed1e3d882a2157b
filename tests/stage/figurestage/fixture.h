/*
 * Gives stage tests a scene they can build actors into and update without opening a window. Stage
 * registers its character group and animation manager with the shared scene configuration, and its
 * build and remove helpers have CharacterizationManager fill a command and then run it at once on
 * the calling thread. The managers behind it are singletons, so Stage's destructor resets them,
 * and two Stages should not be alive together. The free functions find and read test data and look
 * up nodes by name.
 */
#pragma once
// A character scene, an animation manager and the build's Data, without a viewer.
#include "external/motionclip/motionclip.h"
#include "stage/faultjournal/fault_journal.h"
#include "stage/figurestage/characterization_manager.h"
#include "stage/frameexchange/actor_frame_manager.h"
#include "stage/frameexchange/scene_cfg_share.h"

#include <osg/Group>
#include <osg/NodeVisitor>
#include <osgUtil/UpdateVisitor>
#include <osgViewer/CompositeViewer>

#include <fstream>
#include <sstream>
#include <string>

namespace FrameExchange {
struct SceneCfgShareTestPeer {
    static void set(osg::Group* characters, osgAnimation::BasicAnimationManager* manager)
    {
        SceneCfgShare::instance()->setCharacterSceneNode(characters);
        SceneCfgShare::instance()->setBaseAnimationSceneNode(manager);
    }
    static void setViewer(osgViewer::CompositeViewer* viewer) { SceneCfgShare::instance()->setCompositeViewer(viewer); }
};
}  // namespace FrameExchange

namespace figtest {

inline std::string binDir() { return std::string(VS_BINARY_DIR) + "/bin"; }
inline std::string fixture(const std::string& name) { return std::string(VS_BINARY_DIR) + "/fixtures/stage/" + name; }

inline std::string readFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are, line ends included.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs a command the way the render loop does.
inline bool run(BVHTaskCommand::TaskCommand& cmd) { return cmd.ProcessExec(); }

struct Stage {
    osg::ref_ptr<osg::Group> characters = new osg::Group;
    osg::ref_ptr<MotionClip::BasicAnimationManager> manager = new MotionClip::BasicAnimationManager;

    Stage()
    {
        FrameExchange::SceneCfgShareTestPeer::set(characters.get(), manager.get());
        // As an update callback, the animation manager runs in each update() traversal of the
        // group.
        characters->addUpdateCallback(manager.get());
    }
    ~Stage()
    {
        // The destructor body runs before the members are released, so the shared configuration
        // lets go of both objects while they still exist.
        FrameExchange::SceneCfgShareTestPeer::set(nullptr, nullptr);
        FigureStage::CharacterizationManager::releaseIns();
        FrameExchange::ActorFrameManager::Ins()->EnableDataFlush();
        // This singleton outlives the Stage as well; a count left over would carry into the next
        // test.
        FrameExchange::ActorFrameManager::Ins()->RequireActorCount(0);
    }
    // One update traversal over the characters.
    void update(unsigned frame = 0)
    {
        osg::ref_ptr<osgUtil::UpdateVisitor> uv = new osgUtil::UpdateVisitor;
        osg::ref_ptr<osg::FrameStamp> fs = new osg::FrameStamp;
        fs->setFrameNumber(frame);
        uv->setFrameStamp(fs.get());
        characters->accept(*uv);
    }
    bool build(const std::string& text, int id, const std::string& name)
    {
        BVHTaskCommand::TaskCommand cmd;
        // False means either that no command could be made or that running it failed.
        if (!FigureStage::CharacterizationManager::instance()->createLoadBVHCommand(text, id, name, &cmd))
            return false;
        return run(cmd);
    }
    bool remove(std::size_t count, unsigned id)
    {
        BVHTaskCommand::TaskCommand cmd;
        FigureStage::CharacterizationManager::instance()->ClearOrRemoveActor(&cmd, count, id);
        return run(cmd);
    }
};

template <typename T>
T* findNamed(osg::Node* node, const std::string& name)
{
    if (!node)
        return nullptr;
    // A node with the right name but another type does not end the search, which goes on into its
    // children. Order is depth first, parent before child, and the first match wins.
    if (node->getName() == name)
        if (auto* t = dynamic_cast<T*>(node))
            return t;
    if (osg::Group* g = node->asGroup())
        for (unsigned i = 0; i < g->getNumChildren(); ++i)
            if (T* t = findNamed<T>(g->getChild(i), name))
                return t;
    return nullptr;
}

}  // namespace figtest
