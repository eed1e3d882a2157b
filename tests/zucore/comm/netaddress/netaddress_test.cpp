/*
 * Checks how address texts are parsed, printed, packed and compared, and which IPv4 addresses of
 * the host count as local. One table drives both fromString and the constructor from text, which
 * differ on bad input: the first leaves the object as it was, the second leaves it empty. The
 * tests of local addresses build made-up interfaces and pass them to the lookup functions, so
 * their results do not depend on the machine. The last test passes no source and reads the real
 * interfaces.
 */
#include <gtest/gtest.h>

#include <QVariant>

#include "platform/netif/netif.h"
#include "zucore/comm/netaddress.h"

using zucore::comm::NetAddress;
using namespace platform;

namespace {

// ip and port are what the object must hold after fromString. It starts as "keep" and 1, so a
// rejected row repeats these values.
struct ParseCase {
    const char* text;
    bool accepted;
    const char* ip;
    uint16_t port;
};

// There must be exactly one colon, with nothing but digits after it and a value up to 65535. No
// digits at all give port 0. Leading zeros do not hide a value that is too large: 0000070000 is
// still 70000. The part before the colon may be empty or a host name, as it isn't checked here.
const ParseCase kParseCases[] = {
    {"192.168.1.10:7009", true, "192.168.1.10", 7009},
    {"192.168.1.10:65535", true, "192.168.1.10", 65535},
    {"192.168.1.10:0", true, "192.168.1.10", 0},
    {"192.168.1.10:", true, "192.168.1.10", 0},
    {"192.168.1.10:70000", false, "keep", 1},
    {"192.168.1.10:65536", false, "keep", 1},
    {"192.168.1.10:7009x", false, "keep", 1},
    {"192.168.1.10: 7009", false, "keep", 1},
    {"192.168.1.10:+7009", false, "keep", 1},
    {"192.168.1.10:-1", false, "keep", 1},
    {"192.168.1.10:0000070000", false, "keep", 1},
    {"a:b:c", false, "keep", 1},
    {"192.168.1.10", false, "keep", 1},
    {"", false, "keep", 1},
    {":7009", true, "", 7009},
    {"host.local:80", true, "host.local", 80},
};

// A null second text stands for an address without a netmask and becomes a null QHostAddress.
NetInterfaceInfo iface(const char* name, bool up, bool running, bool loopback,
                       std::vector<std::pair<const char*, const char*>> addrs)
{
    NetInterfaceInfo i;
    i.name = name;
    i.up = up;
    i.running = running;
    i.loopback = loopback;
    for (auto& a : addrs)
        i.addresses.push_back({QHostAddress(QString(a.first)),
                               a.second ? QHostAddress(QString(a.second)) : QHostAddress()});
    return i;
}

} // namespace

TEST(NetAddress, ParseTable)
{
    for (const auto& c : kParseCases) {
        // A fresh object for each row, so a change made by one text can't hide behind the next.
        NetAddress a("keep", 1);
        EXPECT_EQ(a.fromString(c.text), c.accepted) << c.text;
        EXPECT_EQ(a.ip, c.ip) << c.text;
        EXPECT_EQ(a.port(), c.port) << c.text;

        // The constructor can't report failure. A caller sees it only as an empty ip with port 0.
        NetAddress constructed{std::string(c.text)};
        if (c.accepted) {
            EXPECT_EQ(constructed.ip, c.ip) << c.text;
            EXPECT_EQ(constructed.port(), c.port) << c.text;
        } else {
            EXPECT_TRUE(constructed.ip.empty()) << c.text;
            EXPECT_EQ(constructed.port(), 0) << c.text;
        }
    }
}

TEST(NetAddress, NullAndText)
{
    EXPECT_TRUE(NetAddress().isNull());
    // An address is null as soon as one half is missing. This text parses well but has port 0.
    EXPECT_TRUE(NetAddress(std::string("192.168.1.10:")).isNull());
    EXPECT_TRUE(NetAddress("", 7009).isNull());
    EXPECT_FALSE(NetAddress("192.168.1.10", 7009).isNull());
    EXPECT_EQ(NetAddress("192.168.1.10", 7009).toString(), "192.168.1.10:7009");
    EXPECT_EQ(NetAddress("10.0.0.1", 7).toString(), "10.0.0.1:7");
}

TEST(NetAddress, PackedForm)
{
    const uint64_t ip = (192ull << 24) + (168ull << 16) + (1ull << 8) + 10ull;
    EXPECT_EQ(NetAddress("192.168.1.10", 7009).toPacked(), (ip << 32) + 7009);
    // A text that is not an IPv4 address packs as 0 with the port, so two host names with the same
    // port get the same value. The packed form can't serve as a unique key for them.
    EXPECT_EQ(NetAddress("hub.local", 7009).toPacked(), 7009u);
    EXPECT_EQ(NetAddress("", 80).toPacked(), 80u);
    EXPECT_NE(NetAddress("192.168.1.10", 7009).toPacked(), NetAddress("192.168.1.10", 7010).toPacked());
}

