#include "tests/app/shell/shell_test_env.h"

int main(int argc, char** argv)
{
    // Qt's own event dispatcher: glib's wake-up descriptor is uninstrumented for TSan.
    qputenv("QT_NO_GLIB", "1");
    return shelltest::runTests(argc, argv, true);
}
