#include <QtGlobal>
#include <gmock/gmock.h>

#include "tests/support/capturerun/capturerun.h"

int main(int argc, char** argv)
{
    // Before any thread starts: the namespace moves the calling thread only.
    capturerun::enterNetwork();
    qputenv("QT_NO_GLIB", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
