/*
 * Hands the race test program to the shared actor-setup test runner.
 */
#include "tests/app/actorsetup/support/actorsetupenv.h"

int main(int argc, char** argv)
{
    return actorsetuptest::runMain(argc, argv);
}
