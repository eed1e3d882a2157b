// Removable volumes: the detector over a scripted source, and the Linux source over a
// mountinfo fixture and a small sysfs tree.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/volumes/volumesource.h"
#include "zucore/comm/usbmemorydetector.h"

using namespace zucore::comm;
using platform::VolumeEvent;

namespace {

// Logs each call as a signed path, "+" for an arrival and "-" for a removal, so a single
// comparison checks kind, path and order together. The mutex is there because calls may be added
// on another thread while the test thread waits.
struct Calls : UsbMemoryDetector::IDelegate {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> log;
    void onArrived(std::string mp) override { add("+" + mp); }
    void onRemoved(std::string mp) override { add("-" + mp); }
    void add(const std::string& s)
    {
        std::lock_guard<std::mutex> l(m);
        log.push_back(s);
        cv.notify_all();
    }
    // Passes at once if enough entries are already logged, and gives false after 30 seconds. It
    // accepts more than n, so surplus calls have to be caught by comparing the log itself.
    bool waitCount(size_t n)
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(30), [&] { return log.size() >= n; });
    }
};

TEST(UsbMemoryDetector, AMountAndAnUnmountGiveOneArrivalAndOneRemoval)
{
    // The source and the delegate are declared before the detector, so they are destroyed after it
    // and its raw pointers to them stay valid.
    platform::ScriptedVolumeSource source;
    Calls calls;
    UsbMemoryDetector d;
    d.setSource(&source);
    d.setDelegate(&calls);
    ASSERT_TRUE(d.start());
    source.push({VolumeEvent::Other, "/dev/ttyUSB0"});   // a serial port: no call
    source.push({VolumeEvent::Arrived, ""});            // names no volume: no call
    source.push({VolumeEvent::Arrived, "/media/vx/SD CARD"});
    source.push({VolumeEvent::Arrived, "/media/vx/SD CARD"}); // once per mount point
    source.push({VolumeEvent::Removed, "/media/vx/OTHER"});   // never arrived
    source.push({VolumeEvent::Removed, "/media/vx/SD CARD"});
    ASSERT_TRUE(calls.waitCount(2));
    // The wait above ends with the second entry. This pause gives a wrong third call time to reach
    // the log before the detector is stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    d.stop();
    EXPECT_EQ(calls.log, (std::vector<std::string>{"+/media/vx/SD CARD", "-/media/vx/SD CARD"}));
}

TEST(UsbMemoryDetector, StartFollowedAtOnceByStopEndsCleanly)
{
    // Repeated so that the stop meets the starting thread at varying moments. No delegate is set,
    // so the detector also has to run without one.
    for (int i = 0; i < 100; ++i) {
        platform::ScriptedVolumeSource source;
        UsbMemoryDetector d;
        d.setSource(&source);
        ASSERT_TRUE(d.start());
        d.stop();
        d.stop(); // twice is harmless
    }
}

TEST(UsbMemoryDetector, ASourceThatCannotOpenEndsTheThreadAndStopReturns)
{
    platform::ScriptedVolumeSource source;
    source.openResult = false;
    Calls calls;
    UsbMemoryDetector d;
    d.setSource(&source);
    d.setDelegate(&calls);
    // The start still succeeds, because the failed open is not reported through its return value.
    // The event pushed next must never reach the delegate.
    ASSERT_TRUE(d.start());
    source.push({VolumeEvent::Arrived, "/media/x"});
    d.stop();
    EXPECT_TRUE(calls.log.empty());
}

