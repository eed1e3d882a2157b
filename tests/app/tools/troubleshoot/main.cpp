/*
 * Runs the GoogleTest cases with a temporary home folder and, unless a platform is already set,
 * Qt's offscreen one.
 */
#include "tests/support/home/redirecthome.h"
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Read before InitGoogleTest, which takes the flags it knows out of argv.
    const bool listing = vstest::listingOnly(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    // Comes before the application object, so that nothing it creates lands in the real home.
    vstest::redirectHome(root.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setOrganizationName(QStringLiteral("VexoTest"));
    QCoreApplication::setApplicationName(QStringLiteral("TroubleShootTest"));
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    return RUN_ALL_TESTS();
}
