#pragma once
// Removable storage volumes as they are mounted and unmounted, for a detector thread.
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace platform {

struct VolumeEvent {
    enum Kind { Arrived, Removed, Other };
    Kind kind = Other;
    std::string mountPoint; // empty when the event names no mounted volume
};

class VolumeSource {
public:
    virtual ~VolumeSource();
    // On the detector thread, before the first wait; false when changes cannot be watched.
    virtual bool open() = 0;
    // Waits until something changed or wakeFd became readable (-1 waits without limit);
    // appends what changed.
    virtual void wait(std::vector<VolumeEvent>& out, int wakeFd, int timeoutMs) = 0;
    virtual void close() = 0;
};

// One line of /proc/self/mountinfo that matters here.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string mountPoint; // unescaped (\040 is a space)
    std::string source;     // /dev/sdb1
};

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(const std::string& text);

// Linux: poll() on /proc/self/mountinfo (a change of the mount table raises POLLPRI) and
// udev block events; a mount is reported when its block device is removable (sysfs
// "removable" = 1 on the device or its parent disk, or a device on the USB bus).
class LinuxVolumeSource : public VolumeSource {
public:
    // mountInfoPath and sysRoot can point at fixtures.
    explicit LinuxVolumeSource(std::string mountInfoPath = "/proc/self/mountinfo", std::string sysRoot = "/sys");
    ~LinuxVolumeSource() override;
    bool open() override;
    void wait(std::vector<VolumeEvent>& out, int wakeFd, int timeoutMs) override;
    void close() override;

    // The removable volumes of the current table (mount points).
    std::set<std::string> removableMounts() const;
    bool isRemovable(unsigned major, unsigned minor) const;
    // Reads the table again and appends the differences to the last one.
    void rescan(std::vector<VolumeEvent>& out);

private:
    std::string mountInfoPath_;
    std::string sysRoot_;
    int mountFd_ = -1;
    void* udev_ = nullptr;
    void* monitor_ = nullptr;
    std::set<std::string> last_;
};

// For tests: events as the test scripts them.
class ScriptedVolumeSource : public VolumeSource {
public:
    ScriptedVolumeSource() = default;
    ~ScriptedVolumeSource() override;
    bool open() override { return openResult; }
    void wait(std::vector<VolumeEvent>& out, int wakeFd, int timeoutMs) override;
    void close() override {}

    void push(VolumeEvent event);
    bool openResult = true;

private:
    std::mutex mutex_;
    std::deque<VolumeEvent> events_;
    int pipe_[2] = {-1, -1};
    std::once_flag once_;
    void ensurePipe();
};

} // namespace platform
