#include "app/shell/application/programrun.h"

#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/testscript/testscript.h"
#include "app/shell/tracelog.h"

#include <QTimer>

int runProgram(VexoApplication& app)
{
    if (!app.init()) return -1;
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
    if (!app.startDevices()) {
        delete window;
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