TEST(MountInfo, FieldsAreUnescapedAndBrokenLinesSkipped)
{
    // Three of the six lines are good. The others have no fields, a device number that is not
    // numeric, or no "-" separator. Only the first line has an optional field (shared:1), so the
    // source has to be found from the separator and not from a fixed column.
    const std::string text =
        "36 35 8:17 / /media/vx/SD\\040CARD rw,nosuid shared:1 - vfat /dev/sdb1 rw\n"
        "garbage line\n"
        "37 35 x:y / /mnt rw - ext4 /dev/sda1 rw\n"
        "38 35 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "39 35 0:22 / /proc rw - proc proc rw\n"
        "40 35 8:2 / /no-separator rw ext4 /dev/sda2 rw\n";
    const auto e = platform::parseMountInfo(text);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].mountPoint, "/media/vx/SD CARD");
    EXPECT_EQ(e[0].major, 8u);
    EXPECT_EQ(e[0].minor, 17u);
    EXPECT_EQ(e[0].source, "/dev/sdb1");
    EXPECT_EQ(e[1].mountPoint, "/");
    // The proc entry, 0:22, is kept: the parser does not filter by device.
    EXPECT_EQ(e[2].major, 0u);
}

void writeFile(const std::string& path, const std::string& text)
{
    // Opening truncates an existing file, and the temporary stream closes at the end of the
    // statement, so the next rescan reads the complete new text.
    std::ofstream(path) << text;
}

TEST(LinuxVolumeSource, OnlyTheRemovableDeviceIsReportedUnescaped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string sys = root + "/sys";
    // Parents come before their children, because mkdir creates one level at a time.
    for (const char* d : {"/sys", "/sys/dev", "/sys/dev/block", "/sys/devices", "/sys/devices/pci", "/sys/devices/pci/sda",
                          "/sys/devices/pci/sda/sda1", "/sys/devices/pci/sdb", "/sys/devices/pci/sdb/sdb1"})
        ASSERT_EQ(::mkdir((root + d).c_str(), 0755), 0);
    // The flag sits in the disk's directory, not the partition's, so the source has to get from
    // sda1 up to sda to read it.
    writeFile(sys + "/devices/pci/sda/removable", "0\n");
    writeFile(sys + "/devices/pci/sdb/removable", "1\n");
    // The link target is relative to dev/block, so two steps up lead back to the sysfs root.
    ASSERT_EQ(::symlink("../../devices/pci/sda/sda1", (sys + "/dev/block/8:1").c_str()), 0);
    ASSERT_EQ(::symlink("../../devices/pci/sdb/sdb1", (sys + "/dev/block/8:17").c_str()), 0);
    const std::string mountinfo = root + "/mountinfo";
    writeFile(mountinfo, "38 35 8:1 / / rw - ext4 /dev/sda1 rw\n"
                         "39 35 0:22 / /proc rw - proc proc rw\n");
    platform::LinuxVolumeSource source(mountinfo, sys);
    ASSERT_TRUE(source.open());
    std::vector<VolumeEvent> events;
    source.rescan(events);
    EXPECT_TRUE(events.empty());
    // Only 8:17 is new and removable: its link leads to sdb1, and sdb holds "1".
    writeFile(mountinfo, "38 35 8:1 / / rw - ext4 /dev/sda1 rw\n"
                         "36 35 8:17 / /media/vx/SD\\040CARD rw - vfat /dev/sdb1 rw\n"
                         "39 35 0:22 / /proc rw - proc proc rw\n");
    source.rescan(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, VolumeEvent::Arrived);
    EXPECT_EQ(events[0].mountPoint, "/media/vx/SD CARD");
    events.clear();
    writeFile(mountinfo, "38 35 8:1 / / rw - ext4 /dev/sda1 rw\n");
    // The volume's line has gone from the table, so the path in the removal has to come from what
    // the source kept at the earlier rescan.
    source.rescan(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, VolumeEvent::Removed);
    EXPECT_EQ(events[0].mountPoint, "/media/vx/SD CARD");
    source.close();
}

TEST(LinuxVolumeSource, TheRealMountTableOpensAndAWaitTimesOut)
{
    platform::LinuxVolumeSource source;
    ASSERT_TRUE(source.open());
    std::vector<VolumeEvent> events;
    source.wait(events, -1, 10);
    source.close();
}

} // namespace
