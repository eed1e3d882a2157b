#include "app/output/advbvhsocketpipe.h"

#include <QNetworkDatagram>
#include <QSet>
#include <QTcpSocket>
#include <QUdpSocket>

#include "zucore/solver/actorsolver.h"

using VexoPlugs::COMMAND;
using VexoPlugs::VEXO_PLUGIN_MESSAGE;

qint64 YTTcpSocketStream::write(const char* data, qint64 size)
{
    return m_socket->write(data, size);
}

qint64 YTTcpSocketStream::read(char* data, qint64 size)
{
    return m_socket->read(data, size);
}

YTUdpSocketStream::YTUdpSocketStream(QUdpSocket* socket) : m_socket(socket)
{
    if (socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket->receiveDatagram(advbvh::kMaxRequestSize + 8);
        m_data = d.data();
        m_peer = d.senderAddress();
        m_port = static_cast<quint16>(d.senderPort());
    }
    m_buffer.setBuffer(&m_data);
    m_buffer.open(QIODevice::ReadOnly);
}

qint64 YTUdpSocketStream::write(const char* data, qint64 size)
{
    return m_socket->writeDatagram(data, size, m_peer, m_port);
}

qint64 YTUdpSocketStream::read(char* data, qint64 size)
{
    return m_buffer.read(data, size);
}

namespace broadcast {

bool isLoopbackPeer(const QHostAddress& address)
{
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);   // also unwraps ::ffff:a.b.c.d
    if (v4)
        return (ip >> 24) == 127;
    return address == QHostAddress(QHostAddress::LocalHostIPv6);
}

}  // namespace broadcast

YTAdvBvhSocketPipe::YTAdvBvhSocketPipe(bool compressed) : m_compressed(compressed)
{
    if (compressed)
        m_frameEncoder.reset(new YTAdvBvhCompressedMessage);
    else
        m_frameEncoder.reset(new YTAdvBvhMessageEncoder);
    setEncoder(m_frameEncoder.get());
    m_clock.start();
}

YTAdvBvhSocketPipe::~YTAdvBvhSocketPipe()
{
    close();
}

void YTAdvBvhSocketPipe::setCompressed(bool on)
{
    if (on == m_compressed)
        return;
    m_compressed = on;
    if (on)
        m_frameEncoder.reset(new YTAdvBvhCompressedMessage);
    else
        m_frameEncoder.reset(new YTAdvBvhMessageEncoder);
    setEncoder(m_frameEncoder.get());
}

QByteArray YTAdvBvhSocketPipe::frameOf(const VEXO_PLUGIN_MESSAGE& msg) const
{
    QByteArray out;
    advbvh::appendFrame(msg, out, m_compressed);
    return out;
}

void YTAdvBvhSocketPipe::actorListChanged(const ActorTagMapName& actors)
{
    m_actors = actors;
    VEXO_PLUGIN_MESSAGE msg;
    advbvh::buildActorListMessage(actors, msg);
    send(frameOf(msg));
}

void YTAdvBvhSocketPipe::headerChanged(zucore::solver::ActorSkeletonInfo* info)
{
    std::unique_ptr<zucore::solver::ActorSkeletonInfo> owned(info);
    if (!info)
        return;
    VEXO_PLUGIN_MESSAGE msg;
    advbvh::buildHeaderMessage(*info, msg);
    send(frameOf(msg));
}

void YTAdvBvhSocketPipe::deliverHeader(quint64 token, const zucore::solver::ActorSkeletonInfo* info)
{
    const auto it = m_waiting.find(token);
    if (it == m_waiting.end())
        return;
    const Asker asker = it.value();
    m_waiting.erase(it);
    if (!info)
        return;
    VEXO_PLUGIN_MESSAGE msg;
    advbvh::buildHeaderMessage(*info, msg);
    const QByteArray bytes = frameOf(msg);
    if (!asker.address.isNull() && udpSocket()) {
        udpSocket()->writeDatagram(bytes, asker.address, asker.port);
        return;
    }
    QTcpSocket* c = asker.client.data();
    if (c && clients().contains(c))
        writeToClient(c, bytes);
}

void YTAdvBvhSocketPipe::onNewTcpClient(QTcpSocket* client)
{
    m_readers.insert(client, advbvh::RequestReader());
    VEXO_PLUGIN_MESSAGE msg;
    advbvh::buildActorListMessage(m_actors, msg);
    writeToClient(client, frameOf(msg));
}

void YTAdvBvhSocketPipe::onTcpClientDisconnected(QTcpSocket* client)
{
    m_readers.remove(client);
}

