#include "tests/support/home/redirecthome.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

int main(int argc, char** argv)
{
    const bool listing = vstest::listingOnly(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform frees its screen objects only in part, so the application
    // object lives until the process ends.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    return RUN_ALL_TESTS();
}
