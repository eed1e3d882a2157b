#pragma once
// A small file system of the test's own: a size-limited tmpfs over a folder, in a mount
// namespace that the calling thread (and the threads it starts from then on) enters, so
// the machine never sees it; or, for a process whose threads all write there, in the private
// mount namespace the process was started in (tests/support/isolate). Needs root; where it
// cannot be had, why() says so.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testsupport {

class SmallFs
{
public:
    enum Scope {
        CallingThread,  // a mount namespace of its own for the calling thread
        WholeProcess,  // the process's own namespace, seen by every thread it has
    };
    // A tmpfs of `bytes` over the existing folder `at`.
    SmallFs(const std::string& at, size_t bytes, Scope scope = CallingThread)
        : at_(at)
    {
        if (::geteuid() != 0) {
            why_ = "a file system of the test's own needs root";
            return;
        }
        if (scope == WholeProcess) {
            if (!inOwnNamespace()) {
                why_ = "the process has no mount namespace of its own (start it through run-isolated.sh)";
                return;
            }
            mount(bytes);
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
        mount(bytes);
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
    void mount(size_t bytes)
    {
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("no tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    // The isolation wrapper started the process in a mount namespace of its own, with
    // private propagation.
    static bool inOwnNamespace()
    {
        const char* own = std::getenv("VS_OWN_MOUNTS");
        return own && std::strcmp(own, "1") == 0;
    }

    std::string at_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace testsupport
