#pragma once
// The network of a test that starts the program's UDP road. The road binds a host address and
// broadcasts from it (stop-transmission frames at every shut-down, searches); on the machine's
// own network that reaches the LAN. run-isolated.sh runs each test in a network namespace of its
// own with loopback and a veth pair whose ends both stay inside; the program gets the address
// of the pair's host end. Where that namespace is missing (not root, no ip tool, the program
// started by hand), ownHostAddress() says why and the test skips.
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace ownnet {

// The names run-isolated.sh gives the two ends of the pair.
constexpr const char* kHostInterface = "vsthost";
constexpr const char* kPeerInterface = "vstpeer";

// The IPv4 address of the test interface when every interface the test sees is loopback or
// one end of the test pair; empty with the reason otherwise.
inline std::string ownHostAddress(std::string* reason = nullptr)
{
    auto fail = [reason](const std::string& why) {
        if (reason)
            *reason = why;
        return std::string();
    };
    const char* wanted = std::getenv("VS_OWN_HOST_ADDRESS");
    if (!wanted || !*wanted)
        return fail("not in a network namespace of its own (run it through ctest or "
                    "tests/support/isolate/run-isolated.sh as root)");
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0)
        return fail("the interfaces cannot be listed");
    std::string found, foreign;
    for (ifaddrs* a = all; a; a = a->ifa_next) {
        const std::string name = a->ifa_name ? a->ifa_name : "";
        if ((a->ifa_flags & IFF_LOOPBACK) || name == kPeerInterface)
            continue;
        if (name != kHostInterface) {
            foreign = name;
            continue;
        }
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET && (a->ifa_flags & IFF_UP)) {
            char text[INET_ADDRSTRLEN] = {0};
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
            if (wanted == std::string(text))
                found = text;
        }
    }
    freeifaddrs(all);
    if (!foreign.empty())
        return fail("the machine's interface " + foreign + " is in reach: not a network namespace of its own");
    if (found.empty())
        return fail(std::string("the test interface ") + kHostInterface + " with " + wanted + " is missing");
    return found;
}

// A case that only skips with the reason.
class SkipWithReason : public ::testing::Test
{
public:
    explicit SkipWithReason(std::string why)
        : why_(std::move(why))
    {}
    void TestBody() override { GTEST_SKIP() << why_; }

private:
    std::string why_;
};

// For a main that starts the whole program before the cases run, after InitGoogleTest: the
// host address for the program. Without one, empty, and the run holds one case in place of
// the program's: "OwnNetwork.Missing", which skips with the reason; main then starts nothing
// and only runs the cases.
inline std::string hostAddressOrSkipAll()
{
    std::string why;
    const std::string address = ownHostAddress(&why);
    if (address.empty()) {
        const std::string text = "the program's UDP road needs a network of its own: " + why;
        ::testing::RegisterTest("OwnNetwork", "Missing", nullptr, nullptr, __FILE__, __LINE__,
            [text]() -> ::testing::Test* { return new SkipWithReason(text); });
        GTEST_FLAG_SET(filter, "OwnNetwork.Missing");
    }
    return address;
}

}  // namespace ownnet

// Declares `var` with the host address for the program, or skips the case with the reason.
#define OWN_NETWORK_ADDRESS(var)                                                                                       \
    std::string var;                                                                                                   \
    do {                                                                                                               \
        std::string ownnetWhy_;                                                                                        \
        var = ::ownnet::ownHostAddress(&ownnetWhy_);                                                                   \
        if (var.empty())                                                                                               \
            GTEST_SKIP() << "the program's UDP road needs a network of its own: " << ownnetWhy_;                       \
    } while (0)
