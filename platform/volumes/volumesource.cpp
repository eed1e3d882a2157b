/*
 * Reports removable volumes coming and going by comparing successive readings of the mount table.
 * In the Linux source, open takes the first reading as a baseline, wait sleeps in poll until the
 * table or a block device changes, and rescan turns the difference between two sets of mount
 * points into events. Which mounts count is decided by isRemovable, from the device's place and
 * attributes in sysfs. The scripted source replaces all this with a locked queue and a pipe that
 * wakes the waiting thread.
 */
#include "platform/volumes/volumesource.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

VolumeSource::~VolumeSource() = default;

namespace {

// Turns a backslash and three octal digits into one byte: \040 is 0 * 64 + 4 * 8 + 0 = 32, a
// space. The first digit may be at most 3, so the largest value, \377, is 255 and still fits a
// byte. Anything else is copied unchanged.
std::string unescapeMountField(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
            s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out.push_back(char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Gives the first line without its newline, so that a sysfs attribute compares equal to "1"; a
// file that cannot be opened gives an empty string.
std::string readSmallFile(const std::string& path)
{
    std::ifstream f(path);
    std::string s;
    std::getline(f, s);
    return s;
}

} // namespace

std::vector<MountEntry> parseMountInfo(const std::string& text)
{
    std::vector<MountEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        std::istringstream f(line);
        std::string id, parent, majmin, root, mountPoint;
        if (!(f >> id >> parent >> majmin >> root >> mountPoint))
            continue;
        const auto colon = majmin.find(':');
        // Both numbers must be there: "8:17" passes, ":17" and "8:" do not.
        if (colon == std::string::npos || colon == 0 || colon + 1 >= majmin.size())
            continue;
        char* end = nullptr;
        const unsigned long major = std::strtoul(majmin.c_str(), &end, 10);
        // Parsing has to stop exactly at the colon, which rejects text such as "8x:17".
        if (end != majmin.c_str() + colon)
            continue;
        const unsigned long minor = std::strtoul(majmin.c_str() + colon + 1, &end, 10);
        if (*end != '\0' || major > UINT_MAX || minor > UINT_MAX)
            continue;
        std::string word, fstype, source;
        bool sep = false;
        // The number of optional fields varies from line to line, so the file system type can only
        // be found by passing over words up to the lone dash.
        while (f >> word) {
            if (word == "-") {
                sep = true;
                break;
            }
        }
        if (!sep || !(f >> fstype >> source))
            continue;
        MountEntry e;
        e.major = unsigned(major);
        e.minor = unsigned(minor);
        e.mountPoint = unescapeMountField(mountPoint);
        e.source = unescapeMountField(source);
        entries.push_back(std::move(e));
    }
    return entries;
}

LinuxVolumeSource::LinuxVolumeSource(std::string mountInfoPath, std::string sysRoot)
    : mountInfoPath_(std::move(mountInfoPath)), sysRoot_(std::move(sysRoot))
{
}

LinuxVolumeSource::~LinuxVolumeSource()
{
    close();
}

// Works on the device number alone, so a partition and its whole disk are looked up in the same
// way. A device that has already gone from sysfs counts as not removable.
bool LinuxVolumeSource::isRemovable(unsigned major, unsigned minor) const
{
    if (major == 0)
        return false; // no block device behind it (tmpfs, proc ...)
    const std::string link = sysRoot_ + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    char resolved[PATH_MAX];
    // Resolving the link yields the device's real directory, whose path names the buses above it;
    // that is what the "/usb" search needs.
    if (!realpath(link.c_str(), resolved))
        return false;
    const std::string dev = resolved;
    if (dev.find("/usb") != std::string::npos)
        return true;
    if (readSmallFile(dev + "/removable") == "1")
        return true;
    // A partition: the disk above it says.
    const auto slash = dev.rfind('/');
    // For a path ending in /sdb/sdb1 this reads the attribute of sdb.
    return slash != std::string::npos && readSmallFile(dev.substr(0, slash) + "/removable") == "1";
}

std::set<std::string> LinuxVolumeSource::removableMounts() const
{
    std::ifstream f(mountInfoPath_);
    std::stringstream text;
    text << f.rdbuf();
    std::set<std::string> mounts;
    for (const MountEntry& e : parseMountInfo(text.str()))
        if (isRemovable(e.major, e.minor))
            mounts.insert(e.mountPoint);
    return mounts;
}

// Compares mount points alone, so a path found in both readings gives no event. Removals are
// appended before arrivals.
void LinuxVolumeSource::rescan(std::vector<VolumeEvent>& out)
{
    const std::set<std::string> now = removableMounts();
    for (const std::string& m : last_)
        if (!now.count(m))
            out.push_back({VolumeEvent::Removed, m});
    for (const std::string& m : now)
        if (!last_.count(m))
            out.push_back({VolumeEvent::Arrived, m});
    last_ = now;
}

bool LinuxVolumeSource::open()
{
    mountFd_ = ::open(mountInfoPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (mountFd_ < 0)
        return false;
    // Volumes already mounted now form the baseline and are not reported as arrivals.
    last_ = removableMounts();
    // The udev monitor is an addition: if any step of its setup fails, both handles are released
    // and open still succeeds with the mount table alone.
    if (udev* u = udev_new()) {
        udev_monitor* m = udev_monitor_new_from_netlink(u, "udev");
        if (m && udev_monitor_filter_add_match_subsystem_devtype(m, "block", nullptr) >= 0 &&
            udev_monitor_enable_receiving(m) >= 0) {
            udev_ = u;
            monitor_ = m;
        } else {
            if (m)
                udev_monitor_unref(m);
            udev_unref(u);
        }
    }
    return true;
}

void LinuxVolumeSource::wait(std::vector<VolumeEvent>& out, int wakeFd, int timeoutMs)
{
    pollfd fds[3];
    nfds_t n = 0;
    // The order of the entries matters below: the mount table is always fds[0], and the udev
    // descriptor, when there is one, is the last.
    fds[n++] = {mountFd_, POLLPRI | POLLERR, 0};
    if (wakeFd >= 0)
        fds[n++] = {wakeFd, POLLIN, 0};
    const int udevFd = monitor_ ? udev_monitor_get_fd(static_cast<udev_monitor*>(monitor_)) : -1;
    if (udevFd >= 0)
        fds[n++] = {udevFd, POLLIN, 0};
    // A timeout and a failed or interrupted poll both return with nothing appended.
    if (::poll(fds, n, timeoutMs) <= 0)
        return;
    bool changed = (fds[0].revents & (POLLPRI | POLLERR)) != 0;
    if (udevFd >= 0 && (fds[n - 1].revents & POLLIN)) {
        // The device is received only to empty the socket; left there, it would make the next poll
        // return at once.
        if (udev_device* d = udev_monitor_receive_device(static_cast<udev_monitor*>(monitor_)))
            udev_device_unref(d);
        changed = true; // a device that went away takes its mounts along
    }
    if (changed)
        rescan(out);
}

// Each handle is reset after its release, so the destructor can call this again after an explicit
// close.
void LinuxVolumeSource::close()
{
    if (mountFd_ >= 0) {
        ::close(mountFd_);
        mountFd_ = -1;
    }
    if (monitor_) {
        udev_monitor_unref(static_cast<udev_monitor*>(monitor_));
        monitor_ = nullptr;
    }
    if (udev_) {
        udev_unref(static_cast<udev*>(udev_));
        udev_ = nullptr;
    }
}

ScriptedVolumeSource::~ScriptedVolumeSource()
{
    for (int fd : pipe_)
        if (fd >= 0)
            ::close(fd);
}

// push and wait may come first from different threads, so the pipe is made under a once flag. It
// is non-blocking, which lets the draining loop in wait end and keeps push from hanging on a full
// pipe.
void ScriptedVolumeSource::ensurePipe()
{
    std::call_once(once_, [this] {
        if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
            pipe_[0] = pipe_[1] = -1;
    });
}

void ScriptedVolumeSource::push(VolumeEvent event)
{
    ensurePipe();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The event is queued before the byte is written, so a thread woken by that byte finds it.
        events_.push_back(std::move(event));
    }
    const char c = 1;
    if (pipe_[1] >= 0)
        (void)::write(pipe_[1], &c, 1);
}

void ScriptedVolumeSource::wait(std::vector<VolumeEvent>& out, int wakeFd, int timeoutMs)
{
    ensurePipe();
    // poll passes over a negative descriptor, so a pipe that could not be made is ignored here.
    pollfd fds[2] = {{pipe_[0], POLLIN, 0}, {wakeFd, POLLIN, 0}};
    ::poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
    char buf[64];
    // The pipe is emptied before the queue. An event pushed in between is still taken below, and
    // its leftover byte costs one empty wake-up; the other order could lose a wake-up.
    while (pipe_[0] >= 0 && ::read(pipe_[0], buf, sizeof buf) > 0) {
    }
    std::lock_guard<std::mutex> lock(mutex_);
    while (!events_.empty()) {
        out.push_back(std::move(events_.front()));
        events_.pop_front();
    }
}

} // namespace platform
