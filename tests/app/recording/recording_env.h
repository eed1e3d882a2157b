#pragma once
// What the playback and work-directory widgets need around them in a test: a host with a
// main window, a work directory and the shortcut manager; the settings store, the message
// boxes and directory dialogs answered here; the solver services over the stand-in; and
// sample recordings made by tools/samplerec.
#include "tests/support/home/redirecthome.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include <gtest/gtest.h>

#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "app/shell/ytshortcutmanager.h"
#include "platform/folders/standardfolders.h"
#include "tests/zucore/solver/solver_services.h"
#include "zucore/solver/playcontroller.h"
#include "zusdk/zuapplication.h"
#include "tests/support/sdkhost/testhost.h"
#include "tests/support/wait/waitfor.h"
#include "zusdk/zuuimanager.h"

namespace rectest {

using vstest::drain;
using vstest::waitFor;

// A recording made by the sample tool, kept in the build tree by its name so the test
// processes of a run share it (made under a private name, then moved into place).
inline QString sampleRecording(const QString& name, const QStringList& options)
{
    const QDir store(QStringLiteral(VS_BINARY_DIR "/testdata/recording"));
    store.mkpath(QStringLiteral("."));
    const QString path = store.filePath(name + QStringLiteral(".raw"));
    if (QFile::exists(path)) return path;
    QTemporaryDir scratch(store.filePath(QStringLiteral("make-XXXXXX")));
    const QString made = QDir(scratch.path()).filePath(name + QStringLiteral(".raw"));
    QProcess p;
    p.start(QStringLiteral(VS_SAMPLEREC), QStringList{QStringLiteral("--output"), made} + options);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << "samplerec failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    QFile::rename(QDir(scratch.path()).filePath(name + QStringLiteral(".xml")), store.filePath(name + QStringLiteral(".xml")));
    if (!QFile::rename(made, path) && !QFile::exists(path)) return QString();
    return path;
}

class Host : public testsupport::TestHost
{
public:
    QMainWindow window;
    QString workDir;
    YTShortCutManager shortcuts;
    int openDialogs = 0;

    QWidget* mainWindow() override { return &window; }
    QString openFile(const QString& path) override
    {
        if (path.isEmpty()) {
            ++openDialogs;
            return QString();
        }
        auto& pc = zucore::solver::PlayController::instance();
        return pc.openFile(path.toLocal8Bit().toStdString(), true) ? path : QString();
    }
    QString workDirectory() override { return workDir; }
    YTShortCutManager* shortcutManager() override { return &shortcuts; }
    AppCommChannel* appCommChannel() override { return channel; }
    AppCommChannel* channel = nullptr;
};

// Answers every prompt: message boxes with Ok (their texts are kept), directory dialogs
// with `directory`.
class Answers : public PromptHandler
{
public:
    QStringList messages;
    QStringList captions;
    QString directory;
    PromptAnswer answer(const PromptRequest& r) override
    {
        PromptAnswer a;
        if (r.kind == PromptKind::Message) {
            messages << r.text;
            a.button = QMessageBox::Ok;
        } else {
            captions << r.title;
            a.path = directory;
        }
        return a;
    }
};

// The host, the SDK facade and the shell context of one test.
class Env
{
public:
    Env()
    {
        // A user data folder of each test's own: what the actors remember is not the next
        // test's.
        platform::setStandardFolder(platform::UserDataFolder, userData.path());
        settings.reset(new YTSettings);
        ShellContext ctx;
        ctx.settings = settings.get();
        ctx.guiManager = &gui;
        ctx.mainWindow = &host.window;
        scope.reset(new ShellContextScope(ctx));
        previous = Prompts::setHandler(&answers);
        host.workDir = work.path();
        sdk.reset(new ZUApplication(&host, {}));
        sdk->initialize();
    }
    ~Env()
    {
        sdk->release();
        sdk.reset();
        Prompts::setHandler(previous);
        scope.reset();
        settings->clear();
        settings->sync();
        platform::setStandardFolder(platform::UserDataFolder, QString());
    }

    QTemporaryDir userData;
    QTemporaryDir work;
    Host host;
    YTGuiManager gui;
    Answers answers;
    std::unique_ptr<YTSettings> settings;
    std::unique_ptr<ShellContextScope> scope;
    std::unique_ptr<ZUApplication> sdk;
    PromptHandler* previous = nullptr;
};

// main() of the test programs: a private home, the offscreen platform, the solver services.
inline int runMain(int argc, char** argv)
{
    const bool listing = vstest::listingOnly(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();
    QTemporaryDir root;
    if (!root.isValid()) return 2;
    vstest::redirectHome(root.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform frees its screen objects only in part, so the application
    // object lives until the process ends.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    solvertest::SolverServices::startUp((root.path() + "/data").toStdString());
    const int rc = RUN_ALL_TESTS();
    solvertest::SolverServices::shutDown();
    return rc;
}

}  // namespace rectest
