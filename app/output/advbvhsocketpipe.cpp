/*
 * Serves the peers of the Advanced BVH channel over TCP and UDP: it sends them frames and answers
 * their questions about actors and skeletons. Bytes pass through RequestReader to handle(), which
 * answers from cached frames or hands a request with a token to m_sink; deliverHeader() and
 * zeroOutDone() later close that trip by its token. TCP reading is cut into short turns, shared
 * out by m_turnTimer, while m_holdTimer wakes clients that have used up their answers for the
 * second. Cached frames depend on the actor list and the compression, so a change of either drops
 * them.
 */
#include "app/output/advbvhsocketpipe.h"
#include "app/output/remoterefusals.h"

#include <QNetworkDatagram>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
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
        // Marker and size take 8 bytes on top of the largest body. A longer datagram is cut here,
        // and parseDatagram() then finds its size field too large.
        const QNetworkDatagram d = socket->receiveDatagram(advbvh::kMaxRequestSize + 8);
        m_data = d.data();
        m_peer = d.senderAddress();
        m_port = static_cast<quint16>(d.senderPort());
    }
    // The buffer reads from m_data in place, so m_data has to be filled before this and live as
    // long as the stream.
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

namespace {

// The key of a question: the actor id asked for, or -1 for the current actor.
qint64 keyOf(bool hasTag, unsigned int tag)
{
    // Widened to 64 bits, so -1 cannot meet a real tag: even 4294967295 stays positive.
    return hasTag ? qint64(tag) : -1;
}

}  // namespace

bool YTAdvBvhSocketPipe::Asker::sameAs(const Asker& other) const
{
    // TCP askers are told apart by their socket and UDP askers by address and port. One live
    // socket is enough to compare sockets, so a TCP asker does not match a UDP one.
    if (client || other.client)
        return client == other.client;
    return address == other.address && port == other.port;
}

YTAdvBvhSocketPipe::YTAdvBvhSocketPipe(bool compressed) : m_compressed(compressed)
{
    if (compressed)
        m_frameEncoder.reset(new YTAdvBvhCompressedMessage);
    else
        m_frameEncoder.reset(new YTAdvBvhMessageEncoder);
    // The base gets a plain pointer while m_frameEncoder keeps ownership, so each replacement of
    // the encoder has to be followed by this call.
    setEncoder(m_frameEncoder.get());
    m_clock.start();
    m_turnTimer.setSingleShot(true);
    // With interval 0 the timer fires on a coming pass of the event loop, not inside the current
    // call.
    m_turnTimer.setInterval(0);
    connect(&m_turnTimer, &QTimer::timeout, this, &YTAdvBvhSocketPipe::nextTurns);
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, &YTAdvBvhSocketPipe::releaseHeld);
}

YTAdvBvhSocketPipe::~YTAdvBvhSocketPipe()
{
    // Closed here while this class's members still exist; they are gone by the time the base
    // destructor runs.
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
    // The cached frames carry the old marker and body form, so they must be built anew.
    forgetAnswers();
}

void YTAdvBvhSocketPipe::setActorList(const ActorTagMapName& actors)
{
    m_actors = actors;
    forgetAnswers();
}

void YTAdvBvhSocketPipe::forgetAnswers()
{
    m_headers.clear();
    m_listFrame.clear();
}

QByteArray YTAdvBvhSocketPipe::frameOf(const VEXO_PLUGIN_MESSAGE& msg) const
{
    QByteArray out;
    advbvh::appendFrame(msg, out, m_compressed);
    return out;
}

const QByteArray& YTAdvBvhSocketPipe::actorListFrame()
{
    // An empty frame stands for "not built yet". The reference returned points into the member and
    // changes with the next forgetAnswers().
    if (m_listFrame.isEmpty()) {
        VEXO_PLUGIN_MESSAGE msg;
        advbvh::buildActorListMessage(m_actors, msg);
        m_listFrame = frameOf(msg);
    }
    return m_listFrame;
}

void YTAdvBvhSocketPipe::actorListChanged(const ActorTagMapName& actors)
{
    // Must come before the send: it drops the cached frame, so that actorListFrame() builds one
    // from the new list.
    setActorList(actors);
    send(actorListFrame());
}

void YTAdvBvhSocketPipe::headerChanged(zucore::solver::ActorSkeletonInfo* info)
{
    // Takes ownership, so the record is freed on every way out.
    std::unique_ptr<zucore::solver::ActorSkeletonInfo> owned(info);
    if (!info)
        return;
    m_headers.clear();
    VEXO_PLUGIN_MESSAGE msg;
    advbvh::buildHeaderMessage(*info, msg);
    send(frameOf(msg));
}

