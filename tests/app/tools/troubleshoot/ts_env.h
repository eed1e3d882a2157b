/*
 * Env sets up settings, shell context, prompt handler, system information, SDK and module in that
 * order, and its destructor takes them down again. Tests then click through the real wizard and
 * read the outcome from its widgets, the log file and prompts.texts. The wizard and its history
 * are reached through TroubleShootObj::instance(), which outlives a single Env, so the history is
 * cleared at the start and an open wizard is closed at the end.
 */
#pragma once
// Around the trouble-shooter in a test: a host with a main window (with a "Help" menu),
// the shell's settings and message service, prompts recorded and answered with OK, fixed
// system information and the module initialised on it.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QThread>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "app/tools/troubleshoot/mailgui.h"
#include "app/tools/troubleshoot/troubleshoothubpage.h"
#include "app/tools/troubleshoot/troubleshootmodule.h"
#include "app/tools/troubleshoot/troubleshootobj.h"
#include "app/tools/troubleshoot/troubleshootsorbelpage.h"
#include "app/tools/troubleshoot/troubleshootwizard.h"
#include "platform/sysinfo/sysinfo.h"
#include "tests/support/sdkhost/testhost.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

namespace tstest {

// Keeps the event loop running while it polls, so that queued signals and timers can make `cond`
// true. The condition is tested before the clock, so one that already holds succeeds even with ms
// = 0.
inline bool waitFor(const std::function<bool()>& cond, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

inline platform::SystemDescription fixedSystem()
{
    platform::SystemDescription d;
    d.productName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    d.processorName = QStringLiteral("Test CPU @ 3.00GHz");
    d.processorCount = 8;
    d.processorType = 8664;
    d.processorLevel = 6;
    // 158 << 8 is 40448, and with 10 in the low byte the value is 40458.
    d.processorRevision = (158 << 8) | 10;
    return d;
}

class Host : public testsupport::TestHost
{
public:
    Host()
    {
        auto* help = window.menuBar()->addMenu(QStringLiteral("Help"));
        // helpMenu() finds the menu by this object name and not by its title.
        help->setObjectName(QStringLiteral("Help"));
        window.setGeometry(100, 100, 1200, 800);
    }
    QWidget* mainWindow() override { return &window; }
    QString programVersion() override { return QStringLiteral("2.4.1.0"); }

    QMainWindow window;
};

// Records every prompt (a message by its text, a file dialog by its caption) and answers
// OK, a save dialog with `savePath`.
class Prompted : public PromptHandler
{
public:
    QStringList texts;
    QString savePath;
    PromptAnswer answer(const PromptRequest& r) override
    {
        texts << (r.kind == PromptKind::Message ? r.text : r.title);
        PromptAnswer a;
        a.button = int(QMessageBox::Ok);
        // With savePath left empty the answer is OK without a path, which the caller sees as a
        // cancelled save.
        if (r.kind == PromptKind::SaveFile)
            a.path = savePath;
        return a;
    }
};

// Presses "Send Report" and waits until the mail's thread has answered.
inline bool sendAndWait(MailGui* form, int ms = 200000)
{
    form->sendButton()->click();
    QElapsedTimer t;
    t.start();
    // The events have to be processed here for the answer to reach the form. If the click starts
    // no sending the result is true at once, so true means "finished" and not "delivered".
    while (form->isSending() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !form->isSending();
}

class Env
{
public:
    Env()
        : fixed(fixedSystem())
    {
        settings.reset(new YTSettings);
        // Each test starts from empty settings, whatever an earlier one stored.
        settings->clear();
        ShellContext ctx;
        ctx.settings = settings.get();
        ctx.guiManager = &gui;
        ctx.mainWindow = &host.window;
        // The context holds plain pointers to the settings, gui and window, and has to be in place
        // before the module is initialised.
        scope.reset(new ShellContextScope(ctx));
        // The earlier handler and information source are kept so that the destructor can put them
        // back.
        previousPrompts = Prompts::setHandler(&prompts);
        previousInfo = platform::setSystemInfoSource(&fixed);
        sdk.reset(new ZUApplication(&host, {}));
        sdk->initialize();
        module = static_cast<TroubleShootModule*>(createTroubleShootModule());
        module->initialize(sdk.get());
        TroubleShootObj::instance()->clearHistory();
    }
    ~Env()
    {
        // Closed while the module and prompts still work; the pointer is null if the test never
        // opened the wizard.
        if (TroubleShootWizard* w = wizard()) {
            w->mailGui()->hide();
            w->reject();
        }
        module->shutdown();
        module->release();
        sdk->release();
        sdk.reset();
        platform::setSystemInfoSource(previousInfo);
        Prompts::setHandler(previousPrompts);
        // Ends before the settings are destroyed, because the context points to them.
        scope.reset();
        settings->clear();
        // Writes the emptied settings out, so the next Env does not find this test's values in
        // storage.
        settings->sync();
    }

    // Help > "&Troubleshooting...".
    QAction* helpItem() const { return module->menuItem() ? module->menuItem()->action() : nullptr; }
    QMenu* helpMenu() const
    {
        for (QAction* menuAction : host.window.menuBar()->actions()) {
            if (menuAction->menu() && menuAction->menu()->objectName() == QLatin1String("Help"))
                return menuAction->menu();
        }
        return nullptr;
    }
    TroubleShootWizard* wizard() const { return TroubleShootObj::instance()->wizard(); }
    // Returns what wizard() gives after the click, which can be null if the module refused to open
    // it. helpItem() must not be null here.
    TroubleShootWizard* open()
    {
        helpItem()->trigger();
        return wizard();
    }
    // Opens the wizard and goes to the first question.
    TroubleShootWizard* toQuestions()
    {
        TroubleShootWizard* w = open();
        for (int i = 0; i < 4; ++i)
            w->nextButton()->click();
        return w;
    }
    QByteArray log() const
    {
        // A log that does not exist reads as empty, so a test cannot tell the two apart through
        // this method.
        QFile f(TroubleShootObj::logPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void setMail(const QString& key, const QVariant& value)
    {
        settings->setValue("Modules/TroubleShoot/" + key, value);
    }

    // Members are destroyed in reverse order. The host, gui, prompts and fixed information are
    // handed out by address to the objects below, so they have to stay declared above them.
    Host host;
    YTGuiManager gui;
    Prompted prompts;
    platform::FixedSystemInfo fixed;
    std::unique_ptr<YTSettings> settings;
    std::unique_ptr<ShellContextScope> scope;
    std::unique_ptr<ZUApplication> sdk;
    // Not held by a smart pointer, because the destructor gives it back through release().
    TroubleShootModule* module = nullptr;
    PromptHandler* previousPrompts = nullptr;
    platform::SystemInfoSource* previousInfo = nullptr;
};

}  // namespace tstest
