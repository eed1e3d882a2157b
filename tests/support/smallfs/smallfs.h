#pragma once
// A small file system of the test's own: a size-limited tmpfs over a folder, in a mount
// namespace that the calling thread (and the threads it starts from then on) enters, so
// the machine never sees it. Needs root; where it cannot be had, why() says so.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace testsupport {

class SmallFs
{
public:
    // A tmpfs of `bytes` over the existing folder `at`.
    SmallFs(const std::string& at, size_t bytes)
        : at_(at)
    {
        if (::geteuid() != 0) {
            why_ = "a file system of the test's own needs root";
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0) {
            why_ = std::string("no mount namespace of the test's own: ") + std::strerror(errno);
            return;
        }
        // Without this the tmpfs would show in the machine's mount tree too; in a chroot "/"
        // is no mount point and this fails.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_ = "the mount tree cannot be made private (\"/\" is no mount point, as in a chroot)";
            return;
        }
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("no tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallFs()
    {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallFs(const SmallFs&) = delete;
    SmallFs& operator=(const SmallFs&) = delete;

    bool ok() const { return mounted_; }
    const std::string& why() const { return why_; }
    // From now on nothing can be written there.
    bool makeReadOnly() { return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    std::string at_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace testsupport
