#pragma once
#include <QString>
#include <functional>
#include <string>
#include <vector>

class AppCommChannel;
class ISettingsPanel;
class QDockWidget;
class QKeySequence;
class QSettings;
class QShortcut;
class QToolBar;
class QWidget;
class ZUApplication;

namespace zucore {
class EquipmentExt;
}

namespace zusdk {

// What the module SDK needs of the program that hosts it. The application object
// implements it (over the shell's services); tests give their own. The services after
// connectNotifications have defaults for a host that has none of them: nothing is shown,
// questions answer 0, docks are plain.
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
    virtual void addSettingsPanel(ISettingsPanel* panel) = 0;
    virtual void removeSettingsPanel(ISettingsPanel* panel) = 0;
    // Connects the host's signals to the facade's notifications (see ZUApplication).
    virtual void connectNotifications(ZUApplication* app) = 0;

    // The settings store under which modules keep their "Modules/" keys.
    virtual QSettings* settingsStore();
    // A shortcut of the program's table of keys (the user's key replaces `key`), or null.
    virtual QShortcut* createShortcut(QWidget* context, std::function<QString()> title, const QKeySequence& key);
    // A dock in the program's style, owned by `window`; title and icon set through the host.
    virtual QDockWidget* createDockWidget(QWidget* window);
    virtual void setDockTitle(QDockWidget* dock, const QString& title);
    virtual void setDockIcon(QDockWidget* dock, const QString& iconPath);
    // Message boxes (types and answers of the shell's message service).
    virtual int messageBox(const QString& text, int type, QWidget* parent);
    virtual int rememberedMessageBox(const QString& key, const QString& text, int type, QWidget* parent);
    virtual void showStatusMessage(const QString& text, int type, bool animate, bool autoReset);
    virtual void beginProgress();
    virtual void endProgress();
    virtual void setProgressValue(int percent);
    virtual void showSearchingHint(const QString& text, QWidget* parent, int kind);
    virtual void hideSearchingHint();
};

}  // namespace zusdk
