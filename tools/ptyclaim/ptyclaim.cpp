#include "tools/ptyclaim/ptyclaim.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <mutex>
#include <utility>
#include <vector>

namespace ptyclaim {

namespace {

// Beside the port locks: a test run in a terminal namespace of its own (a private devpts
// instance, whose numbers start again at 0) also has a lock folder of its own, so its claims
// never meet those of the tests beside it. Without /var/lock (some chroots), /tmp.
std::string claimsFolder()
{
    struct stat st;
    if (::stat("/var/lock", &st) == 0 && S_ISDIR(st.st_mode))
        return "/var/lock/vexo-pty-claims";
    return "/tmp/vexo-pty-claims";
}

std::mutex gMutex;
std::set<std::string> gHeld;  // claimed slave paths; their locked claim files stay open

// Takes `path` for this process; false when another live process holds it.
bool claim(const std::string& path)
{
    if (gHeld.count(path))
        return true;
    static const std::string claims = claimsFolder();
    ::mkdir(claims.c_str(), 01777);
    std::string file = path;
    for (char& c : file)
        if (c == '/')
            c = '_';
    const int fd = ::open((claims + "/" + file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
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
