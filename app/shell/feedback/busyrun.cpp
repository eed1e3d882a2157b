#include "app/shell/feedback/busyrun.h"

#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QThread>
#include <QWidget>

namespace busyrun {

namespace {

bool g_running = false;

// Holds back the window's close while the work runs; user input is held back by the loop.
class CloseHold : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            event->ignore();
            return true;
        }
        return false;
    }
};

}  // namespace

bool running()
{
    return g_running;
}

void run(QWidget* over, const std::function<void()>& work)
{
    if (!work)
        return;
    if (g_running || !QApplication::instance() || QThread::currentThread() != QApplication::instance()->thread()) {
        work();
        return;
    }
    g_running = true;
    YTGuiManager* gui = shellContext().guiManager;
    // The window under the indicator is disabled: clicks and keys meant for it are dropped,
    // not replayed after the work (a second Apply would solve everything again).
    if (gui)
        gui->showLoading(over, -1, -1, true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    CloseHold hold;
    qApp->installEventFilter(&hold);

    QEventLoop loop;
    QThread* worker = QThread::create(work);
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // Paint events, timers and queued calls go on. Without the shell's indicator, clicks and
    // keys wait until the end.
    if (!worker->isFinished())
        loop.exec(gui && gui->loadingLabel() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;

    qApp->removeEventFilter(&hold);
    QApplication::restoreOverrideCursor();
    if (gui)
        gui->hideLoading();
    g_running = false;
}

}  // namespace busyrun
