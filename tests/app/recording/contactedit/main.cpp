/*
 * Starts the contact editing tests through the shared recording test runner.
 */
#include "tests/app/recording/recording_env.h"

int main(int argc, char** argv)
{
    return rectest::runMain(argc, argv);
}
