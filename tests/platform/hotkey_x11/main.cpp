#include <gtest/gtest.h>

// The application is made by the test itself, so the tests can be listed without a display.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
