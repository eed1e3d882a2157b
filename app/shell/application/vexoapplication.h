#pragma once
#include "app/shell/sdkhost/shellhost.h"
#include "zusdk/moduletable.h"

#include <QApplication>
#include <QMap>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class AppCommChannel;
class InstanceRecordCollector;
class LanguageManager;
class MainWindow;
class QLocalServer;
class QLocalSocket;
class QLockFile;
class QSocketNotifier;
class QSplashScreen;
class YTGuiManager;
class YTRecentRecorder;
class YTSettings;
class YTShortCutManager;
class YTStatusIndicator;
class ZUApplication;
class PlayControllerPlayback;
class ActorSolverSolving;
namespace zucore::solver {
class Actor;
class BoneSizeManager;
class YTParametersManager;
}

// The capture program's application object: it owns the shell's services, starts and
// stops the program in a fixed order, keeps the single instance and serves the module SDK.
class VexoApplication : public QApplication, public ShellHost
{
    Q_OBJECT
public:
    struct LaunchRecord
    {
        bool expertMode = false;
        bool started = false;
        QString launchPath;
        // A file named on the command line that is not opened, and why.
        enum Unopened { Opened, Missing, NotAFile, Unreadable, NotARecording };
        QString unopenedPath;
        Unopened unopened = Opened;
        int unopenedError = 0;
    };
    class Impl;

    VexoApplication(int& argc, char** argv);
    ~VexoApplication() override;

    static VexoApplication* instance();

    // The modules to load in place of the program's table (tests); set before init().
    void setModuleTable(std::vector<zusdk::ModuleEntry> table)
    {
        moduleTable_ = std::make_unique<std::vector<zusdk::ModuleEntry>>(std::move(table));
    }
    bool init();
    bool initMainWindow(MainWindow* window);
    bool startDevices();
    void shutdown();
    void releaseMembers();

    void parseCommandLine();
    // The command line as given (program name first).
    void parseArguments(const QStringList& args);
    bool checkSingleInstance();
    // Whether the last check handed this start's request to a running instance (the start
    // then ends having done its work).
    bool handedOver() const { return handedOver_; }
    // Why the start ends early (empty while it goes on): said on stderr, in the debug log and,
    // where there is a display, in a box, in the user's language.
    QString startFailure() const;
    void reportStartFailure();
    void activateMainWindow();

    void setTheme(int theme);
    void applySolverSettings();
    QString OpenFile(const QString& path);
    void openDirectory();
    void calibrateActor(void* actor);
    void calibrateAllActors();
    // Device actors a calibration of all would take: the selected ones in selection order,
    // else all in list order.
    static std::vector<zucore::solver::Actor*> calibrationCandidates();
    // Device actors of the Kova family in list order: restarted when the solver settings apply.
    static std::vector<zucore::solver::Actor*> kovaDeviceActors();
    void resetSettings();
    int gyroType() override;
    QString lastRunVersion();
    void setRecordState(int state);
    bool expertMode() const { return launch_ && launch_->expertMode; }

    QString commonBodiesFolder();
    QString commonMotionFilesFolder();
    QString solverDataFolder();

    // A file the program is handed to open: named ".raw" (any case), or a recording by its
    // first bytes ("KVRW") whatever its name, which the open then refuses, saying why.
    static bool isRecordingCandidate(const QString& path);
    // The file named on the command line that is not opened, with the reason; empty when none.
    QString unopenedLaunchText() const;
    // Tells on stderr, in the user's language, the file named on the command line of a start
    // that handed its request to the running copy but could not name that file.
    void reportUnopenedLaunch();
    // Whether the file begins as a recording does ("KVRW").
    static bool startsAsRecording(const QString& path);

    // Update check: true when `current` is newer than `stored` (empty stored: newer).
    static bool isNewerVersion(const QString& current, const QString& stored);
    // Runs the update check against the version given (the program's own when null).
    void updateCheck(const QString& currentVersion = QString());
    // Full path of this user's single-instance server, the same for every start whatever
    // $TMPDIR is; empty, with the reason in `why`, when there is no private folder for it.
    static QString instanceServerName(QString* why = nullptr);
    // Name of the command-line option that switches the expert mode on.
    static QString expertModeOptionName();
    // Hands "Settings/Advanced/firmwareKeyBytes" to the device layer (before any device
    // starts); a malformed value keeps the built-in bytes. False when it was malformed.
    static bool applyFirmwareKeySetting(const YTSettings& settings);