void YTAdvBvhSocketPipe::answer(const Asker& asker, const QByteArray& bytes)
{
    // A UDP asker is known by its address, which TCP askers leave null. A TCP client may have gone
    // since it asked, hence the checks of both the pointer and the client list.
    if (!asker.address.isNull()) {
        if (udpSocket())
            udpSocket()->writeDatagram(bytes, asker.address, asker.port);
        return;
    }
    QTcpSocket* c = asker.client.data();
    if (c && clients().contains(c))
        writeToClient(c, bytes);
}

void YTAdvBvhSocketPipe::deliverHeader(quint64 token, const zucore::solver::ActorSkeletonInfo* info)
{
    const auto trip = m_trips.find(token);
    if (trip == m_trips.end())
        return;
    // Copied out first, because erase() invalidates the iterator.
    const qint64 key = trip->key;
    m_trips.erase(trip);
    QByteArray bytes;
    if (info) {
        VEXO_PLUGIN_MESSAGE msg;
        advbvh::buildHeaderMessage(*info, msg);
        bytes = frameOf(msg);
    }
    // A missing skeleton is cached too, as an empty frame: the same question within the reuse time
    // then starts no new trip and gets no answer.
    if (m_headerReuseMs > 0)
        m_headers.insert(key, Cached{bytes, m_clock.elapsed()});
    // The waiting list is taken out of the map before anything is sent, since a send can drop a
    // client and onTcpClientDisconnected() edits that map.
    const QVector<Asker> askers = m_headerAskers.take(key);
    if (bytes.isEmpty())
        return;
    for (const Asker& a : askers)
        answer(a, bytes);
}

void YTAdvBvhSocketPipe::zeroOutDone(quint64 token)
{
    m_trips.remove(token);
}

bool YTAdvBvhSocketPipe::tripUnderWay(broadcast::ActorRequest::Kind kind, qint64 key) const
{
    for (const Trip& t : m_trips)
        if (t.kind == kind && t.key == key)
            return true;
    return false;
}

bool YTAdvBvhSocketPipe::startTrip(broadcast::ActorRequest::Kind kind, qint64 key, bool hasTag, unsigned int tag)
{
    // Also bounds m_trips, which tripUnderWay() searches from end to end. On false nothing has
    // been recorded.
    if (!m_sink || m_trips.size() >= kMaxTrips)
        return false;
    broadcast::ActorRequest r;
    r.kind = kind;
    r.hasTag = hasTag;
    r.tag = tag;
    r.token = m_nextToken++;
    // Recorded before m_sink runs, so the token is already known when its result comes back.
    m_trips.insert(r.token, Trip{kind, key});
    m_sink(r);
    return true;
}

void YTAdvBvhSocketPipe::onNewTcpClient(QTcpSocket* client)
{
    // Unread bytes stop here: past them the peer's sends wait in TCP.
    client->setReadBufferSize(kClientReadBuffer);
    Peer peer;
    m_peers.insert(client, peer);
    // A new client gets the actor list without asking, and its answer budget is not touched.
    writeToClient(client, actorListFrame());
}

void YTAdvBvhSocketPipe::onTcpClientDisconnected(QTcpSocket* client)
{
    m_peers.remove(client);
    for (auto it = m_headerAskers.begin(); it != m_headerAskers.end(); ++it) {
        QVector<Asker>& list = it.value();
        // Backwards, so that removeAt() does not shift entries still to be looked at. The trip
        // itself goes on and can still fill the cache.
        for (int i = list.size() - 1; i >= 0; --i)
            if (list[i].client == client)
                list.removeAt(i);
    }
}

void YTAdvBvhSocketPipe::onTcpClientReadyRead(QTcpSocket* client)
{
    // The share is checked before a turn and not within it, so one turn may run past it.
    if (m_passWorkNs >= kPassWorkNs)
        moreLater(client);  // this pass has done its share of requests
    else
        takeTurn(client);
}

void YTAdvBvhSocketPipe::takeTurn(QTcpSocket* client)
{
    QElapsedTimer t;
    t.start();
    readTurn(client);
    m_passWorkNs += t.nsecsElapsed();
    // The pass's share starts again in the next pass.
    if (!m_turnTimer.isActive())
        m_turnTimer.start();
}

