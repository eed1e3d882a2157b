/*
 * Declares a single state object that other code can read but not modify, because its setters are
 * private and one befriended class forwards to them. Every reader gets the same object from
 * instance(), and getters return copies or plain values, never references into it. Single-word
 * values are atomics and can be polled without blocking; larger ones share a mutex. Nothing
 * notifies readers of a change, so they have to ask again to see it.
 */
#pragma once
// Render state that FigureStage, StageView and FrameExchange share. Getters are open to
// everyone; writes go through GlStateKit::StateWriter (internal/state_writer.h), which
// only the stage libraries include.
#include "external/bvhtypes/bvh_types.h"

#include <osg/Matrixd>
#include <osg/Vec3d>

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace GlStateKit {

// Numbering starts at 1, so a zeroed int is neither state and the setter rejects it.
enum ECharacterizaionState {
    ECharacterizaion_Building = 1,
    ECharacterizaion_Ready = 2,
};

// The declaration alone is enough for the friend line below, so this header does not have to
// include the writer's.
class StateWriter;

class GlStateKitManager {
public:
    static GlStateKitManager* instance();

    ECharacterizaionState getCharacterizationState() const;
    bool getCameraTraceState() const { return m_traceOn.load(); }
    std::string getCameraTraceActorId() const;
    osg::Matrixd getCameraTraceMatrix() const;
    bool getCameraFollowActorRotate() const { return m_followRotate.load(); }
    osg::Vec3d getCurActorPosition() const;
    // Returns false and leaves out unchanged for a joint without a stored colour.
    bool getContactColor(const std::string& joint, BVH_STICKCONTACT_COLOR& out) const;
    std::map<std::string, BVH_STICKCONTACT_COLOR> getContactColors() const;
    bool getGroundVisible() const { return m_ground.load(); }
    bool getShadowVisible() const { return m_shadow.load(); }
    bool getOriginMarkerVisible() const { return m_originMarker.load(); }
    bool getCenterOfMassShow() const { return m_centerOfMass.load(); }
    std::size_t getRequiredActorCount() const { return m_requiredActors.load(); }

private:
    friend class StateWriter;
    // With constructor and destructor private, code outside the class and its friend can neither
    // create a second object nor delete the one instance() returns.
    GlStateKitManager();
    ~GlStateKitManager();
    // A copy would hold its own values and miss later writes, so copying is ruled out at compile
    // time.
    GlStateKitManager(const GlStateKitManager&) = delete;
    GlStateKitManager& operator=(const GlStateKitManager&) = delete;

    bool setCharacterizationState(ECharacterizaionState state);
    bool setCameraTraceState(bool on);
    bool setCameraTraceActorId(const std::string& id);
    bool setCameraTraceMatrix(const osg::Matrixd& m);
    bool setCameraFollowActorRotate(bool on);
    bool setCurActorPosition(const osg::Vec3d& p);
    bool setContactColor(const std::string& joint, const BVH_STICKCONTACT_COLOR& color);
    // Forgets every stored contact colour: actors built later are drawn untinted.
    void clearContactColors();
    bool setGroundVisible(bool on);
    bool setShadowVisible(bool on);
    bool setOriginMarkerVisible(bool on);
    bool setCenterOfMassShow(bool on);
    bool setRequiredActorCount(std::size_t n);

    // Initial values are the scene's initial toggles.
    std::atomic<int> m_charState{ECharacterizaion_Ready};
    // Each atomic is consistent only by itself: reading two of them gives no common moment in
    // time.
    std::atomic<bool> m_traceOn{false};
    std::atomic<bool> m_followRotate{false};
    std::atomic<bool> m_ground{true};
    std::atomic<bool> m_shadow{false};
    std::atomic<bool> m_originMarker{true};
    std::atomic<bool> m_centerOfMass{true};
    std::atomic<std::size_t> m_requiredActors{0};

    // Mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;  // guards the members below
    std::string m_traceActorId;
    // Starts as the identity matrix, which is what the OSG default constructor sets.
    osg::Matrixd m_traceMatrix;
    osg::Vec3d m_curActorPosition;
    std::map<std::string, BVH_STICKCONTACT_COLOR> m_contactColors;
};

}  // namespace GlStateKit