    YTSettings* settings() const { return settings_; }
    MainWindow* mainWindowObject() const { return mainWindow_; }
    YTRecentRecorder* recentRecorder() const { return recent_; }
    YTShortCutManager* shortcuts() const { return shortcuts_; }
    zucore::solver::YTParametersManager* parametersManager() const { return parameters_; }
    zucore::solver::BoneSizeManager* boneSizeManager() const { return boneSizes_; }
    YTGuiManager* guiManager() const { return gui_; }
    QLocalServer* instanceServer() const { return server_; }
    LaunchRecord* launchRecord() const { return launch_; }
    LanguageManager* languageManager() const { return languages_; }
    // The device managers' error observer (vexoapplication_impl.h).
    Impl* deviceObserver() const { return impl_; }
    ZUApplication* sdk() const { return sdk_; }
    AppCommChannel* channel() const { return channel_; }
    const QMap<QString, QLocalSocket*>& peersByName() const { return peersByName_; }
    const QMap<QLocalSocket*, QString>& namesByPeer() const { return namesByPeer_; }
    int startCode() const;
    // Connections to the single-instance server open now.
    int openInstanceConnections() const;

    // SIGTERM and SIGINT close the main window through its normal close; an open box takes
    // its safe answer first, and later ones take it without showing.
    void installSignalHandlers();
    bool endingBySignal() const { return endingBySignal_; }

    // ZUHost.
    QWidget* mainWindow() override;
    QWidget* captureForm() override;
    bool beginRecord(const QString& path) override;
    void endRecord() override;
    void calibrate(void* actor) override;
    QString openFile(const QString& path) override;
    void chooseCandidateActors(std::vector<zucore::EquipmentExt*>& out, QWidget* parent) override;
    QString currentLanguageFile() override;
    QString currentLanguageCode() override;
    AppCommChannel* appCommChannel() override;
    QString programVersion() override;
    QString workDirectory() override;
    QString commonAppDataPath() override;
    void setFullScreen(bool on) override;
    bool isFullScreen() override;
    void addToolBar(QToolBar* bar) override;
    void insertWidget(QWidget* widget) override;
    YTShortCutManager* shortcutManager() override;
    void addSettingsPanel(ISettingsPanel* panel) override;
    void removeSettingsPanel(ISettingsPanel* panel) override;
    void connectNotifications(ZUApplication* app) override;

public slots:
    void localSocketConnected();
    void localSocketReadyRead();
    void localSocketDisconnected();

protected:
    bool event(QEvent* event) override;

private:
    // Runs `tell` with the user's language installed (only for it when the start has none yet).
    void withUserLanguage(const std::function<void()>& tell);

    void handleInstanceRecord(QLocalSocket* socket, const QByteArray& text);
    // Asks about the "Open" request waiting, and after it about the one that came last
    // meanwhile; one question at a time.
    void openRequested();
    // Moves takes left by a program that ended while recording to where they were meant to
    // go, and tells the user once.
    // True when a notice about them waits to be shown.
    bool recoverInterruptedTakes();
    // The Welcome dialog and the quick-start guide, as the settings ask.
    void showStartWindows();
    // Tells, once the start is done, each shipped folder the update check could not copy,
    // then, with `thenStartWindows`, shows the start windows. True when a notice waits.
    bool tellCopyFailures(bool thenStartWindows);
    void onSignalNotifier();
    // Answers the open boxes with their safe answers, then closes the main window.
    void endForSignal();

    Impl* impl_ = nullptr;
    // The style applied last (-1 before the first) and the palette the dark one replaced.
    int theme_ = -1;
    QPalette lightPalette_;
    YTSettings* settings_ = nullptr;
    MainWindow* mainWindow_ = nullptr;
    YTRecentRecorder* recent_ = nullptr;
    QSplashScreen* splash_ = nullptr;
    YTShortCutManager* shortcuts_ = nullptr;
    zucore::solver::YTParametersManager* parameters_ = nullptr;
    zucore::solver::BoneSizeManager* boneSizes_ = nullptr;
    YTGuiManager* gui_ = nullptr;
    QLocalServer* server_ = nullptr;
    LaunchRecord* launch_ = nullptr;
    LanguageManager* languages_ = nullptr;
    ZUApplication* sdk_ = nullptr;
    AppCommChannel* channel_ = nullptr;
    QMap<QString, QLocalSocket*> peersByName_;
    QMap<QLocalSocket*, QString> namesByPeer_;
    QString pendingOpen_;  // the last "Open" request not asked about yet
    bool openAsking_ = false;  // an "Open" request's question or opening is under way
    bool handedOver_ = false;
    // The start's end: a source text (context "VexoApplication") and its arguments.
    const char* startFailureText_ = nullptr;
    QStringList startFailureArgs_;
    // The user folders the shipped files could not be copied into, with the system's reason.
    std::vector<std::pair<QString, QString>> copyFailures_;
    // Said in the language of the moment the failure is told, as the first argument.
    std::function<QString()> startFailureReason_;

    std::unique_ptr<std::vector<zusdk::ModuleEntry>> moduleTable_;
    std::unique_ptr<QLockFile> instanceLock_;
    std::unique_ptr<PlayControllerPlayback> playback_;
    std::unique_ptr<ActorSolverSolving> solving_;
    QPointer<YTStatusIndicator> indicator_;
    QSocketNotifier* signalNotifier_ = nullptr;
    bool endingBySignal_ = false;
};
