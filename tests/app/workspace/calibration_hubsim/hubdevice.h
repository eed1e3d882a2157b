#pragma once
// A simulated Kova hub's device as the program opens it: the hub on a pseudo-terminal, a
// SerialportEquipment on its path and the device facade over it; and the real calibration
// services with the shell's parts recorded.
#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "app/workspace/calibration/systemcalibrationservices.h"
#include "tests/support/devices/devicekit.h"
#include "tools/hubsim/hub.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/serialportequipment.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/solver/actorsmanager.h"

namespace calibhub {

// A full body on the Kova map's ids.
inline const char* fullBody()
{
    return "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129";
}

// The hub's pseudo-terminal, opened and serving, with the device and its facade on it; both
// are let go, and the terminal stopped, when it goes.
class PtyHubDevice
{
public:
    explicit PtyHubDevice(hubsim::Hub& hub)
        : link(hub)
    {
        EXPECT_TRUE(link.open());
        link.start();
        zucore::comm::EquipmentInfo info;
        info.family = 1;
        info.portName = "pts";
        info.devicePath = link.slavePath();
        device = std::make_unique<zucore::comm::SerialportEquipment>(info);
        EXPECT_TRUE(device->initialize());
        EXPECT_TRUE(ext.init(device.get()));
    }
    ~PtyHubDevice()
    {
        ext.detach();
        device->stopLink();
        device.reset();
        link.stop();
    }
    PtyHubDevice(const PtyHubDevice&) = delete;
    PtyHubDevice& operator=(const PtyHubDevice&) = delete;

    // Starts the hub's capture through the device's Kova helper and waits for the actor it
    // makes; false, a failure, when the device has no Kova helper.
    bool startCapture()
    {
        kova = dynamic_cast<zucore::comm::KovaHelper*>(device->helper());
        if (!kova) {
            ADD_FAILURE() << "no Kova helper";
            return false;
        }
        EXPECT_TRUE(kova->startCapture(0));
        EXPECT_TRUE(
            devicekit::processUntil([] { return zucore::solver::ActorsManager::instance().actorCount() == 1; }));
        return true;
    }
    // Stops the capture and waits until its actor is gone.
    void stopCapture()
    {
        EXPECT_TRUE(kova->stopCapture());
        EXPECT_TRUE(
            devicekit::processUntil([] { return zucore::solver::ActorsManager::instance().actorCount() == 0; }));
    }

    hubsim::PtyLink link;
    std::unique_ptr<zucore::comm::SerialportEquipment> device;
    zucore::EquipmentExt ext;
    zucore::comm::KovaHelper* kova = nullptr;
};

// The real services, with the shell's parts recorded: no boxes, no sounds, no files.
class HubServices : public SystemCalibrationServices
{
public:
    explicit HubServices(zucore::EquipmentExt* device)
        : device_(device)
    {}
    bool deviceExists(Device* d) override { return d == device_; }
    void messageBox(const QString& text, int) override { messages << text; }
    void playCue(CalibrationCue) override {}
    bool saveCalibrationData(Actor* a) override
    {
        saved << a;
        return true;
    }
    QStringList messages;
    QList<Actor*> saved;

private:
    zucore::EquipmentExt* device_;
};

}  // namespace calibhub
