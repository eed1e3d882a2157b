/*
 * Keeps one EquipmentExt for each comm::Equipment and passes found and lost devices on to a single
 * observer. A facade is made on demand by extFor(), whether a device event or equipments() asks
 * first; map finds it again by device, while list holds the same pointers in creation order.
 * initialize() creates the shared state and must come first: without it equipments() adds nothing
 * and setDelegate() keeps nothing.
 */
#include "zucore/equipmentext/equipmentsmanagerext.h"

#include <QObject>
#include <list>
#include <map>
#include <new>

#include "zucore/comm/equipmentsmanager.h"
#include "zucore/equipmentext/equipmentext.h"

namespace zucore {

void EquipmentsManagerExt::IEquipmentsDelegate::onNewEquipment(EquipmentExt*) {}
void EquipmentsManagerExt::IEquipmentsDelegate::onEquipmentLost(EquipmentExt*) {}
EquipmentsManagerExt::IEquipmentsDelegate::~IEquipmentsDelegate() = default;

class EquipmentsManagerExt::Impl : public QObject, public comm::EquipmentsManager::IEquipmentsDelegate {
public:
    ~Impl() override { release(); }

    EquipmentExt* extFor(comm::Equipment* e)
    {
        auto it = map.find(e);
        if (it != map.end())
            return it->second;
        auto* ext = new (std::nothrow) EquipmentExt;
        if (!ext)
            return nullptr;
        // A facade whose init() fails enters neither map nor list, so the next request for this
        // device starts afresh.
        if (!ext->init(e)) {
            delete ext;
            return nullptr;
        }
        list.push_back(ext);
        map[e] = ext;
        return ext;
    }

    void onNewEquipment(comm::Equipment* e) override
    {
        if (!delegate)
            return;
        if (EquipmentExt* ext = extFor(e))
            delegate->onNewEquipment(ext);
    }

    void onEquipmentLost(comm::Equipment* e) override
    {
        EquipmentExt* ext = extFor(e);
        if (!ext)
            return;
        if (delegate)
            delegate->onEquipmentLost(ext);
        for (auto it = list.begin(); it != list.end(); ++it)
            if (*it == ext) {
                list.erase(it);
                break;
            }
        // No call of the device reaches the facade once this returns.
        ext->detach();
        map.erase(e);
        delete ext;
    }

    void release()
    {
        // Detaching all facades before deleting the first one means no device still calls into any
        // of them while the deletions run.
        for (EquipmentExt* ext : list)
            ext->detach();
        for (EquipmentExt* ext : list)
            delete ext;
        list.clear();
        map.clear();
    }

    std::map<comm::Equipment*, EquipmentExt*> map;
    std::list<EquipmentExt*> list;
    EquipmentsManagerExt::IEquipmentsDelegate* delegate = nullptr;
};

EquipmentsManagerExt* EquipmentsManagerExt::instance()
{
    static EquipmentsManagerExt handle;
    return &handle;
}

EquipmentsManagerExt::~EquipmentsManagerExt()
{
    delete impl_;
}

bool EquipmentsManagerExt::initialize(comm::EquipmentsManager* manager)
{
    if (!manager)
        return false;
    // A repeated call keeps impl_, and with it the existing facades and the observer.
    if (!impl_) {
        impl_ = new (std::nothrow) Impl;
        if (!impl_)
            return false;
    }
    manager_ = manager;
    manager->setEquipmentsDelegate(impl_);
    return true;
}

void EquipmentsManagerExt::equipments(std::vector<EquipmentExt*>& out)
{
    if (!impl_ || !manager_)
        return;
    std::vector<comm::Equipment*> devices;
    manager_->equipments(devices);
    // Appends to what out already holds; a device whose facade cannot be made is left out.
    for (comm::Equipment* e : devices)
        if (EquipmentExt* ext = impl_->extFor(e))
            out.push_back(ext);
}

EquipmentsManagerExt::IEquipmentsDelegate* EquipmentsManagerExt::setDelegate(IEquipmentsDelegate* delegate)
{
    // Null therefore has two meanings: no earlier observer, or no initialize() yet.
    if (!impl_)
        return nullptr;
    IEquipmentsDelegate* old = impl_->delegate;
    impl_->delegate = delegate;
    return old;
}

void EquipmentsManagerExt::release()
{
    if (impl_)
        impl_->release();
}

size_t EquipmentsManagerExt::facadeCount() const
{
    return impl_ ? impl_->list.size() : 0;
}

} // namespace zucore
