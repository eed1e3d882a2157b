#pragma once
// What the broadcaster hands the socket thread, and the receivers of frames.
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "zucore/comm/netaddress.h"

// The settings of one channel, posted by value.
struct SettingsParam {
    bool open = false;
    int protocol = 0;          // 0 TCP, 1 UDP
    int blockType = 0;         // 0 binary, 1 text
    QStringList targets;       // "address" or "address:port"
    zucore::comm::NetAddress local;          // any-address text and the server port
    bool allowRemoteControl = false;          // zero-out from non-loopback peers
    qint64 clientBacklogLimit = 4 * 1024 * 1024;  // unsent bytes per TCP client
};
Q_DECLARE_METATYPE(SettingsParam)

// Actor id -> name.
using ActorTagMap = QMap<unsigned int, QString>;

namespace broadcast {

class IBvhDelegate
{
public:
    virtual ~IBvhDelegate() = default;
    virtual void onBvhFrame(const char* frame, int length, unsigned int actorId) = 0;
};

class IQvxDelegate
{
public:
    virtual ~IQvxDelegate() = default;
    virtual void onQvxFrame(const char* frame, int length) = 0;
};

}  // namespace broadcast
