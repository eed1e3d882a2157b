/*
 * Converts peer addresses between text, parts and a packed 64-bit number, and tells which IPv4
 * addresses belong to this machine. The interface scan in localIpv4Addresses is the base: the text
 * listing and the local-address test both filter its result, and NetAddress::isLocalAddress
 * forwards to that test. Nothing is kept here between calls, so each call scans the source again.
 */
#include "zucore/comm/netaddress.h"

#include <QString>

#include "platform/netif/netif.h"

namespace zucore::comm {

NetAddress::NetAddress(const std::string& text)
{
    fromString(text);
}

bool NetAddress::fromString(const std::string& text)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string portText = text.substr(colon + 1);
    // At most five digits keep value at or below 99999, so it cannot overflow before the range
    // check: 65536 passes here and is refused there.
    if (portText.size() > 5)
        return false;
    uint32_t value = 0;
    for (char c : portText) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint32_t(c - '0');
    }
    if (value > 65535)
        return false;
    // Stored only after the port has passed, so a refused text changes nothing. The part before
    // the colon is not checked: "abc:80" gives ip "abc" and port 80.
    ip = text.substr(0, colon);
    port_ = uint16_t(value);
    return true;
}

bool NetAddress::isLocalAddress(const platform::NetInterfaceSource* source) const
{
    return isLocalIpAddress(ip, source);
}

std::string NetAddress::toString() const
{
    const QString text = QString::fromStdString(ip) + QLatin1Char(':') + QString::number(port_);
    return text.toLocal8Bit().toStdString();
}

uint64_t NetAddress::toPacked() const
{
    uint64_t upper = 0;
    QHostAddress host;
    if (host.setAddress(QString::fromStdString(ip)) && host.protocol() == QAbstractSocket::IPv4Protocol)
        upper = host.toIPv4Address();
    return (upper << 32) | port_;
}

void registerNetAddressMetaTypes()
{
    qRegisterMetaType<NetAddress>("NetAddress");
    qRegisterMetaType<NetAddressesPtr>("NetAddressesPtr");
}

std::list<QHostAddress> localIpv4Addresses(const platform::NetInterfaceSource* source)
{
    const platform::NetInterfaceSource& src = source ? *source : platform::systemNetInterfaces();
    std::list<QHostAddress> out;
    for (const auto& iface : src.interfaces()) {
        if (!iface.up || !iface.running || iface.loopback)
            continue;
        for (const auto& entry : iface.addresses) {
            if (entry.netmask.isNull())
                continue;
            if (entry.ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // An address found on two interfaces is listed once, at its first position.
            bool seen = false;
            for (const auto& a : out)
                seen = seen || a == entry.ip;
            if (!seen)
                out.push_back(entry.ip);
        }
    }
    return out;
}

bool isLocalIpAddress(const std::string& text, const platform::NetInterfaceSource* source)
{
    if (text == "127.0.0.1")
        return false;
    QHostAddress host;
    if (!host.setAddress(QString::fromStdString(text)))
        return false;
    if (host.protocol() != QAbstractSocket::IPv4Protocol || (host.toIPv4Address() >> 24) == 127)
        return false;
    for (const auto& a : localIpv4Addresses(source))
        if (a == host)
            return true;
    return false;
}

bool localIpv4AddressTexts(std::list<std::string>& out, const platform::NetInterfaceSource* source)
{
    out.clear();
    for (const auto& a : localIpv4Addresses(source)) {
        if ((a.toIPv4Address() >> 24) == 127)
            continue;
        out.push_back(a.toString().toStdString());
    }
    return !out.empty();
}

} // namespace zucore::comm
