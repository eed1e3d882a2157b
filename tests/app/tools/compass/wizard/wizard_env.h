/*
 * Sets up the application state that a wizard test needs and puts it back afterwards. The
 * environment object installs a shell context, a prompt handler and shortened timings, then starts
 * the SDK on its own host. From then on calls from the wizard end in the host and the prompt
 * recorder, whose fields a test sets beforehand and reads later. Several of these settings are
 * global, so two environments must not overlap, and teardown stops the SDK while all it uses still
 * exists.
 */
#pragma once
// Around the compass wizard in a test: a host with a main window, the picker answered from
// what the test sets, every prompt recorded and answered from a queue, and a scripted device.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "app/tools/compass/compasstimings.h"
#include "tests/support/sdkhost/testhost.h"
#include "tests/zucore/solver/solver_services.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"
#include "zusdk/zuapplication.h"

namespace wizardtest {

// Tests the condition before handling events, so one that already holds returns without running
// any. The condition may be called many times.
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

class Host : public testsupport::TestHost
{
public:
    QWidget* mainWindow() override { return &window; }
    int gyroType() override { return 1; }
    QString currentLanguageCode() override { return language; }
    void chooseCandidateActors(std::vector<zucore::EquipmentExt*>& out, QWidget*) override
    {
        // Counted even when nothing is picked; a null pick leaves the list as it came, which
        // stands for cancelling.
        ++pickerRuns;
        if (pick)
            out.push_back(pick);
    }

    QMainWindow window;
    QString language = QStringLiteral("en");
    zucore::EquipmentExt* pick = nullptr;
    int pickerRuns = 0;
};

// Records every prompt and answers from a queue of buttons (Yes when it runs dry).
class Answers : public PromptHandler
{
public:
    QStringList texts;
    QList<int> buttons;
    QList<int> offered;  // the buttons each box offered
    std::function<void()> onPrompt;
    PromptAnswer answer(const PromptRequest& r) override
    {
        texts << r.text;
        offered << int(r.buttons);
        // Runs while the box counts as open. The text is already recorded and the button not yet
        // taken, so the hook can still change the answer.
        if (onPrompt)
            onPrompt();
        PromptAnswer a;
        a.button = buttons.isEmpty() ? int(QMessageBox::Yes) : buttons.takeFirst();
        return a;
    }
};

class Env
{
public:
    Env()
    {
        settings.reset(new YTSettings);
        ShellContext ctx;
        ctx.settings = settings.get();
        ctx.guiManager = &gui;
        ctx.mainWindow = &host.window;
        scope.reset(new ShellContextScope(ctx));
        previous = Prompts::setHandler(&answers);
        sdk.reset(new ZUApplication(&host, {}));
        sdk->initialize();
        compasstool::timings() = compasstool::Timings{20, 60, 2};
    }
    ~Env()
    {
        // Takes down in the reverse order of the constructor.
        sdk->release();
        sdk.reset();
        Prompts::setHandler(previous);
        scope.reset();
        // Stored settings would outlive the object and reach the next test.
        settings->clear();
        settings->sync();
        compasstool::timings() = compasstool::Timings{};
    }

    Host host;
    YTGuiManager gui;
    Answers answers;
    std::unique_ptr<YTSettings> settings;
    std::unique_ptr<ShellContextScope> scope;
    std::unique_ptr<ZUApplication> sdk;
    PromptHandler* previous = nullptr;
};

}  // namespace wizardtest
