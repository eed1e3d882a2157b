/*
 * Spreads a props object's changes to the listeners of the actor concerned. A link handed out by
 * CreateLink() receives the change and calls the matching Dispatch method on its owner, which
 * walks m_listeners and notifies those whose IsSameActor() accepts the key. The process-wide
 * instance is made on first use and lives until releaseIns(), which destroys its links with it.
 */
#include "stage/figurestage/props_manager.h"

#include <OpenThreads/ScopedLock>

#include <algorithm>
#include <cmath>

namespace FigureStage {

BVHPropsProertyManager* BVHPropsProertyManager::m_pIns = nullptr;

BVHPropsProertyManager* BVHPropsProertyManager::instance()
{
    if (!m_pIns)
        m_pIns = new BVHPropsProertyManager;
    return m_pIns;
}

// Asks without creating, unlike instance(), which would bring a released manager back.
bool BVHPropsProertyManager::exists() { return m_pIns != nullptr; }

void BVHPropsProertyManager::releaseIns()
{
    delete m_pIns;
    m_pIns = nullptr;
}

BVHPropsProertyManager::~BVHPropsProertyManager()
{
    OpenThreads::ScopedLock<OpenThreads::Mutex> lock(m_mutex);
    m_links.clear();
    m_listeners.clear();
}

// The manager keeps ownership. The list holds the links by unique_ptr, so the returned pointer
// stays valid while more are added, until the manager is destroyed; the caller must not delete it.
BVHPropsProertyManager::ProertyChangeLink* BVHPropsProertyManager::CreateLink()
{
    OpenThreads::ScopedLock<OpenThreads::Mutex> lock(m_mutex);
    m_links.push_back(std::make_unique<ProertyChangeLink>(this));
    return m_links.back().get();
}

bool BVHPropsProertyManager::RegistPropsPropertyChangeNotify(IPropsPropertyModifyNotify* listener)
{
    if (!listener)
        return false;
    OpenThreads::ScopedLock<OpenThreads::Mutex> lock(m_mutex);
    // A listener listed twice would be notified twice for one change, so a repeat is ignored yet
    // still answered with true, and one unregistration undoes it.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
    return true;
}

bool BVHPropsProertyManager::UnRegistPropsPropertyChangeNotify(IPropsPropertyModifyNotify* listener)
{
    OpenThreads::ScopedLock<OpenThreads::Mutex> lock(m_mutex);
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it == m_listeners.end())
        return false;
    m_listeners.erase(it);
    return true;
}

bool BVHPropsProertyManager::DispatchContactChanged(const std::string& actorKey, const osg::Vec3f& first,
                                                    const osg::Vec3f& second)
{
    osg::Vec3f position;
    // Each component is divided by 100, and results close to zero, of either sign, become plain 0:
    // 250 gives 2.5, while 0.00005 gives 5e-7, under the 1e-6 limit, and so 0. The second vector
    // goes on as it came.
    for (int i = 0; i < 3; ++i) {
        const float v = first[i] / 100.f;
        position[i] = std::fabs(v) <= 1e-6f ? 0.f : v;
    }
    for (IPropsPropertyModifyNotify* l : m_listeners)
        if (l->IsSameActor(actorKey))
            l->NotifyContactChanged(position, second);
    // True even when no listener matched; the listeners' own results are dropped.
    return true;
}

bool BVHPropsProertyManager::DispatchPropsMatrixChanged(const std::string& actorKey, const double* values,
                                                        std::size_t count)
{
    for (IPropsPropertyModifyNotify* l : m_listeners)
        if (l->IsSameActor(actorKey))
            l->NotifyPropsMatrix(values, count);
    return true;
}

bool BVHPropsProertyManager::DispatchHasPropsFlag(const std::string& actorKey, bool flag)
{
    for (IPropsPropertyModifyNotify* l : m_listeners)
        if (l->IsSameActor(actorKey))
            l->NotifyHasPropsFlag(flag);
    return true;
}

bool BVHPropsProertyManager::ProertyChangeLink::OnContactChanged(const std::string& actorKey, const osg::Vec3f& first,
                                                                 const osg::Vec3f& second)
{
    return m_owner->DispatchContactChanged(actorKey, first, second);
}

bool BVHPropsProertyManager::ProertyChangeLink::OnPropsMatrixChanged(const std::string& actorKey,
                                                                     const double* values, std::size_t count)
{
    return m_owner->DispatchPropsMatrixChanged(actorKey, values, count);
}

bool BVHPropsProertyManager::ProertyChangeLink::OnHasPropsFlag(const std::string& actorKey, bool flag)
{
    return m_owner->DispatchHasPropsFlag(actorKey, flag);
}

}  // namespace FigureStage
