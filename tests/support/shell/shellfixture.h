#pragma once
// A main window with its status bar, a settings store in the test's home and a YTGuiManager,
// wired through the shell context as the program wires them; a prompt responder answers the
// boxes unless the fixture shows real ones.
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "tests/support/prompts/promptresponder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QThread>

#include <functional>
#include <memory>

namespace vstest {

class ShellFixture : public ::testing::Test
{
protected:
    // `answeredPrompts`: false where the test looks at the real boxes.
    explicit ShellFixture(bool answeredPrompts = true)
        : answeredPrompts_(answeredPrompts)
    {}

    void SetUp() override
    {
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget);
        bar = new YTStatusBar(window.get());
        window->setStatusBar(bar);
        settings = std::make_unique<YTSettings>();
        settings->clear();
        gui = std::make_unique<YTGuiManager>();
        ShellContext context;
        context.settings = settings.get();
        context.mainWindow = window.get();
        context.statusBar = bar;
        context.guiManager = gui.get();
        wire(context);
        scope = std::make_unique<ShellContextScope>(context);
        if (answeredPrompts_)
            prompts = std::make_unique<PromptResponder>();
    }
    void TearDown() override
    {
        if (prompts) {
            prompts->verify();
            prompts.reset();
        }
        gui.reset();
        scope.reset();
        window.reset();
        settings->clear();
        settings.reset();
    }

    // Adds what a fixture's tests need to the context before it is installed.
    virtual void wire(ShellContext&) {}

    // Runs the event loop, deferred deletions included, until `done` holds; false after
    // `timeoutMs`.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(1);
        }
        return true;
    }

    std::unique_ptr<QMainWindow> window;
    YTStatusBar* bar = nullptr;
    std::unique_ptr<YTSettings> settings;
    std::unique_ptr<YTGuiManager> gui;
    std::unique_ptr<ShellContextScope> scope;
    std::unique_ptr<PromptResponder> prompts;

private:
    bool answeredPrompts_;
};

}  // namespace vstest
