#pragma once
// A main window, a settings store in the test's home, a YTGuiManager and a prompt
// responder, wired through the shell context as the program wires them.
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

namespace dialogstest {

// The solver and actor services, started once per test program as the application does.
void startSolverServices();

class DialogsFixture : public ::testing::Test
{
protected:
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
        scope = std::make_unique<ShellContextScope>(context);
        prompts = std::make_unique<PromptResponder>();
    }
    void TearDown() override
    {
        prompts->verify();
        prompts.reset();
        gui.reset();
        scope.reset();
        window.reset();
        settings->clear();
        settings.reset();
    }

    // Runs the event loop until `done` holds; false after `timeoutMs`.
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

    QStringList warnings() const
    {
        QStringList out;
        for (const PromptRequest& r : prompts->shown())
            out << r.text;
        return out;
    }

    std::unique_ptr<QMainWindow> window;
    YTStatusBar* bar = nullptr;
    std::unique_ptr<YTSettings> settings;
    std::unique_ptr<YTGuiManager> gui;
    std::unique_ptr<ShellContextScope> scope;
    std::unique_ptr<PromptResponder> prompts;
};

}  // namespace dialogstest