void YTAdvBvhSocketPipe::onTcpClientReadyRead(QTcpSocket* client)
{
    auto it = m_readers.find(client);
    if (it == m_readers.end())
        return;
    std::vector<advbvh::Request> requests;
    const QByteArray bytes = client->readAll();
    const advbvh::RequestReader::Result r = it->feed(bytes.constData(), bytes.size(), requests);
    Asker asker;
    asker.client = client;
    YTTcpSocketStream stream(client);
    for (const advbvh::Request& req : requests) {
        if (!clients().contains(client))
            return;   // dropped while answering
        if (req.parsed)
            handle(req.message, asker, stream);
    }
    if (r == advbvh::RequestReader::Broken && clients().contains(client)) {
        ++m_broken;
        qDebug("broadcast: request stream of %s:%u is broken, closed", qPrintable(client->peerAddress().toString()),
               client->peerPort());
        dropClient(client);
    }
}

void YTAdvBvhSocketPipe::onUdpReadyRead(QUdpSocket* socket)
{
    YTUdpSocketStream stream(socket);
    if (stream.peerAddress().isNull())
        return;
    advbvh::Request req;
    if (!advbvh::RequestReader::parseDatagram(stream.datagram(), req)) {
        ++m_broken;
        return;
    }
    if (!req.parsed)
        return;
    if (!udpAllowed(stream.peerAddress(), stream.peerPort()))
        return;
    Asker asker;
    asker.address = stream.peerAddress();
    asker.port = stream.peerPort();
    handle(req.message, asker, stream);
}

bool YTAdvBvhSocketPipe::udpAllowed(const QHostAddress& address, quint16)
{
    const qint64 now = m_clock.elapsed();
    if (m_udpWindows.size() > 4096) {
        for (auto it = m_udpWindows.begin(); it != m_udpWindows.end();) {
            if (now - it->start >= 1000)
                it = m_udpWindows.erase(it);
            else
                ++it;
        }
    }
    Window& w = m_udpWindows[address.toString()];
    if (w.count == 0 || now - w.start >= 1000) {
        w.start = now;
        w.count = 0;
    }
    if (w.count >= kUdpAnswersPerSecond) {
        ++m_limited;
        return false;
    }
    ++w.count;
    return true;
}

void YTAdvBvhSocketPipe::handle(const VEXO_PLUGIN_MESSAGE& msg, const Asker& asker, YTSocketStream& stream)
{
    if (msg.message() != VEXO_PLUGIN_MESSAGE::COMMAND)
        return;
    const COMMAND& cmd = msg.command();   // the default command (type 1) when absent
    const bool hasTag = cmd.Content_case() == COMMAND::kActorTag;
    switch (cmd.cmdtype()) {
    case COMMAND::Command_Query_BVH_Header: {
        if (!m_sink)
            return;
        if (m_waiting.size() >= 1024)
            m_waiting.erase(m_waiting.begin());
        const quint64 token = m_nextToken++;
        m_waiting.insert(token, asker);
        broadcast::ActorRequest r;
        r.kind = broadcast::ActorRequest::Header;
        r.hasTag = hasTag;
        r.tag = hasTag ? cmd.actortag() : 0;
        r.token = token;
        m_sink(r);
        return;
    }
    case COMMAND::Command_Query_ActorList: {
        VEXO_PLUGIN_MESSAGE answer;
        advbvh::buildActorListMessage(m_actors, answer);
        const QByteArray bytes = frameOf(answer);
        if (asker.client)
            writeToClient(asker.client.data(), bytes);
        else
            stream.write(bytes.constData(), bytes.size());
        return;
    }
    case COMMAND::Command_ZeroOutActor: {
        const QHostAddress peer = asker.client ? asker.client->peerAddress() : asker.address;
        if (!broadcast::mayZeroOut(peer, m_allowRemote)) {
            ++m_refused;
            const QString key = peer.toString();
            if (!m_refusedPeers.contains(key) && m_refusedPeers.size() < 4096) {
                m_refusedPeers.insert(key);
                qDebug("broadcast: zero-out from %s refused (remote control is off)", qPrintable(key));
            }
            return;
        }
        if (!m_sink)
            return;
        broadcast::ActorRequest r;
        r.kind = broadcast::ActorRequest::ZeroOut;
        r.hasTag = hasTag;
        r.tag = hasTag ? cmd.actortag() : 0;
        m_sink(r);
        return;
    }
    default:
        return;
    }
}
