/*
 * Passes the host address questions of the settings pages to the EquipmentsManager instance, and
 * answers with an empty address, port 0 or code 0 while there is none.
 */
#include "app/shell/application/equipmentshostbinding.h"

#include "zucore/comm/equipmentsmanager.h"
#include "zucore/comm/netaddress.h"

#include <QByteArray>

QString EquipmentsHostBinding::hostIp() const
{
    const zucore::comm::EquipmentsManager* m = zucore::comm::EquipmentsManager::instance();
    return m ? QString::fromStdString(m->hostAddress().ip) : QString();
}

unsigned short EquipmentsHostBinding::hostPort() const
{
    const zucore::comm::EquipmentsManager* m = zucore::comm::EquipmentsManager::instance();
    return m ? m->hostAddress().port() : 0;
}

// Reads the address back after the attempt, so the caller's ip ends as what the manager now holds,
// which need not be what was asked for. Without a manager ip stays untouched.
int EquipmentsHostBinding::bind(QString& ip, unsigned short port)
{
    zucore::comm::EquipmentsManager* m = zucore::comm::EquipmentsManager::instance();
    if (!m)
        return 0;
    const int code = m->setHostAddress(zucore::comm::NetAddress(ip.toLocal8Bit().toStdString(), port));
    ip = QString::fromStdString(m->hostAddress().ip);
    return code;
}

bool EquipmentsHostBinding::isLocalIpAddress(const QString& ip) const
{
    return zucore::comm::isLocalIpAddress(ip.toLocal8Bit().toStdString());
}
