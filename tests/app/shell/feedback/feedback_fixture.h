#pragma once

#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMouseEvent>

#include <functional>
#include <memory>

namespace feedbacktest {

// A plain main window carrying a YTStatusBar, a settings store in the test's home and a
// YTGuiManager, wired through the shell context as the program wires them.
class FeedbackFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget);
        bar = new YTStatusBar(window.get());
        window->setStatusBar(bar);
        window->resize(800, 600);
        settings = std::make_unique<YTSettings>();
        settings->clear();
        gui = std::make_unique<YTGuiManager>();
        ShellContext context;
        context.settings = settings.get();
        context.mainWindow = window.get();
        context.statusBar = bar;
        context.guiManager = gui.get();
        scope = std::make_unique<ShellContextScope>(context);
    }
    void TearDown() override
    {
        gui.reset();
        scope.reset();
        window.reset();
        settings->clear();
        settings.reset();
    }

    // Processes events until `done` holds or `timeoutMs` passes.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }

    static void doubleClick(QWidget* w, QPoint pos = QPoint(20, 8))
    {
        QMouseEvent ev(QEvent::MouseButtonDblClick, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
    }

    std::unique_ptr<QMainWindow> window;
    YTStatusBar* bar = nullptr;
    std::unique_ptr<YTSettings> settings;
    std::unique_ptr<YTGuiManager> gui;
    std::unique_ptr<ShellContextScope> scope;
};

} // namespace feedbacktest
