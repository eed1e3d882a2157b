#include <QtGlobal>
#include <gmock/gmock.h>

#include "tests/support/capturerun/capturerun.h"

int main(int argc, char** argv)
{
    // Before any thread starts: the namespace moves the calling thread only. The second
    // start runs in the namespace of the first, which it inherits.
    if (qEnvironmentVariableIsEmpty("VEXO_SECOND_START_ROOT"))
        capturerun::enterNetwork();
    qputenv("QT_NO_GLIB", "1");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
