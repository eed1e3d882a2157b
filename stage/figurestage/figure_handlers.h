/*
 * Declares the delegates that carry one scene command each, with their arguments copied in at
 * construction. Those that work on actors borrow a pointer to the manager's actor map and look
 * entries up while running, so they see the actors present at that moment. Prepare must run before
 * Execute: the two props handlers, for example, find their target in the first and use it in the
 * second. Scene objects kept between steps are held through observer_ptr, so a waiting command
 * does not prolong their life.
 */
#pragma once
// The scene-command handlers that CharacterizationManager attaches.
#include "stage/figurestage/characterization_manager.h"

#include <list>

namespace FigureStage {

class BVHBuildHierarchyFromStringCmdExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    BVHBuildHierarchyFromStringCmdExcHandler(IveMap* ive, ActorMap* actors, FontMap* fonts, std::string bvhText,
                                             std::string key, std::string name);
    bool Prepare() override;
    bool Execute() override;
    bool Finish() override;

private:
    bool build(CommonTypeDef::SBvhActorInfo& entry);

    // The three maps are borrowed from the manager and must outlive this handler; the text, key
    // and name below are its own copies.
    IveMap* m_ive;
    ActorMap* m_actors;
    FontMap* m_fonts;
    std::string m_bvhText;
    std::string m_key;
    std::string m_name;
    // Weak references: if the scene or the actor map drops one of these objects between steps, the
    // pointer reads as null instead of dangling, so lock it before use.
    osg::observer_ptr<osg::Group> m_oldRoot;
    osg::observer_ptr<MotionClip::Animation> m_oldAnimation;
    osg::observer_ptr<osg::Group> m_newRoot;
    osg::observer_ptr<MotionClip::Animation> m_newAnimation;
};

class CmdRequireActorCountExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    CmdRequireActorCountExcHandler(ActorMap* actors, std::size_t count, std::string key);
    bool Prepare() override;
    bool Execute() override;
    bool Finish() override { return true; }

private:
    // Pairs the root and animation of one actor. Both are weak, so an entry here does not keep a
    // removed actor in memory.
    struct Removal {
        osg::observer_ptr<osg::Group> root;
        osg::observer_ptr<MotionClip::Animation> animation;
    };
    ActorMap* m_actors;
    std::size_t m_count;
    std::string m_key;
    std::list<Removal> m_removals;
    std::list<std::string> m_removedKeys;
};

class ResetCharacterizaionSessionCmdExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    explicit ResetCharacterizaionSessionCmdExcHandler(ActorMap* actors) : ICmdExcDelegate(1, 23), m_actors(actors) {}
    bool Prepare() override { return true; }
    bool Execute() override;
    bool Finish() override { return true; }

private:
    ActorMap* m_actors;
};

// All the work happens in Prepare, which writes the flag and the actor key to the shared state;
// there is no scene change left for Execute.
class CameraTraceCmdExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    CameraTraceCmdExcHandler(bool on, std::string key) : ICmdExcDelegate(1, 26), m_on(on), m_key(std::move(key)) {}
    bool Prepare() override;
    bool Execute() override { return true; }
    bool Finish() override { return true; }

private:
    bool m_on;
    std::string m_key;
};

class CameraHomePositionCmdExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    CameraHomePositionCmdExcHandler() : ICmdExcDelegate(1, 38) {}
    bool Prepare() override { return true; }
    bool Execute() override;
    bool Finish() override { return true; }
};

// One handler serves both draggers: mode 0 switches the contact point dragger and any other value
// the prop's own.
class PropsModifyCmdExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    PropsModifyCmdExcHandler(ActorMap* actors, std::string propsName, std::string key, int mode, bool show)
        : ICmdExcDelegate(1, 41), m_actors(actors), m_propsName(std::move(propsName)), m_key(std::move(key)),
          m_mode(mode), m_show(show)
    {
    }
    bool Prepare() override;
    bool Execute() override;
    bool Finish() override { return true; }

private:
    ActorMap* m_actors;
    std::string m_propsName;
    std::string m_key;
    int m_mode;
    bool m_show;
    // Set by Prepare and empty until then, so Execute returns false if Prepare did not find the
    // prop.
    osg::observer_ptr<GizmoKit::PropsGeode> m_props;
};

class PropsGemoetryMatCmdExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    PropsGemoetryMatCmdExcHandler(ActorMap* actors, std::string propsName, std::string key, const double* matrix);
    bool Prepare() override;
    bool Execute() override;
    bool Finish() override { return true; }

private:
    ActorMap* m_actors;
    std::string m_propsName;
    std::string m_key;
    // A private copy of the caller's 16 values, in the order they were given.
    double m_matrix[16];
    osg::observer_ptr<GizmoKit::PropsGeode> m_props;
};

class ChangeActorNameExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    ChangeActorNameExcHandler(ActorMap* actors, std::string key, std::string name)
        : ICmdExcDelegate(1, 47), m_actors(actors), m_key(std::move(key)), m_name(std::move(name))
    {
    }
    bool Prepare() override { return true; }
    bool Execute() override;
    bool Finish() override { return true; }

private:
    ActorMap* m_actors;
    std::string m_key;
    std::string m_name;
};

// Works in two steps: Prepare records the joint's colour in the shared state, then Execute applies
// it to the actors that already have an animation. Having no actors is not a failure.
class ChangeStickContactColorCmdExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    ChangeStickContactColorCmdExcHandler(ActorMap* actors, std::string joint, const BVH_STICKCONTACT_COLOR& colour)
        : ICmdExcDelegate(1, 50), m_actors(actors), m_joint(std::move(joint)), m_colour(colour)
    {
    }
    bool Prepare() override;
    bool Execute() override;
    bool Finish() override { return true; }

private:
    ActorMap* m_actors;
    std::string m_joint;
    BVH_STICKCONTACT_COLOR m_colour;
};

// Labels show only while at least two actors exist.
void updateLabelVisibility(ActorMap& actors);

}  // namespace FigureStage
