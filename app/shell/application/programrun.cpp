#include "app/shell/application/programrun.h"

#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/testscript/testscript.h"
#include "app/shell/tracelog.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

namespace {

// Ends `loop` once the window's first paint is done (the event loop is back after it), or
// when the window closes; writes "painted" to the trace then.
class FirstPaintWait : public QObject
{
public:
    FirstPaintWait(QWidget* window, QEventLoop* loop)
        : QObject(window)
        , loop_(loop)
    {
        window->installEventFilter(this);
    }
    bool painted() const { return painted_; }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, this, [this] {
                TraceLog::write(QStringLiteral("painted"));
                loop_->quit();
            });
        } else if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            loop_->quit();
        }
        (void)watched;
        return false;
    }

private:
    QEventLoop* loop_;
    bool painted_ = false;
};

// The window paints (and repaints) before the devices start; user input waits until then.
void waitForFirstPaint(QWidget* window, int deadlineMs)
{
    QEventLoop loop;
    auto* wait = new FirstPaintWait(window, &loop);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(deadlineMs);
    if (!wait->painted() && window->isVisible())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    window->removeEventFilter(wait);
    delete wait;
}

}  // namespace

int runProgram(VexoApplication& app)
{
    // A start that handed its file (or "Active") to the running copy has done its work.
    if (!app.init()) {
        if (app.handedOver()) {
            app.reportUnopenedLaunch();
            return 0;
        }
        app.reportStartFailure();
        return -1;
    }
    auto* window = new MainWindow;
    app.initMainWindow(window);
    window->show();
    if (TraceLog::isActive()) {
        QTimer::singleShot(0, window, [window] {
            QStringList names;
            for (QObject* o : window->findChildren<QObject*>())
                if (!o->objectName().isEmpty()) names.append(o->objectName());
            names.prepend(window->objectName());
            names.removeDuplicates();
            TraceLog::write(QStringLiteral("shown %1").arg(names.join(QLatin1Char(','))));
        });
    }
    // the devices start once the window has painted: their start (the hubs' ports and
    // addresses) then delays no frame of a window the user already sees
    waitForFirstPaint(window, 3000);
    if (!app.startDevices()) {
        delete window;
        app.reportStartFailure();
        return -1;
    }
    if (TestScript::isActive()) {
        // The test drive: its prompt answers, then its menu actions one after the other.
        TestScript::installPrompts(QStringLiteral("vexo"));
        TestScript::runMenuActions(window, QStringLiteral("vexo"));
    }
    // a signal during start-up ends the program once it has started
    if (app.endingBySignal() && !window->isClosed())
        window->close();
    int result = 0;
    if (!window->isClosed()) result = app.exec();
    app.shutdown();
    delete window;
    app.releaseMembers();
    TraceLog::write(QStringLiteral("exit %1").arg(result));
    return result;
}
