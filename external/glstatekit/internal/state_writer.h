/*
 * Gives the including code a static function for each private setter of the state object and
 * passes the setter's result straight back. The class holds no data: each call fetches the shared
 * instance and forwards to it, so locking and value checks stay in the manager.
 */
#pragma once
// Write access to the shared render state, for the stage libraries only.
#include "external/glstatekit/glstatekit.h"

namespace GlStateKit {

// The manager names this class as its friend, and friendship is not inherited, so a class derived
// from this one still has to call these functions.
class StateWriter {
public:
    static GlStateKitManager* m() { return GlStateKitManager::instance(); }
    // False means the value was refused and the old state still holds.
    static bool setCharacterizationState(ECharacterizaionState s) { return m()->setCharacterizationState(s); }
    static bool setCameraTraceState(bool on) { return m()->setCameraTraceState(on); }
    static bool setCameraTraceActorId(const std::string& id) { return m()->setCameraTraceActorId(id); }
    static bool setCameraTraceMatrix(const osg::Matrixd& mat) { return m()->setCameraTraceMatrix(mat); }
    static bool setCameraFollowActorRotate(bool on) { return m()->setCameraFollowActorRotate(on); }
    static bool setCurActorPosition(const osg::Vec3d& p) { return m()->setCurActorPosition(p); }
    static bool setContactColor(const std::string& joint, const BVH_STICKCONTACT_COLOR& c)
    {
        return m()->setContactColor(joint, c);
    }
    static void clearContactColors() { m()->clearContactColors(); }
    static bool setGroundVisible(bool on) { return m()->setGroundVisible(on); }
    static bool setShadowVisible(bool on) { return m()->setShadowVisible(on); }
    static bool setOriginMarkerVisible(bool on) { return m()->setOriginMarkerVisible(on); }
    static bool setCenterOfMassShow(bool on) { return m()->setCenterOfMassShow(on); }
    static bool setRequiredActorCount(std::size_t n) { return m()->setRequiredActorCount(n); }
};

}  // namespace GlStateKit
