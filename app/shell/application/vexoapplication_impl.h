#pragma once
// The application's device-manager observer: the start code of the host address and the
// first notification after the start (for the application and its tests).
#include "app/shell/application/equipmentshostbinding.h"
#include "app/shell/application/vexoapplication.h"
#include "zucore/comm/equipmentsmanager.h"

// The device managers' error observer: start codes and the first notification.
class VexoApplication::Impl : public zucore::comm::EquipmentsManager::IDelegate
{
public:
    bool pendingFirst = false;
    int startCode = -1;
    // The wait for a network address was reported (once a run; the device layer takes the
    // first address that appears by itself).
    bool noAddressSaid = false;
    // The settings pages' seam to the listening address (in the shell context while the
    // device manager runs).
    EquipmentsHostBinding hostBinding;

    bool startEquipmentsManager(VexoApplication* app);
    // Any thread; handled on the GUI thread.
    void onError(int code) override;
    // The notification as the device managers' first or later report.
    void handle(int code);
    // The code the host address gave at start: handled at once when the welcome dialog is
    // off or for codes 1 and 2 (which then only clears the pending-first flag); no address
    // (code 3) is said at once either way.
    void applyStartCode(int code, bool welcomeShown);
    // "No network address: ..." in the status bar and the log, once a run (when Wi-Fi is on).
    void sayNoAddress();
};
