#include "tools/ptyclaim/ptyclaim.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <mutex>
#include <utility>
#include <vector>

namespace ptyclaim {

namespace {

constexpr const char* kClaims = "/tmp/vexo-pty-claims";

std::mutex gMutex;
std::set<std::string> gHeld;  // claimed slave paths; their locked claim files stay open

// Takes `path` for this process; false when another live process holds it.
bool claim(const std::string& path)
{
    if (gHeld.count(path))
        return true;
    ::mkdir(kClaims, 01777);
    std::string file = path;
    for (char& c : file)
        if (c == '/')
            c = '_';
    const int fd = ::open((std::string(kClaims) + "/" + file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return true;  // nowhere to claim: behave as openpty alone
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    gHeld.insert(path);
    return true;
}

} // namespace

bool open(int* master, int* slave, std::string* path)
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<std::pair<int, int>> skipped;  // kept open so the kernel hands out other numbers
    bool ok = false;
    for (int tries = 0; tries < 64 && !ok; ++tries) {
        int m = -1, s = -1;
        char name[256] = {};
        if (::openpty(&m, &s, name, nullptr, nullptr) != 0)
            break;
        if (!claim(name)) {
            skipped.emplace_back(m, s);
            continue;
        }
        termios t{};
        if (::tcgetattr(s, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(s, TCSANOW, &t);
        }
        *master = m;
        *slave = s;
        *path = name;
        ok = true;
    }
    const int err = errno;
    for (const auto& p : skipped) {
        ::close(p.first);
        ::close(p.second);
    }
    errno = err;
    return ok;
}

} // namespace ptyclaim
