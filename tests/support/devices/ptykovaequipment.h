#pragma once
// A Kova hub on a serial path (a pseudo-terminal of the hub simulator) with the real serial
// transport and worker.
#include <QString>
#include <string>
#include <utility>

#include "zucore/comm/clock.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/kovahelperimpl.h"

namespace devicekit {

class PtyKovaEquipment : public zucore::comm::Equipment
{
public:
    // `clock` (the steady clock when null) is the worker's; it must outlive the equipment.
    explicit PtyKovaEquipment(std::string path, const zucore::comm::internal::Clock* clock = nullptr)
        : path_(std::move(path))
        , clock_(clock)
    {
        family = 1;
    }
    ~PtyKovaEquipment() override { release(); }
    std::string portName() const override { return "pts"; }
    zucore::comm::NetAddress netAddress() const override { return {}; }
    int linkType() const override { return 2; }
    bool initialize() override
    {
        if (!Equipment::initialize())
            return false;
        auto* h = new zucore::comm::internal::SerialportKovaHelperImpl(QString::fromStdString(path_));
        if (!h->open(impl_, clock_)) {
            delete h;
            return false;
        }
        helper_ = h;
        return true;
    }
    zucore::comm::internal::KovaHelperImpl* kova() const
    {
        return dynamic_cast<zucore::comm::internal::KovaHelperImpl*>(helper_);
    }
    // Stops the IO thread and joins it.
    void release()
    {
        if (auto* k = kova()) {
            k->requestStop();
            k->release();
        }
        helper_ = nullptr;
    }

private:
    std::string path_;
    const zucore::comm::internal::Clock* clock_;
};

}  // namespace devicekit
