/*
 * Runs the commands that add, replace and remove actors. Each handler works in steps: Prepare
 * checks the request and collects or builds what is needed, and Execute changes the scene and the
 * animation manager; the build handler also has a Finish that reports readiness. The actor map is
 * shared by the handlers and owns the registered actors, while the steps pass nodes to each other
 * through pointers that must be locked before use. Label visibility depends on the size of the
 * map, so it is refreshed after the map has changed.
 */
#include "external/cliploader/cliploader.h"
#include "external/glstatekit/internal/state_writer.h"
#include "stage/figurestage/figure_handlers.h"
#include "stage/figurestage/internal/actor_state.h"
#include "stage/figurestage/internal/journal.h"
#include "stage/frameexchange/scene_cfg_share.h"

namespace FigureStage {

using GlStateKit::StateWriter;

namespace commands_detail {

// Null when there is no manager or it is of another type, so callers test the result.
MotionClip::BasicAnimationManager* animationManager()
{
    return dynamic_cast<MotionClip::BasicAnimationManager*>(
        FrameExchange::SceneCfgShare::instance()->getBaseAnimationManager());
}

}  // namespace commands_detail

using namespace commands_detail;

// A name is shown only when there is someone to tell apart: with one actor all labels are off,
// with two or more all are on. Actors built without a font have no label switch and are skipped.
void updateLabelVisibility(ActorMap& actors)
{
    const bool show = actors.size() >= 2;
    for (auto& kv : actors) {
        osg::Switch* sw = kv.second.labelSwitch.get();
        if (!sw)
            continue;
        if (show)
            sw->setAllChildrenOn();
        else
            sw->setAllChildrenOff();
    }
}

BVHBuildHierarchyFromStringCmdExcHandler::BVHBuildHierarchyFromStringCmdExcHandler(IveMap* ive, ActorMap* actors,
                                                                                   FontMap* fonts, std::string bvhText,
                                                                                   std::string key, std::string name)
    : ICmdExcDelegate(1, 2), m_ive(ive), m_actors(actors), m_fonts(fonts), m_bvhText(std::move(bvhText)),
      m_key(std::move(key)), m_name(std::move(name))
{
}

// Fills entry and touches neither the actor map nor the scene, so a failure at any step just drops
// the new nodes. It needs at least one loaded avatar and fits the first in the map.
bool BVHBuildHierarchyFromStringCmdExcHandler::build(CommonTypeDef::SBvhActorInfo& entry)
{
    if (m_ive->empty())
        return false;
    osg::Node* rawNode = nullptr;
    MotionClip::Animation* rawAnimation = nullptr;
    std::string readName = m_key;
    if (!ClipLoader::ReaderWriterBVH::readBVHNode(m_bvhText, nullptr, &rawNode, &rawAnimation, readName, true))
        return false;
    // Taken into owning pointers at once, so that the early returns below release them.
    osg::ref_ptr<osg::Node> bvhNode = rawNode;
    osg::ref_ptr<MotionClip::Animation> animation = rawAnimation;
    if (!bvhNode.valid() || !animation.valid() || !bvhNode->asGroup())
        return false;

    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Switch> skeletonSwitch = new osg::Switch;
    root->addChild(skeletonSwitch.get());
    skeletonSwitch->addChild(bvhNode.get());
    skeletonSwitch->setAllChildrenOff();
    // A key given by the caller wins over the name from the reader.
    const std::string key = m_key.empty() ? readName : m_key;
    root->setName("Actor:" + key);

    osg::ref_ptr<osg::Switch> gravity = createGravityOverlay();
    osg::ref_ptr<osg::Switch> contacts = createContactOverlay();
    root->addChild(gravity.get());
    root->addChild(contacts.get());
    // Both callbacks are chained on the gravity switch, contacts first. They run even while its
    // children are off, because they sit on the switch itself.
    osg::ref_ptr<StickContactUpdateCallback> contactCallback = new StickContactUpdateCallback(contacts.get(), key);
    gravity->addUpdateCallback(contactCallback.get());
    gravity->addUpdateCallback(new GravityUpdateCallback(gravity.get(), key));

    // Made before the avatar's pieces are hung on the bones, so the search for the head meets only
    // the nodes that came from the reader. Without a font the label stays null.
    LabelNodes label;
    if (!m_fonts->empty())
        label = createNameLabel(m_name, m_fonts->begin()->second.get(), bvhNode.get(), skeletonSwitch.get());

    entry.root = root;
    entry.animation = animation;
    entry.key = key;
    entry.labelSwitch = label.labelSwitch;
    entry.labelText = label.text;
    entry.contactCallback = contactCallback;
    animation->setId(key);
    animation->setAttachNodePtr(skeletonSwitch.get());

    // Also writes the joints, bones and props of the entry, so the entry is complete only after
    // this call.
    if (!AttachEntityToBvhSkeleton(key, bvhNode.get(), entry, m_ive->begin()->second))
        return false;

    // The bits differ, so a traversal can choose: mask 1 enters the skeleton without the overlays.
    // A label hung below the skeleton needs both bits, 1 + 4 = 5, as mask 4 alone stops at this
    // node.
    bvhNode->setNodeMask(1);
    gravity->setNodeMask(4);
    contacts->setNodeMask(4);
    // One state set serves all actors, so a change made to it through one actor would show on
    // every other.
    bvhNode->setStateSet(actorRootState());

    for (const auto& kv : GlStateKit::GlStateKitManager::instance()->getContactColors())
        animation->ChangeJointContactColor(
            kv.first, osg::Vec4f(kv.second.second[0], kv.second.second[1], kv.second.second[2], 1.f));
    return true;
}

bool BVHBuildHierarchyFromStringCmdExcHandler::Prepare()
{
    StateWriter::setCharacterizationState(GlStateKit::ECharacterizaion_Building);
    // the new actor is built completely before it replaces an old one: on failure the
    // old actor stays registered and drawn
    CommonTypeDef::SBvhActorInfo entry;
    if (!build(entry))
        return false;
    // The old root and animation must be noted before the assignment below overwrites their entry.
    // From then on the map owns the new actor and Execute only locks it.
    auto old = m_actors->find(entry.key);
    if (old != m_actors->end()) {
        m_oldRoot = old->second.root.get();
        m_oldAnimation = old->second.animation.get();
    }
    m_newRoot = entry.root.get();
    m_newAnimation = entry.animation.get();
    (*m_actors)[entry.key] = entry;
    return true;
}

bool BVHBuildHierarchyFromStringCmdExcHandler::Execute()
{
    osg::Group* scene = FrameExchange::SceneCfgShare::instance()->getCharacterSceneNode();
    MotionClip::BasicAnimationManager* manager = animationManager();
    osg::ref_ptr<osg::Group> oldRoot;
    // The lock fails if there was no old actor, or if nothing but the overwritten entry held it;
    // then there is nothing to take out of the scene.
    if (m_oldRoot.lock(oldRoot)) {
        osg::ref_ptr<MotionClip::Animation> oldAnimation;
        m_oldAnimation.lock(oldAnimation);
        if (manager) {
            manager->stopAnimation(oldAnimation.get());
            manager->detachAnimation(oldAnimation.get());
        }
        if (scene)
            scene->removeChild(oldRoot.get());
    }
    osg::ref_ptr<osg::Group> newRoot;
    if (!m_newRoot.lock(newRoot))
        return false;
    if (!scene) {
        FIGURESTAGE_JOURNAL_ERROR("no character scene node !");
        return false;
    }
    scene->addChild(newRoot.get());
    // A missing manager is reported as failure, yet the actor stays in the scene and the labels
    // are still refreshed.
    bool ok = true;
    osg::ref_ptr<MotionClip::Animation> newAnimation;
    if (!manager) {
        FIGURESTAGE_JOURNAL_ERROR("no animation manager !");
        ok = false;
    } else if (m_newAnimation.lock(newAnimation)) {
        manager->attachAnimation(newAnimation.get(), 0);
        manager->playAll();
    }
    updateLabelVisibility(*m_actors);
    return ok;
}

bool BVHBuildHierarchyFromStringCmdExcHandler::Finish()
{
    StateWriter::setCharacterizationState(GlStateKit::ECharacterizaion_Ready);
    return true;
}

CmdRequireActorCountExcHandler::CmdRequireActorCountExcHandler(ActorMap* actors, std::size_t count, std::string key)
    : ICmdExcDelegate(1, 32), m_actors(actors), m_count(count), m_key(std::move(key))
{
}

// Only collects, so the map is unchanged until Execute. With three actors, a count of 4 fails, a
// count of 0 marks all three, and a count of 2 marks just the one under m_key. An empty or unknown
// key marks nothing and still succeeds.
bool CmdRequireActorCountExcHandler::Prepare()
{
    m_removals.clear();
    m_removedKeys.clear();
    if (m_actors->size() < m_count)
        return false;
    if (m_count == 0) {
        for (auto& kv : *m_actors) {
            m_removals.push_back({kv.second.root.get(), kv.second.animation.get()});
            m_removedKeys.push_back(kv.first);
        }
        return true;
    }
    if (m_key.empty())
        return true;
    auto it = m_actors->find(m_key);
    if (it != m_actors->end()) {
        m_removals.push_back({it->second.root.get(), it->second.animation.get()});
        m_removedKeys.push_back(it->first);
    }
    return true;
}

bool CmdRequireActorCountExcHandler::Execute()
{
    osg::Group* scene = FrameExchange::SceneCfgShare::instance()->getCharacterSceneNode();
    MotionClip::BasicAnimationManager* manager = animationManager();
    for (Removal& r : m_removals) {
        osg::ref_ptr<osg::Group> root;
        if (r.root.lock(root) && scene)
            scene->removeChild(root.get());
        osg::ref_ptr<MotionClip::Animation> animation;
        if (r.animation.lock(animation)) {
            animation->removeAnimationFrameDataFlag();
            if (manager)
                manager->detachAnimation(animation.get());
        }
    }
    // Erased only after the loop, because the map may hold the last reference: erased earlier, the
    // locks above could fail and the animations would stay attached. The keys are copies, so
    // erasing does not invalidate them.
    for (const std::string& key : m_removedKeys)
        m_actors->erase(key);
    updateLabelVisibility(*m_actors);
    return true;
}

}  // namespace FigureStage
