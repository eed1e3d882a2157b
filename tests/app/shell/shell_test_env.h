#pragma once

// Test programs of the shell run in a temporary home: the settings store, the standard
// folders and the documents all resolve below it, never in the real user's folders.

#include "tests/support/home/redirecthome.h"
#include "platform/folders/standardfolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>

namespace shelltest {

inline int runTests(int argc, char** argv, bool widgets)
{
    // A help or a listing runs no test: it gets no home, and makes nothing.
    if (vstest::listingOnly(argc, argv)) {
        ::testing::InitGoogleMock(&argc, argv);
        return RUN_ALL_TESTS();
    }
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    const QString r = root.path();
    vstest::redirectHome(r);
    QStandardPaths::setTestModeEnabled(true);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object lives until the process ends: the offscreen platform plugin
    // does not free its screen when the application is destroyed, so it stays reachable.
    static QCoreApplication* app = nullptr;
    if (widgets)
        app = new QApplication(argc, argv);
    else
        app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Vexo Sorbel"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}

// Points the three standard folders at a fresh temporary root for one test.
class TempFolders
{
public:
    TempFolders()
    {
        for (int k = 0; k < 3; ++k) {
            const QString p = dir_.path() + QStringLiteral("/kind%1").arg(k);
            QDir().mkpath(p);
            platform::setStandardFolder(k, p);
        }
    }
    ~TempFolders() { platform::clearStandardFolderOverrides(); }
    QString root() const { return dir_.path(); }
    QString kind(int k) const { return dir_.path() + QStringLiteral("/kind%1").arg(k); }

private:
    QTemporaryDir dir_;
};

}  // namespace shelltest
