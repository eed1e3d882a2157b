/*
 * Keeps one process-wide set of render settings that several threads can read and write. Flags,
 * the characterization state and the actor count sit in atomics, while the strings, the matrix,
 * the position and the colour map are copied in and out under one mutex. Each call locks on its
 * own, so two getters called in a row may return values from different writes. The bool setters
 * return true, except that the characterization setter refuses values outside its enum.
 */
#include "external/glstatekit/glstatekit.h"

namespace GlStateKit {

GlStateKitManager* GlStateKitManager::instance()
{
    // Lives until the process ends: node callbacks may read it during static teardown.
    static GlStateKitManager* ins = new GlStateKitManager();
    return ins;
}

GlStateKitManager::GlStateKitManager() = default;
GlStateKitManager::~GlStateKitManager() = default;

ECharacterizaionState GlStateKitManager::getCharacterizationState() const
{
    // The atomic holds a plain int; the cast yields a named enumerator because the setter lets
    // only those two values in.
    return static_cast<ECharacterizaionState>(m_charState.load());
}

std::string GlStateKitManager::getCameraTraceActorId() const
{
    // The guard outlives the copy made for the return value, so no writer can change the string
    // halfway. Returning a reference would lose that.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_traceActorId;
}

osg::Matrixd GlStateKitManager::getCameraTraceMatrix() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_traceMatrix;
}

osg::Vec3d GlStateKitManager::getCurActorPosition() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_curActorPosition;
}

// Leaves out untouched when the joint has no colour, so the caller must check the result before
// using it.
bool GlStateKitManager::getContactColor(const std::string& joint, BVH_STICKCONTACT_COLOR& out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_contactColors.find(joint);
    if (it == m_contactColors.end())
        return false;
    out = it->second;
    return true;
}

std::map<std::string, BVH_STICKCONTACT_COLOR> GlStateKitManager::getContactColors() const
{
    // The whole map is copied under the lock, so the caller can iterate over the result while
    // others change the stored one.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_contactColors;
}

bool GlStateKitManager::setCharacterizationState(ECharacterizaionState state)
{
    // An int cast to the enum, such as 0 or 3, is refused here and the stored state stays as it
    // was.
    if (state != ECharacterizaion_Building && state != ECharacterizaion_Ready)
        return false;
    m_charState.store(state);
    return true;
}

bool GlStateKitManager::setCameraTraceState(bool on) { m_traceOn.store(on); return true; }

bool GlStateKitManager::setCameraTraceActorId(const std::string& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_traceActorId = id;
    return true;
}

bool GlStateKitManager::setCameraTraceMatrix(const osg::Matrixd& m)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_traceMatrix = m;
    return true;
}

bool GlStateKitManager::setCameraFollowActorRotate(bool on) { m_followRotate.store(on); return true; }

bool GlStateKitManager::setCurActorPosition(const osg::Vec3d& p)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_curActorPosition = p;
    return true;
}

bool GlStateKitManager::setContactColor(const std::string& joint, const BVH_STICKCONTACT_COLOR& color)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second colour for the same joint replaces the first.
    m_contactColors[joint] = color;
    return true;
}

void GlStateKitManager::clearContactColors()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_contactColors.clear();
}

bool GlStateKitManager::setGroundVisible(bool on) { m_ground.store(on); return true; }
bool GlStateKitManager::setShadowVisible(bool on) { m_shadow.store(on); return true; }
bool GlStateKitManager::setOriginMarkerVisible(bool on) { m_originMarker.store(on); return true; }
bool GlStateKitManager::setCenterOfMassShow(bool on) { m_centerOfMass.store(on); return true; }
bool GlStateKitManager::setRequiredActorCount(std::size_t n) { m_requiredActors.store(n); return true; }

}  // namespace GlStateKit
