/*
 * Hands the firmware test program to the runner in firmware_env.h.
 */
#include "tests/app/tools/firmware/firmware_env.h"

int main(int argc, char** argv)
{
    return fwtest::runMain(argc, argv);
}
