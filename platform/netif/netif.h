#pragma once
// Enumeration of the computer's network interfaces behind a small interface,
// so that callers can be given a fixed list.
#include <QHostAddress>
#include <QString>
#include <vector>

namespace platform {

struct NetAddressEntry {
    QHostAddress ip;
    QHostAddress netmask;
};

struct NetInterfaceInfo {
    QString name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    std::vector<NetAddressEntry> addresses;
};

class NetInterfaceSource {
public:
    virtual ~NetInterfaceSource();
    // The interfaces in the order the system gives them.
    virtual std::vector<NetInterfaceInfo> interfaces() const = 0;
};

// Reads QNetworkInterface afresh on every call.
const NetInterfaceSource& systemNetInterfaces();

// A fixed list, for callers that inject their own.
class FixedNetInterfaces : public NetInterfaceSource {
public:
    explicit FixedNetInterfaces(std::vector<NetInterfaceInfo> list) : list_(std::move(list)) {}
    std::vector<NetInterfaceInfo> interfaces() const override { return list_; }

private:
    std::vector<NetInterfaceInfo> list_;
};

} // namespace platform
