// Carries the test programs' shared precompiled header; built with their flags.
#include "tests/support/pch/pch.h"

int main()
{
    return 0;
}
