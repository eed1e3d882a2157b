#pragma once
// Address of a network peer: dotted IPv4 text and a 16-bit port.
#include <QMetaType>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QHostAddress>

namespace platform {
class NetInterfaceSource;
}

namespace zucore::comm {

class NetAddress {
public:
    NetAddress() = default;
    // Stores both without validation.
    NetAddress(const std::string& ip, uint16_t port) : ip(ip), port_(port) {}
    // Parses text with fromString; a text it refuses gives the default address.
    explicit NetAddress(const std::string& text);

    // "address:port" with a port of decimal digits only, 0-65535 (empty means 0).
    // Anything else returns false and leaves the address unchanged.
    bool fromString(const std::string& text);

    bool operator!=(const NetAddress& other) const { return ip != other.ip || port_ != other.port_; }
    bool operator==(const NetAddress& other) const { return !(*this != other); }

    uint16_t port() const { return port_; }
    bool isNull() const { return ip.empty() || port_ == 0; }
    bool isLocalAddress(const platform::NetInterfaceSource* source = nullptr) const;
    std::string toString() const;
    // IPv4 address in the upper 32 bits (0 when the text is not IPv4), port in the low 16.
    uint64_t toPacked() const;

    std::string ip;

private:
    uint16_t port_ = 0;
};

using NetAddressesPtr = std::shared_ptr<std::vector<NetAddress>>;

// Registers "NetAddress" and "NetAddressesPtr" with Qt's meta-type system.
void registerNetAddressMetaTypes();

// Never true for 127.0.0.1, any loopback address, down interfaces or IPv6.
bool isLocalIpAddress(const std::string& text, const platform::NetInterfaceSource* source = nullptr);
// Usable IPv4 addresses: interfaces up and running, not loopback, entries with a netmask.
std::list<QHostAddress> localIpv4Addresses(const platform::NetInterfaceSource* source = nullptr);
// Dotted texts of the usable addresses outside 127.0.0.0/8; false when none.
bool localIpv4AddressTexts(std::list<std::string>& out,
                           const platform::NetInterfaceSource* source = nullptr);

} // namespace zucore::comm

Q_DECLARE_METATYPE(zucore::comm::NetAddress)
Q_DECLARE_METATYPE(zucore::comm::NetAddressesPtr)