TEST(NetAddress, InequalityOnTextsAndPorts)
{
    EXPECT_FALSE(NetAddress("192.168.1.10", 7009) != NetAddress("192.168.1.10", 7009));
    EXPECT_TRUE(NetAddress("192.168.1.10", 7009) != NetAddress("192.168.1.10", 7010));
    // Addresses are compared as written. Leading zeros make a different address, though both may
    // be meant for one host.
    EXPECT_TRUE(NetAddress("192.168.1.10", 7009) != NetAddress("192.168.001.010", 7009));
    NetAddress copy;
    copy = NetAddress("10.1.1.1", 5);
    EXPECT_FALSE(copy != NetAddress("10.1.1.1", 5));
}

TEST(NetAddress, MetaTypesRegistered)
{
    zucore::comm::registerNetAddressMetaTypes();
    // QMetaType::type returns 0 for an unknown name. Queued signals look their argument types up
    // by such names.
    EXPECT_NE(QMetaType::type("NetAddress"), 0);
    EXPECT_NE(QMetaType::type("NetAddressesPtr"), 0);
    QVariant v = QVariant::fromValue(NetAddress("1.2.3.4", 5));
    EXPECT_EQ(v.value<NetAddress>().toString(), "1.2.3.4:5");
}

TEST(LocalAddresses, OnlyUpRunningNonLoopbackIpv4WithNetmask)
{
    // Each entry breaks one rule: lo is a loopback interface, eth1 is not running, eth2 is down.
    // On eth0 there are an IPv6 address, one without a netmask and a duplicate.
    FixedNetInterfaces src({
        iface("lo", true, true, true, {{"127.0.0.1", "255.0.0.0"}, {"127.0.0.5", "255.0.0.0"}}),
        iface("eth0", true, true, false,
              {{"192.168.1.10", "255.255.255.0"}, {"fe80::1", "ffff:ffff:ffff:ffff::"},
               {"10.9.9.9", nullptr}, {"192.168.1.10", "255.255.255.0"}}),
        iface("eth1", true, false, false, {{"172.16.0.2", "255.255.0.0"}}),
        iface("eth2", false, false, false, {{"172.17.0.2", "255.255.0.0"}}),
        iface("wlan0", true, true, false, {{"10.0.0.7", "255.0.0.0"}, {"127.0.0.2", "255.0.0.0"}}),
    });
    auto list = zucore::comm::localIpv4Addresses(&src);
    std::vector<std::string> texts;
    for (auto& a : list)
        texts.push_back(a.toString().toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"192.168.1.10", "10.0.0.7", "127.0.0.2"}));

    using zucore::comm::isLocalIpAddress;
    EXPECT_TRUE(isLocalIpAddress("192.168.1.10", &src));
    EXPECT_TRUE(isLocalIpAddress("10.0.0.7", &src));
    EXPECT_TRUE(NetAddress("10.0.0.7", 7009).isLocalAddress(&src));
    EXPECT_FALSE(isLocalIpAddress("127.0.0.1", &src));
    EXPECT_FALSE(isLocalIpAddress("127.0.0.5", &src));
    // In the list above and yet not local: this check also refuses loopback addresses by their
    // value.
    EXPECT_FALSE(isLocalIpAddress("127.0.0.2", &src));
    EXPECT_FALSE(isLocalIpAddress("172.16.0.2", &src));
    EXPECT_FALSE(isLocalIpAddress("172.17.0.2", &src));
    EXPECT_FALSE(isLocalIpAddress("fe80::1", &src));
    EXPECT_FALSE(isLocalIpAddress("10.9.9.9", &src));
    EXPECT_FALSE(isLocalIpAddress("not an address", &src));

    std::list<std::string> out{"stale"};
    EXPECT_TRUE(zucore::comm::localIpv4AddressTexts(out, &src));
    EXPECT_EQ(out, (std::list<std::string>{"192.168.1.10", "10.0.0.7"}));
}

TEST(LocalAddresses, NoRunningInterfaceMeansNoLocalAddress)
{
    FixedNetInterfaces src({
        iface("lo", true, true, true, {{"127.0.0.1", "255.0.0.0"}}),
        iface("eth0", true, false, false, {{"192.168.1.10", "255.255.255.0"}}),
    });
    std::list<std::string> out{"stale"};
    // False means that no address was found. The list is emptied even then, so old entries can't
    // be taken for a result.
    EXPECT_FALSE(zucore::comm::localIpv4AddressTexts(out, &src));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(zucore::comm::isLocalIpAddress("192.168.1.10", &src));
}

TEST(LocalAddresses, SystemListHasNoLoopback)
{
    for (const auto& a : zucore::comm::localIpv4Addresses())
        EXPECT_NE(a.toIPv4Address() >> 24, 127u);
    EXPECT_FALSE(zucore::comm::isLocalIpAddress("127.0.0.1"));
}
