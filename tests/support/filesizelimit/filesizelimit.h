#pragma once
// A limit of the size of each file the process writes ("ulimit -f"), while the object lives:
// a write beyond it fails with EFBIG, as on a full disk (even as root), since the limit's
// signal (SIGXFSZ) is ignored meanwhile. The limit and the signal's earlier handler are put
// back at the end, or earlier by restore() where the test writes files of its own after.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>

namespace testsupport {

class FileSizeLimit
{
public:
    // A limit of `bytes`, or of the hard limit where that is smaller.
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &before_) != 0)
            return;
        held_ = true;
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = before_;
        limit.rlim_cur = std::min(bytes, before_.rlim_max);
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { restore(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit is in force.
    bool ok() const { return ok_; }
    // The limit and the signal's handler as they were before; once only.
    void restore()
    {
        if (!held_)
            return;
        held_ = false;
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    struct rlimit before_ = {};
    void (*oldHandler_)(int) = SIG_DFL;
    bool held_ = false;
    bool ok_ = false;
};

}  // namespace testsupport
