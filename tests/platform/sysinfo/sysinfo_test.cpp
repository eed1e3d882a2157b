// The computer's description for reports, from os-release and cpuinfo text.
#include "platform/sysinfo/sysinfo.h"

#include <gtest/gtest.h>

namespace {

const char kOsRelease[] = "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n";

// Two processors; the first block describes the machine.
const char kCpuInfo[] = "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
                        "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: 10\n\n"
                        "processor\t: 1\ncpu family\t: 7\nmodel\t\t: 1\nmodel name\t: other\nstepping\t: 2\n\n";

TEST(SystemDescription, ReadsTheFirstProcessorAndThePrettyName)
{
    const platform::SystemDescription d = platform::describeFrom(kOsRelease, kCpuInfo, 12, true);
    EXPECT_EQ(d.productName, QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(d.processorName, QStringLiteral("Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"));
    EXPECT_EQ(d.processorCount, 12);
    EXPECT_EQ(d.processorType, 8664);
    EXPECT_EQ(d.processorLevel, 6);
    EXPECT_EQ(d.processorRevision, (158 << 8) | 10);
}

TEST(SystemDescription, MissingOrBrokenTextGivesEmptyValues)
{
    struct Case {
        const char* osRelease;
        const char* cpuInfo;
    } cases[] = {{"", ""}, {"PRETTY_NAME=", "garbage without colons\n\n"}, {"\x01\x02", "model name\n:::\n"}};
    for (const Case& c : cases) {
        const platform::SystemDescription d = platform::describeFrom(c.osRelease, c.cpuInfo, 1, false);
        EXPECT_TRUE(d.productName.isEmpty()) << c.osRelease;
        EXPECT_EQ(d.processorType, 0);
        EXPECT_EQ(d.processorLevel, 0);
    }
}

TEST(SystemDescription, TheRunningSystemIsDescribed)
{
    const platform::SystemDescription d = platform::systemInfoSource().describe();
    EXPECT_FALSE(d.productName.isEmpty());
    EXPECT_GE(d.processorCount, 1);
}

}  // namespace
