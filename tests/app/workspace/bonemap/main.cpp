// Runs the bone map generator tests in a temporary home on the offscreen platform.
#include "tests/app/shell/shell_test_env.h"

int main(int argc, char** argv)
{
    return shelltest::runTests(argc, argv, true);
}
