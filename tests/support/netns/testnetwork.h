#pragma once
// Network namespaces for tests that bind the dispatcher's socket or broadcast: the test
// process moves into a fresh namespace of its own, the simulated hubs live in a second
// one, and a veth pair joins the two. Nothing reaches the machine's own interfaces.
//
// enter() must run in main before any thread starts (unsharing moves the calling thread
// only). Names carry the prefix "vxs-" and the process id; they are removed at exit, and
// stale ones of dead processes are removed by the next run.
#include <cstdint>
#include <string>
#include <vector>

namespace netns {

constexpr const char* kHostAddress = "10.213.0.1";
constexpr const char* kPrefix = "vxs-";

// Sets the test network up: root only. False with the reason when it cannot be made.
bool enter(std::string* reason = nullptr);
// Whether enter() succeeded, and why not.
bool available();
const std::string& unavailableReason();

// The hubs' namespace ("vxs-<pid>-hub") and the two ends of the veth pair.
const std::string& hubNamespace();
const std::string& hostInterface();
const std::string& hubInterface();

// Adds an address (with its prefix length, "10.213.0.5/16") to the hub end.
bool addHubAddress(const std::string& cidr);
// The host end up or down (a down peer makes the host end "not running").
bool setHubLinkUp(bool up);
// Runs a command line in the test's own namespace; its exit status.
int run(const std::string& command);
// A command prefix that runs a program in the hubs' namespace. It enters the network
// namespace only: "ip netns exec" and "ip -n" also make a mount namespace with "/" as a
// slave, which fails in a chroot.
std::vector<std::string> hubExecPrefix();
// The ip tool in the hubs' namespace ("<prefix> addr add ..."), entered the same way.
std::string hubIpCommand();

// A UDP socket created in the hubs' namespace, bound to ip:port (SO_REUSEADDR when
// reuse, SO_BROADCAST when broadcast); -1 on failure.
int hubUdpSocket(const std::string& ip, uint16_t port, bool reuse = true, bool broadcast = false);
// A TCP socket created in the hubs' namespace, connected (blocking) to ip:port; -1 on failure.
int hubTcpConnect(const std::string& ip, uint16_t port);
// A UDP socket in the test's own namespace (port taken by another program, for example).
int hostUdpSocket(const std::string& ip, uint16_t port, bool reuse);

// Removes the hub namespace now (also done at exit).
void tearDown();
// Removes "vxs-" namespaces whose process is gone; how many.
int removeStale();

} // namespace netns

// Skips the test with the reason when the namespaces are not available.
#define NETNS_REQUIRE()                                                                  \
    do {                                                                                 \
        if (!::netns::available())                                                       \
            GTEST_SKIP() << "network namespaces unavailable: " << ::netns::unavailableReason(); \
    } while (0)
