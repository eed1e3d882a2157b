/*
 * Runs the tests with home, config and data directories made for this run. The paths are set
 * before QApplication and the solver services start, so that nothing started later picks up the
 * user's own. A mere listing of the tests returns before any of this is set up.
 */
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/zucore/solver/solver_services.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

int main(int argc, char** argv)
{
    bool listing = false;
    // Looked for before InitGoogleTest, which removes the flags it recognizes from argv.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--gtest_list_tests"))
            listing = true;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    for (const char* sub : {"home", "config", "data"})
        QDir(root.path()).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", (root.path() + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.path() + "/config");
    // Kept to the end of the process, as the program keeps its own.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    solvertest::SolverServices::startUp((root.path() + "/data").toStdString());
    // The device manager's facade, over a manager that never looks for devices.
    zucore::EquipmentsManagerExt::instance()->initialize(zucore::comm::EquipmentsManager::instance());
    // The result is held back so that the services shut down after the last test and while the
    // temporary directory still exists.
    const int rc = RUN_ALL_TESTS();
    solvertest::SolverServices::shutDown();
    return rc;
}
