/*
 * Looks up the shell's objects afresh at each call and reaches a device's helper by its family, so
 * callers need no null checks of their own for a missing window manager or settings object.
 * Starting and stopping go through the same two casts, kovaOf and legacyOf, of which at most one
 * succeeds for a device. Nothing is cached here, so a result is as current as the call that gave
 * it.
 */
#pragma once
// Small device and shell look-ups shared by the capture form and its device observer.
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/legacyhelper.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

#include <QSettings>

#include <algorithm>
#include <vector>

namespace capturedevices {

inline YTGuiManager* gui()
{
    return shellContext().guiManager;
}

inline int gyroType()
{
    QSettings* s = shellContext().settings;
    return s ? s->value(QLatin1String(SettingsKey::GyroType), SettingsDefault::GyroType).toInt()
             : SettingsDefault::GyroType;
}

inline bool wifiEnabled()
{
    QSettings* s = shellContext().settings;
    return s ? s->value(QLatin1String(SettingsKey::EnableWifi), SettingsDefault::EnableWifi).toBool()
             : SettingsDefault::EnableWifi;
}

// Family 1 with a helper of the matching type gives the helper; a null device or another family
// gives null. legacyOf does the same for family 0.
inline zucore::comm::KovaHelper* kovaOf(zucore::comm::Equipment* e)
{
    return e && e->family == 1 ? dynamic_cast<zucore::comm::KovaHelper*>(e->helper()) : nullptr;
}

inline zucore::comm::LegacyHelper* legacyOf(zucore::comm::Equipment* e)
{
    return e && e->family == 0 ? dynamic_cast<zucore::comm::LegacyHelper*>(e->helper()) : nullptr;
}

inline std::vector<zucore::EquipmentExt*> allFacades()
{
    std::vector<zucore::EquipmentExt*> out;
    zucore::EquipmentsManagerExt::instance()->equipments(out);
    return out;
}

// Compares addresses without dereferencing the facade, so it can be asked about a pointer kept
// across a nested event loop.
inline bool isListed(zucore::EquipmentExt* facade)
{
    if (!facade) return false;
    const std::vector<zucore::EquipmentExt*> all = allFacades();
    return std::find(all.begin(), all.end(), facade) != all.end();
}

// Starts a device by its family; false when the start was not sent.
inline bool startDevice(zucore::comm::Equipment* e)
{
    if (zucore::comm::KovaHelper* k = kovaOf(e))
        return k->startCapture(gyroType());
    if (zucore::comm::LegacyHelper* l = legacyOf(e))
        return l->startCapture();
    // Reached for a null device, a family other than 0 and 1, or a helper of an unexpected type.
    return false;
}

// Stops a device by its family.
inline void stopDevice(zucore::comm::Equipment* e)
{
    if (zucore::comm::KovaHelper* k = kovaOf(e))
        k->stopCapture();
    else if (zucore::comm::LegacyHelper* l = legacyOf(e))
        l->stopCapture();
}

inline void showStatus(const QString& text, int type)
{
    if (YTGuiManager* g = gui()) g->showStatusMessage(text, type, true, true);
}

// Without a window manager the answer is 0. Callers that compare the answer with a certain button
// must allow for that: reportResult stops at 0x10000, so 0 lets it go on.
inline int box(const QString& text, int type)
{
    YTGuiManager* g = gui();
    return g ? g->messageBox(text, type) : 0;
}

inline void hideHintIfShown()
{
    if (YTGuiManager* g = gui())
        if (g->isSearchingHintShown()) g->hideSearchingHint();
}

}  // namespace capturedevices
