/*
 * Keeps a recording's file open by descriptor, so that its data can be read even after its name is
 * gone. hold opens it, removed tells whether any name is left, and saveTo copies the content to a
 * new place. The copy is built under a temporary name and renamed only when complete.
 */
#include "zucore/solver/takehold.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "zucore/solver/baseexporter.h"

namespace zucore::solver {

TakeHold::~TakeHold()
{
    release();
}

bool TakeHold::hold(const std::string& path)
{
    release();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

void TakeHold::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool TakeHold::removed() const
{
    struct stat st;
    // An unlinked file keeps its content while a descriptor is open, but its link count drops to
    // 0. A file that was only renamed still counts 1.
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink == 0;
}

bool TakeHold::saveTo(const std::string& destination, int* error) const
{
    int err = 0;
    const auto fail = [&](int e) {
        *error = e != 0 ? e : EIO;
        return false;
    };
    if (fd_ < 0)
        return fail(EBADF);
    // A name of our own beside the destination, never one that is there already.
    const size_t slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : destination.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    std::string temp;
    int out = -1;
    for (int n = 0; n < 100 && out < 0; ++n) {
        temp = folder + "." + name + ".part" + std::to_string(n);
        // O_EXCL makes the open fail on an existing name, so another file is never overwritten.
        // Only EEXIST moves on to the next number; for take.raw the names run from .take.raw.part0
        // to .take.raw.part99.
        out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0)
        return fail(errno);
    std::vector<char> buffer(1 << 20);
    off_t at = 0;
    for (;;) {
        // pread takes its own offset, so the descriptor's position does not matter and each save
        // starts at byte 0.
        const ssize_t r = ::pread(fd_, buffer.data(), buffer.size(), at);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            err = errno;
            break;
        }
        if (r == 0)
            break;
        // write may take fewer bytes than asked, so the rest is offered again until the whole
        // piece is out.
        for (ssize_t done = 0; done < r && err == 0;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(r - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                err = w < 0 ? errno : EIO;
            else
                done += w;
        }
        if (err != 0)
            break;
        at += r;
    }
    // Flushed before the rename, so the final name does not appear ahead of the data.
    if (err == 0 && ::fsync(out) != 0)
        err = errno;
    // Closed after an error too; close can report a late write error, but the first error is the
    // one kept.
    if (::close(out) != 0 && err == 0)
        err = errno;
    if (err == 0)
        err = renameNoReplace(temp, destination);
    if (err != 0) {
        ::unlink(temp.c_str());  // only our partial copy
        return fail(err);
    }
    return true;
}

}  // namespace zucore::solver
