#pragma once

#include <QString>

// The device layer's listening address as the settings pages see it. The program passes
// one over its device manager; tests script their own.
class HostBinding
{
public:
    virtual ~HostBinding() = default;
    // The address and port bound now (empty / 0 when none).
    virtual QString hostIp() const = 0;
    virtual unsigned short hostPort() const = 0;
    // Binds to ip:port. An empty ip lets the device layer choose; the address bound is
    // written back into ip. 0 unchanged, 1 changed, 2 new address, 3 none available,
    // 4 bind failed.
    virtual int bind(QString& ip, unsigned short port) = 0;
    // True for an up, non-loopback IPv4 address of this computer.
    virtual bool isLocalIpAddress(const QString& ip) const = 0;
};
