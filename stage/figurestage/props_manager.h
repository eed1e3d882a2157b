/*
 * Pairs listeners, each carrying an actor key, with a process-wide manager that checks that key
 * before passing a change to them. Changes enter through links that implement the GizmoKit notify
 * interface and forward to the manager. The manager owns its links but not its listeners.
 */
#pragma once
// Props change listeners and the registry that passes the props objects' changes on.
#include "external/gizmokit/gizmokit.h"

#include <OpenThreads/Mutex>
#include <osg/Vec3f>

#include <cstddef>
#include <list>
#include <memory>
#include <string>

namespace FigureStage {

// A listener for one actor's props.
class IPropsPropertyModifyNotify {
public:
    explicit IPropsPropertyModifyNotify(const std::string& actorKey) : m_actorKey(actorKey) {}
    virtual bool NotifyContactChanged(const osg::Vec3f& position, const osg::Vec3f& second) = 0;
    virtual bool NotifyPropsMatrix(const double* values, std::size_t count) = 0;
    virtual bool NotifyHasPropsFlag(bool flag) = 0;
    // An exact, case-sensitive match. The dispatch methods ask every listener on each change, and
    // as this is virtual a listener can override it to answer for more than one actor.
    virtual bool IsSameActor(const std::string& actorKey) { return actorKey == m_actorKey; }
    virtual ~IPropsPropertyModifyNotify() = default;

protected:
    std::string m_actorKey;
};

class BVHPropsProertyManager {
public:
    // Forwards one props object's changes to the registry.
    class ProertyChangeLink : public GizmoKit::IPropsGeodePropertyNotify {
    public:
        explicit ProertyChangeLink(BVHPropsProertyManager* owner) : m_owner(owner) {}
        bool OnContactChanged(const std::string& actorKey, const osg::Vec3f& first, const osg::Vec3f& second) override;
        bool OnPropsMatrixChanged(const std::string& actorKey, const double* values, std::size_t count) override;
        bool OnHasPropsFlag(const std::string& actorKey, bool flag) override;
        ~ProertyChangeLink() override = default;

    private:
        // Not owned. A link made by CreateLink() sits in this manager's m_links, so the manager
        // outlives it.
        BVHPropsProertyManager* m_owner;
    };

    static BVHPropsProertyManager* instance();
    static bool exists();
    static void releaseIns();

    virtual ~BVHPropsProertyManager();
    virtual bool DispatchContactChanged(const std::string& actorKey, const osg::Vec3f& first, const osg::Vec3f& second);
    virtual bool DispatchPropsMatrixChanged(const std::string& actorKey, const double* values, std::size_t count);
    virtual bool DispatchHasPropsFlag(const std::string& actorKey, bool flag);

    ProertyChangeLink* CreateLink();
    bool RegistPropsPropertyChangeNotify(IPropsPropertyModifyNotify* listener);
    bool UnRegistPropsPropertyChangeNotify(IPropsPropertyModifyNotify* listener);

    std::size_t listenerCount() const { return m_listeners.size(); }
    std::size_t linkCount() const { return m_links.size(); }

private:
    BVHPropsProertyManager() = default;

    // Not owned: a listener must be unregistered before it is destroyed, since the base destructor
    // does not do it and the dispatch methods call through these pointers.
    std::list<IPropsPropertyModifyNotify*> m_listeners;
    // One entry for each CreateLink() call, kept until the manager is destroyed.
    std::list<std::unique_ptr<ProertyChangeLink>> m_links;
    OpenThreads::Mutex m_mutex;

    static BVHPropsProertyManager* m_pIns;
};

}  // namespace FigureStage
