#pragma once
#include "zusdk/imodule.h"
#include "zusdk/moduletable.h"
#include "zusdk/zuqptr.h"

#include <QString>
#include <QList>
#include <string>
#include <vector>

class AppCommChannel;
class BodyDimensionManager;
class QWidget;
class ZUSettings;
class ZUUIManager;

namespace zucore {
class EquipmentExt;
namespace solver {
class ActorParamFile;
}
}
namespace zusdk {
class ZUHost;
}

class ZUApplicationPrivate;

// The module SDK's face of the host: settings, UI registration, body dimensions, opening
// recordings, recording and calibration, languages, the inter-process channel, and the
// host notifications relayed to every registered delegate.
class ZUApplication : public ZUQPtr
{
public:
    class IDelegate
    {
    public:
        virtual void OnFullScreenEntered() {}
        virtual void OnFullScreenExited() {}
        virtual void OnBeginRecord(const QString& /*path*/) {}
        virtual void OnEndRecord(const QString& /*path*/) {}
        virtual void OnLanguageChanged() {}
        virtual void OnReservedNotification() {}
        virtual void OnWorkDirectoryChanged(const QString& /*absolutePath*/) {}
        virtual void OnSettingsReset() {}
        // The 3D view has been initialised (once, on its first show).
        virtual void OnSceneReady() {}
        virtual ~IDelegate() = default;
    };

    // `table`: the module factories, in table order (the program's table is built with the
    // program, see app/shell/application/moduletable.h).
    explicit ZUApplication(zusdk::ZUHost* host, std::vector<zusdk::ModuleEntry> table = {});
    ~ZUApplication() override;

    // The facade that the program (or a test) made last, or null.
    static ZUApplication* instance();

    ZUUIManager* uiManager() const;
    ZUSettings* settings() const;
    BodyDimensionManager* bodyDimensionManager() const;
    // The actors' parameter files, one object for every module (made by initialize).
    zucore::solver::ActorParamFile* actorParameters() const;

    bool addDelegate(IDelegate* delegate);
    void removeDelegate(IDelegate* delegate);
    QList<IDelegate*> delegates() const;

    int recordState() const;
    void setRecordState(int state);
    bool beginRecord(const QString& path);
    void endRecord();
    void calibrate(void* actor);
    bool openFile(const QString& path);
    QString openFileDialog();
    void chooseCandidateActors(std::vector<zucore::EquipmentExt*>& out, QWidget* parent);
    QString commonAppDataPath();
    std::string currentLanguageFile();
    std::string currentLanguage();
    AppCommChannel* appCommChannel();
    int gyroType();
    QString programVersion();
    QString workDirectory();

    // Modules loaded now, in list order.
    QList<IModule*> modules() const;
    zusdk::ZUHost* host() const;

    // Creates the module settings, the UI manager, the body-dimension manager and the
    // actors' parameter files, loads and
    // initialises the modules and connects the host notifications. Always true.
    bool initialize();
    // Shuts down and releases every module, then deletes the UI and body-dimension managers.
    void release();

    // Host notifications, relayed to every delegate over a copy of the list.
    void notifyFullScreen(bool entered);
    void notifyBeginRecord(const QString& path);
    void notifyEndRecord(const QString& path);
    void notifyLanguageChanged();
    void notifyWorkDirectoryChanged(const QString& absolutePath);
    void notifySettingsReset();
    void notifySceneReady();

private:
    ZUApplicationPrivate* d() const;
};