void YTAdvBvhSocketPipe::readTurn(QTcpSocket* client)
{
    auto it = m_peers.find(client);
    if (it == m_peers.end())
        return;
    // With the budget used up the bytes stay unread in the socket, which slows the peer down
    // rather than losing its requests.
    if (spent(it->budget)) {
        hold(client, it->budget);
        return;
    }
    std::vector<advbvh::Request> requests;
    const QByteArray bytes = client->read(kTurnBytes);
    const advbvh::RequestReader::Result r = it->reader.feed(bytes.constData(), bytes.size(), requests);
    m_taken += requests.size();
    Asker asker;
    asker.client = client;
    for (const advbvh::Request& req : requests) {
        if (!clients().contains(client))
            return;   // dropped while answering
        if (req.parsed) {
            // Looked up again for each request: answering the one before may have removed this
            // client and changed the map.
            auto peer = m_peers.find(client);
            if (peer == m_peers.end())
                return;
            handle(req.message, asker, peer->budget);
        }
    }
    if (!clients().contains(client))
        return;
    // Acted on after the loop, so requests that came whole before the bad bytes are still handled.
    if (r == advbvh::RequestReader::Broken) {
        ++m_broken;
        noteEvent(BrokenStream,
            broadcast::peerName(client->peerAddress()) + QLatin1Char(':') + QString::number(client->peerPort()));
        dropClient(client);
        return;
    }
    // readyRead comes with new data, not for bytes already waiting, so the rest needs a turn of
    // its own.
    if (client->bytesAvailable() > 0)
        moreLater(client);
}

void YTAdvBvhSocketPipe::hold(QTcpSocket* client, const Window& budget)
{
    for (const QPointer<QTcpSocket>& c : qAsConst(m_held))
        if (c == client)
            return;
    m_held.append(client);
    // What is left of the client's second: a window begun at 5000 ms and seen at 5300 leaves 700.
    // The one timer serves all held clients, so it is restarted when this end comes sooner.
    const qint64 left = 1000 - (m_clock.elapsed() - budget.start);
    if (!m_holdTimer.isActive() || m_holdTimer.remainingTime() > left)
        m_holdTimer.start(int(qBound<qint64>(1, left, 1000)));
}

void YTAdvBvhSocketPipe::releaseHeld()
{
    const QList<QPointer<QTcpSocket>> held = m_held;
    m_held.clear();
    for (const QPointer<QTcpSocket>& c : held)
        if (c && clients().contains(c.data()))
            moreLater(c.data());  // its turn holds it again if its second has not ended
}

void YTAdvBvhSocketPipe::moreLater(QTcpSocket* client)
{
    // One entry per client, so nobody gets two turns in a round.
    for (const QPointer<QTcpSocket>& c : m_moreToRead)
        if (c == client)
            return;
    m_moreToRead.append(client);
    // A timer, not a posted call: the next round of turns comes once the loop has been
    // through its sockets (frames written out, new bytes read) and what was posted.
    if (!m_turnTimer.isActive())
        m_turnTimer.start();
}

void YTAdvBvhSocketPipe::nextTurns()
{
    m_passWorkNs = 0;
    // Worked from a copy, because takeTurn() may put the same client back into m_moreToRead.
    const QList<QPointer<QTcpSocket>> due = m_moreToRead;
    m_moreToRead.clear();
    int i = 0;
    for (; i < due.size() && m_passWorkNs < kPassWorkNs; ++i) {
        QTcpSocket* c = due[i].data();
        if (c && clients().contains(c))
            takeTurn(c);
    }
    // The clients left keep their places ahead of those that just had a turn.
    QList<QPointer<QTcpSocket>> order = due.mid(i);
    // With A, B and C due and the share used up by A, which has more to read, the new order is B,
    // C, A.
    for (const QPointer<QTcpSocket>& c : qAsConst(m_moreToRead))
        if (!order.contains(c))
            order.append(c);
    m_moreToRead = order;
    if (!m_moreToRead.isEmpty() && !m_turnTimer.isActive())
        m_turnTimer.start();
}

void YTAdvBvhSocketPipe::onUdpReadyRead(QUdpSocket* socket)
{
    YTUdpSocketStream stream(socket);
    // No datagram was waiting, so there is no sender to answer.
    if (stream.peerAddress().isNull())
        return;
    advbvh::Request req;
    if (!advbvh::RequestReader::parseDatagram(stream.datagram(), req)) {
        // Unlike a TCP stream, a bad datagram spoils nothing that follows; it is counted and
        // dropped.
        ++m_broken;
        return;
    }
    if (!req.parsed)
        return;
    Asker asker;
    asker.address = stream.peerAddress();
    asker.port = stream.peerPort();
    handle(req.message, asker, udpBudget(stream.peerAddress()));
}

