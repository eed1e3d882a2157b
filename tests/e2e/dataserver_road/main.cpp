#include <cstdio>
#include <string>

#include "tests/app/shell/shell_test_env.h"
#include "tests/support/netns/testnetwork.h"

int main(int argc, char** argv)
{
    // Before any thread starts: unsharing moves the calling thread only.
    std::string reason;
    if (!netns::enter(&reason))
        std::printf("network namespaces unavailable (%s): the tests are skipped\n", reason.c_str());
    qputenv("QT_NO_GLIB", "1");
    return shelltest::runTests(argc, argv, true);
}
