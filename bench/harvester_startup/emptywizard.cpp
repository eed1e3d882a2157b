// The yardstick of Harvester's start-up: the same libraries, an empty wizard shown, the
// same trace line, then exit.
#include <QApplication>
#include <QTimer>
#include <QWizard>

#include "app/shell/tracelog.h"
#include "common/usage/usage.h"
#include "harvester/wizardpagemanager.h"

namespace {

const char* const kUsage = "usage: bench_harvester_emptywizard (started by bench_harvester_startup)\n"
                           "The yardstick of Harvester's start-up: shows an empty wizard under a display,\n"
                           "writes the trace line \"harvester wizard shown\" to VEXO_TRACE_FILE and exits.\n"
                           "--help prints this text.\n";

}  // namespace

int main(int argc, char** argv)
{
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    QApplication app(argc, argv);
    TraceLog::write(QStringLiteral("harvester start"));
    QWizard wizard;
    wizard.show();
    TraceLog::write(QStringLiteral("harvester wizard shown"));
    // Keeps the import program's library in the link without running any of it.
    if (argc > 99)
        WizardPageManager::staticMetaObject.className();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