YTAdvBvhSocketPipe::Window& YTAdvBvhSocketPipe::udpBudget(const QHostAddress& address)
{
    const qint64 now = m_clock.elapsed();
    // Windows whose second is over would be restarted by spend() anyway, so removing them loses
    // nothing. The sweep waits for more than 4096 entries to keep the usual call cheap.
    if (m_udpWindows.size() > 4096) {
        for (auto it = m_udpWindows.begin(); it != m_udpWindows.end();) {
            if (now - it->start >= 1000)
                it = m_udpWindows.erase(it);
            else
                ++it;
        }
    }
    // Keyed by address without the port, so a sender cannot gain answers by changing ports. A new
    // address starts with an empty window.
    return m_udpWindows[address.toString()];
}

bool YTAdvBvhSocketPipe::spent(const Window& w) const
{
    return w.count >= kAnswersPerSecond && m_clock.elapsed() - w.start < 1000;
}

bool YTAdvBvhSocketPipe::spend(Window& w)
{
    const qint64 now = m_clock.elapsed();
    // The second starts with the first answer and refusals do not extend it: if it began at 2000
    // ms and the limit is reached at 2400, answers resume at 3000.
    if (w.count == 0 || now - w.start >= 1000) {
        w.start = now;
        w.count = 0;
    }
    if (w.count >= kAnswersPerSecond) {
        ++m_limited;
        return false;
    }
    ++w.count;
    return true;
}

void YTAdvBvhSocketPipe::handle(const VEXO_PLUGIN_MESSAGE& msg, const Asker& asker, Window& budget)
{
    if (msg.message() != VEXO_PLUGIN_MESSAGE::COMMAND)
        return;
    const COMMAND& cmd = msg.command();   // the default command (type 1) when absent
    // The oneof case tells "no tag" from a tag of 0; without a tag the question is about the
    // current actor.
    const bool hasTag = cmd.Content_case() == COMMAND::kActorTag;
    const unsigned int tag = hasTag ? cmd.actortag() : 0;
    const qint64 key = keyOf(hasTag, tag);
    switch (cmd.cmdtype()) {
    case COMMAND::Command_Query_BVH_Header: {
        if (!m_sink)
            return;
        if (hasTag && !m_actors.contains(tag)) {
            noteEvent(UnknownActor, QString::number(tag));
            return;  // no such actor: nothing is answered
        }
        QVector<Asker>& waiting = m_headerAskers[key];
        // Checked before spend(), so repeating a question that is still open costs no budget.
        for (const Asker& a : waiting) {
            if (a.sameAs(asker)) {
                ++m_merged;  // the answer under way serves this question too
                return;
            }
        }
        if (!spend(budget))
            return;
        const auto cached = m_headers.constFind(key);
        if (cached != m_headers.constEnd() && m_clock.elapsed() - cached->at < m_headerReuseMs) {
            if (!cached->frame.isEmpty())
                answer(asker, cached->frame);
            return;
        }
        // If three clients ask for the header of actor 7, the first starts the trip and the others
        // join its list; deliverHeader() answers the three together.
        if (!tripUnderWay(broadcast::ActorRequest::Header, key) &&
            !startTrip(broadcast::ActorRequest::Header, key, hasTag, tag)) {
            ++m_limited;
            return;
        }
        waiting.append(asker);
        return;
    }
    case COMMAND::Command_Query_ActorList: {
        // Answered from m_actors alone, so it works without a sink.
        if (spend(budget))
            answer(asker, actorListFrame());
        return;
    }
    case COMMAND::Command_ZeroOutActor: {
        const QHostAddress peer = asker.client ? asker.client->peerAddress() : asker.address;
        if (!broadcast::mayZeroOut(peer, m_allowRemote)) {
            ++m_refused;
            const QString text = broadcast::peerName(peer);
            broadcast::noteRefusedRemote(text);
            // The debug line appears once per peer, and the set stops growing at 4096 names; the
            // refusal itself is counted each time.
            if (!m_refusedPeers.contains(text) && m_refusedPeers.size() < 4096) {
                m_refusedPeers.insert(text);
                qDebug("broadcast: zero-out from %s refused (remote control is off)", qPrintable(text));
            }
            return;
        }
        if (!m_sink || (hasTag && !m_actors.contains(tag)))
            return;
        if (tripUnderWay(broadcast::ActorRequest::ZeroOut, key)) {
            ++m_merged;  // that actor is being zeroed out already
            return;
        }
        // spend() counts its own refusal in m_limited, so the line below adds just the trips that
        // could not start.
        if (spend(budget) && !startTrip(broadcast::ActorRequest::ZeroOut, key, hasTag, tag))
            ++m_limited;
        return;
    }
    default:
        return;
    }
}
