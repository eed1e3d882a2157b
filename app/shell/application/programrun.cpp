#include "app/shell/application/programrun.h"

#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/testscript/testscript.h"
#include "app/shell/tracelog.h"

#include <QAction>
#include <QMenu>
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
        int delay = 500;
        for (const QStringList& action : TestScript::lines(QStringLiteral("vexo"), QStringLiteral("action"))) {
            QTimer::singleShot(delay, window, [window, action] {
                for (QMenu* menu : window->findChildren<QMenu*>())
                    if (action.size() >= 2 && menu->objectName() == action[0])
                        for (QAction* a : menu->actions())
                            if (a->text() == action[1]) {
                                TraceLog::write(QStringLiteral("test script triggers %1 %2").arg(action[0], action[1]));
                                a->trigger();
                                return;
                            }
                TraceLog::write(QStringLiteral("test script found no action %1").arg(action.join(QLatin1Char(' '))));
            });
            delay += 500;
        }
    }
    int result = 0;
    if (!window->isClosed()) result = app.exec();
    app.shutdown();
    delete window;
    app.releaseMembers();
    TraceLog::write(QStringLiteral("exit %1").arg(result));
    return result;
}
