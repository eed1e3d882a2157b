#pragma once
#include <QString>
#include <string>
#include <vector>

class AppCommChannel;
class ISettingsPanel;
class QToolBar;
class QWidget;
class YTShortCutManager;
class ZUApplication;

namespace zucore {
class EquipmentExt;
}

namespace zusdk {

// What the module SDK needs of the program that hosts it. The application object
// implements it; tests give their own.
class ZUHost
{
public:
    virtual ~ZUHost() = default;
    virtual QWidget* mainWindow() = 0;
    virtual QWidget* captureForm() = 0;
    virtual bool beginRecord(const QString& path) = 0;
    virtual void endRecord() = 0;
    // Null: every candidate actor.
    virtual void calibrate(void* actor) = 0;
    virtual QString openFile(const QString& path) = 0;
    virtual void chooseCandidateActors(std::vector<zucore::EquipmentExt*>& out, QWidget* parent) = 0;
    virtual QString currentLanguageFile() = 0;
    virtual QString currentLanguageCode() = 0;
    virtual AppCommChannel* appCommChannel() = 0;
    virtual int gyroType() = 0;
    virtual QString programVersion() = 0;
    virtual QString workDirectory() = 0;
    virtual QString commonAppDataPath() = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual bool isFullScreen() = 0;
    virtual void addToolBar(QToolBar* bar) = 0;
    virtual void insertWidget(QWidget* widget) = 0;
    virtual YTShortCutManager* shortcutManager() = 0;
    virtual void addSettingsPanel(ISettingsPanel* panel) = 0;
    virtual void removeSettingsPanel(ISettingsPanel* panel) = 0;
    // Connects the host's signals to the facade's notifications (see ZUApplication).
    virtual void connectNotifications(ZUApplication* app) = 0;
};

}  // namespace zusdk
