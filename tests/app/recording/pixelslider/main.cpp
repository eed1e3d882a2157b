#include <QApplication>
#include <QByteArray>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform frees its screen objects only in part: the application object
    // lives until the process ends.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    return RUN_ALL_TESTS();
}
