#include "app/shell/feedback/busyrun.h"

#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <functional>
#include <utility>

namespace busyrun {

namespace {

bool g_running = false;

// Holds back the window's close while the work runs; user input is held back by the loop.
// For work that can be given up, a close asked meanwhile gives it up and is kept for later.
class CloseHold : public QObject
{
public:
    explicit CloseHold(std::function<void()> giveUp)
        : giveUp_(std::move(giveUp))
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            event->ignore();
            if (giveUp_) {
                asked_ = static_cast<QWidget*>(watched);
                giveUp_();
            }
            return true;
        }
        return false;
    }

    QWidget* asked() const { return asked_; }

private:
    std::function<void()> giveUp_;
    QPointer<QWidget> asked_;
};

}  // namespace

bool running()
{
    return g_running;
}

void run(QWidget* over, const std::function<void()>& work)
{
    run(over, work, {}, QString());
}

void run(QWidget* over, const std::function<void()>& work, const std::function<void()>& cancel, const QString& text)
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
    bool givenUp = false;
    const std::function<void()> giveUp = !cancel ? std::function<void()>() : [&givenUp, &cancel] {
        if (givenUp)
            return;
        givenUp = true;
        cancel();
    };
    // Work that can be given up shows the overlay that offers Cancel. It is no modal window
    // here, so that a close of the window still reaches the hold below.
    const bool overlay = gui && giveUp && !gui->isSearchingHintShown();
    if (overlay) {
        gui->showSearchingHint(text, over, true, 1, false);
        gui->offerSearchingCancel(giveUp);
    } else if (gui) {
        gui->showLoading(over, -1, -1, true);
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    CloseHold hold(giveUp);
    qApp->installEventFilter(&hold);

    QEventLoop loop;
    QThread* worker = QThread::create(work);
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // Paint events, timers and queued calls go on. Without the shell's indicator, clicks and
    // keys wait until the end.
    if (!worker->isFinished())
        loop.exec(gui && (gui->loadingLabel() || overlay) ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;

    qApp->removeEventFilter(&hold);
    QApplication::restoreOverrideCursor();
    if (overlay)
        gui->hideSearchingHint();
    else if (gui)
        gui->hideLoading();
    g_running = false;
    // the close asked while the work ran, now that it has ended
    if (QWidget* closing = hold.asked())
        QMetaObject::invokeMethod(closing, "close", Qt::QueuedConnection);
}

}  // namespace busyrun
