#pragma once
// The settings pages' view of the device manager's listening address.
#include "app/shell/hostbinding.h"

class EquipmentsHostBinding : public HostBinding
{
public:
    QString hostIp() const override;
    unsigned short hostPort() const override;
    int bind(QString& ip, unsigned short port) override;
    bool isLocalIpAddress(const QString& ip) const override;
};
