/*
 * Copies name, state flags and addresses of each QNetworkInterface into plain structs, handed out
 * through one shared source object.
 */
#include "platform/netif/netif.h"

#include <QNetworkInterface>

namespace platform {

NetInterfaceSource::~NetInterfaceSource() = default;

namespace {
class SystemNetInterfaces final : public NetInterfaceSource {
public:
    std::vector<NetInterfaceInfo> interfaces() const override
    {
        std::vector<NetInterfaceInfo> out;
        const auto all = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& iface : all) {
            NetInterfaceInfo info;
            info.name = iface.name();
            const auto flags = iface.flags();
            info.up = flags.testFlag(QNetworkInterface::IsUp);
            info.running = flags.testFlag(QNetworkInterface::IsRunning);
            info.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
            // An interface without addresses stays in the result with an empty list.
            for (const QNetworkAddressEntry& e : iface.addressEntries())
                info.addresses.push_back({e.ip(), e.netmask()});
            out.push_back(std::move(info));
        }
        return out;
    }
};
} // namespace

const NetInterfaceSource& systemNetInterfaces()
{
    // Built on the first call, which C++ makes thread-safe, and kept until the program exits, so
    // callers may hold the reference.
    static const SystemNetInterfaces source;
    return source;
}

} // namespace platform
