// The yardstick of Harvester's start-up: the same libraries, an empty wizard shown, the
// same trace line, then exit.
#include <QApplication>
#include <QTimer>
#include <QWizard>

#include "app/shell/tracelog.h"
#include "harvester/wizardpagemanager.h"

int main(int argc, char** argv)
{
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
