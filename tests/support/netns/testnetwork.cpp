/*
 * Builds a private network out of two namespaces joined by a veth pair: the calling thread moves
 * into one, and the simulated hub's addresses live in the other. enter() does the setup through
 * the ip tool and keeps names, descriptors and the failure reason in one static state, which the
 * other functions read. Hub sockets are made by switching the calling thread into the hub
 * namespace for a moment. tearDown() runs at exit, or earlier when called.
 */
#include "tests/support/netns/testnetwork.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace netns {

namespace {

struct State {
    bool ready = false;
    bool tried = false;
    std::string reason = "not set up";
    std::string hubNs;
    std::string hostIf;
    std::string hubIf;
    int ownFd = -1;
    int hubFd = -1;
};

State& state()
{
    static State s;
    return s;
}

std::mutex& nsMutex()
{
    static std::mutex m;
    return m;
}

void cleanupAtExit()
{
    tearDown();
}

bool runOk(const std::string& cmd)
{
    return run(cmd) == 0;
}

// Runs fn with the calling thread in the hub namespace.
template <typename F>
auto inHubNamespace(F fn) -> decltype(fn())
{
    // setns() moves just the calling thread, and a socket stays in the namespace it was created
    // in, so the descriptor fn returns goes on working there after the switch back. The result
    // type must be able to hold -1, which stands for a failed switch.
    std::lock_guard<std::mutex> lock(nsMutex());
    State& s = state();
    if (setns(s.hubFd, CLONE_NEWNET) != 0)
        return decltype(fn())(-1);
    auto r = fn();
    setns(s.ownFd, CLONE_NEWNET);
    return r;
}

int makeUdp(const std::string& ip, uint16_t port, bool reuse, bool broadcast)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    if (reuse)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (broadcast)
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int run(const std::string& command)
{
    const std::string quiet = command + " >/dev/null 2>&1";
    const int rc = std::system(quiet.c_str());
    // system() gives a wait status, not an exit code: a command that exits with 2 yields 2, one
    // ended by a signal yields -1.
    return rc == -1 ? -1 : WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

int removeStale()
{
    int removed = 0;
    DIR* d = opendir("/run/netns");
    if (!d)
        return 0;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind(kPrefix, 0) != 0)
            continue;
        // strtol stops at the first non-digit, so a name with "4711-1-hub" after the prefix gives
        // 4711. Signal 0 only probes for the process, and EPERM means it exists under another
        // user.
        const long pid = std::strtol(name.c_str() + std::strlen(kPrefix), nullptr, 10);
        if (pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM))
            continue; // its process still runs
        if (runOk("ip netns del " + name))
            ++removed;
    }
    closedir(d);
    return removed;
}

bool enter(std::string* reason)
{
    State& s = state();
    auto fail = [&](const std::string& why) {
        s.reason = why;
        if (reason)
            *reason = why;
        return false;
    };
    // Setup is attempted once per process. Later calls repeat the first outcome, and after
    // tearDown() they return false rather than build the network again.
    if (s.tried)
        return s.ready || fail(s.reason);
    s.tried = true;
    if (geteuid() != 0)
        return fail("not running as root");
    if (run("ip -V") != 0)
        return fail("the ip tool is missing");
    removeStale();
    // Only the calling thread changes namespace, and threads it starts later inherit the new one.
    // Threads already running stay in the old network, so this belongs before they start.
    if (unshare(CLONE_NEWNET) != 0)
        return fail(std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno));
    s.ownFd = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (s.ownFd < 0)
        return fail("cannot open the own namespace");
    static int counter = 0;
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++counter);
    s.hubNs = std::string(kPrefix) + tag + "-hub";
    // The remainder keeps the name within the kernel's limit of 15 characters: pid 4123456 gives
    // "vxh23456".
    s.hostIf = "vxh" + std::to_string(getpid() % 100000);
    s.hubIf = "vxp" + std::to_string(getpid() % 100000);
    if (!runOk("ip netns add " + s.hubNs))
        return fail("ip netns add failed");
    // Registered as soon as the namespace exists, so that a failure in a later step still gets it
    // removed at exit.
    std::atexit(cleanupAtExit);
    const bool ok = runOk("ip link set lo up") && runOk(hubIpCommand() + " link set lo up") &&
        runOk("ip link add " + s.hostIf + " type veth peer name " + s.hubIf + " netns " + s.hubNs) &&
        runOk("ip addr add " + std::string(kHostAddress) + "/16 dev " + s.hostIf) &&
        runOk("ip link set " + s.hostIf + " up") && runOk(hubIpCommand() + " link set " + s.hubIf + " up");
    if (!ok)
        return fail("setting up the veth pair failed");
    for (int i = 2; i <= 9; ++i)
        if (!addHubAddress("10.213.0." + std::to_string(i) + "/16"))
            return fail("adding the hub addresses failed");
    s.hubFd = open(("/run/netns/" + s.hubNs).c_str(), O_RDONLY | O_CLOEXEC);
    if (s.hubFd < 0)
        return fail("cannot open the hub namespace");
    // The veth ends need a moment before they carry traffic (carrier up on both sides).
    for (int i = 0; i < 100 && run("ip link show " + s.hostIf + " | grep -q LOWER_UP") != 0; ++i)
        usleep(20000);
    // The wait for the carrier is bounded at 100 tries, 20 ms apart, and setup counts as done
    // after it either way.
    s.ready = true;
    return true;
}

bool available()
{
    return state().ready;
}

const std::string& unavailableReason()
{
    return state().reason;
}

const std::string& hubNamespace()
{
    return state().hubNs;
}

const std::string& hostInterface()
{
    return state().hostIf;
}

const std::string& hubInterface()
{
    return state().hubIf;
}

bool addHubAddress(const std::string& cidr)
{
    const State& s = state();
    return runOk(hubIpCommand() + " addr add " + cidr + " dev " + s.hubIf);
}

bool setHubLinkUp(bool up)
{
    const State& s = state();
    return runOk(hubIpCommand() + " link set " + s.hubIf + (up ? " up" : " down"));
}

std::vector<std::string> hubExecPrefix()
{
    return {"nsenter", "--net=/run/netns/" + state().hubNs};
}

std::string hubIpCommand()
{
    return "nsenter --net=/run/netns/" + state().hubNs + " ip";
}

int hubUdpSocket(const std::string& ip, uint16_t port, bool reuse, bool broadcast)
{
    if (!available())
        return -1;
    return inHubNamespace([&] { return makeUdp(ip, port, reuse, broadcast); });
}

int hubTcpConnect(const std::string& ip, uint16_t port)
{
    if (!available())
        return -1;
    // Just the creation needs the hub namespace. The connect runs after the switch back, so a slow
    // one does not hold the namespace mutex.
    const int fd = inHubNamespace([] { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); });
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int hostUdpSocket(const std::string& ip, uint16_t port, bool reuse)
{
    return makeUdp(ip, port, reuse, false);
}

void tearDown()
{
    State& s = state();
    // An open descriptor would keep the namespace alive after its name is deleted, so it is closed
    // first. Resetting both fields makes a second call, such as the one at exit, harmless.
    if (s.hubFd >= 0) {
        ::close(s.hubFd);
        s.hubFd = -1;
    }
    if (!s.hubNs.empty()) {
        run("ip netns del " + s.hubNs);
        s.hubNs.clear();
    }
    s.ready = false;
}

} // namespace netns
