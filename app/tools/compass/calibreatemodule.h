#pragma once
// The compass calibration tool's module: "Calibrate Sensor" in the "Tools" menu runs the
// calibration wizard over the one device operation the module keeps.
#include <QObject>

#include "zusdk/imodule.h"
#include "zusdk/toolsmenuentry.h"
#include "zusdk/zuapplication.h"

class CalibrateOper;
class MenuItem;

class CalibreateModule : public QObject, public zusdk::IModule, public ZUApplication::IDelegate
{
    Q_OBJECT
public:
    bool initialize(ZUApplication* app) override;
    void shutdown() override;
    void release() override;

    void OnBeginRecord(const QString& path) override;
    void OnEndRecord(const QString& path) override;
    void OnLanguageChanged() override;

    // Runs the wizard modally over the main window.
    void runWizard();
    MenuItem* menuItem() const { return tools_.item(); }
    CalibrateOper* operation() const { return oper_; }

private:
    ZUApplication* app_ = nullptr;
    ToolsMenuEntry tools_;
    CalibrateOper* oper_ = nullptr;
};

// The module table's factory.
zusdk::IModule* createCalibreateModule();
