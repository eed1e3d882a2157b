/*
 * Decides from the first datagrams of an unlinked sender whether it is a hub, and queues a
 * recognised hub's datagrams until they are collected. handleUnlinkedPeer() is the way in: it
 * discards aged queues, appends for a sender already pending, and otherwise runs the test, whose
 * undecided bytes wait in partial_. A hub gets an entry in pending_, which takePending() hands
 * over and removes. Both tables are keyed by the packed address and capped, with losses counted in
 * counters_. Nothing here locks, so calls must not overlap.
 */
#include "zucore/comm/hubrecognizer.h"

#include <QDebug>
#include <algorithm>

#include "zucore/comm/internal/factory.h"

namespace zucore::comm::internal {

// Looks for a 13-byte record: "OK", six bytes of any value, then "HVK" and a line end. The scan
// gives up at the first zero byte, and an "OK" with the wrong ending does not stop it.
AnswerRecord isHubAnswerRecord(const uint8_t* b, size_t n)
{
    if (n < 13)
        return AnswerRecord::Incomplete;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (b[i] == 0)
            break;
        if (b[i] != 'O' || b[i + 1] != 'K')
            continue;
        // The start fits but the end has not arrived: with 20 bytes and "OK" at index 10 only 10
        // remain, so the caller should wait for more.
        if (n - i < 13)
            return AnswerRecord::Incomplete;
        if (b[i + 8] == 'H' && b[i + 9] == 'V' && b[i + 10] == 'K' && b[i + 11] == '\r' && b[i + 12] == '\n')
            return AnswerRecord::Hub;
    }
    return AnswerRecord::NotHub;
}

HubRecognizer::HubRecognizer(const Clock* clock) : clock_(clock ? clock : &steadyClock()) {}

// Only the first message about a sender is printed, even if a later one differs. Once 4096 senders
// are held, new ones go unmentioned.
void HubRecognizer::note(const NetAddress& sender, const char* what)
{
    // One line per sender, and a bounded memory of who was named.
    if (noted_.size() >= 4096 || !noted_.insert(sender.toPacked()).second)
        return;
    qDebug().noquote() << "Hub discovery:" << QString::fromStdString(sender.toString()) << what;
}

bool HubRecognizer::isHubDatagram(const char* data, int size, const NetAddress& sender)
{
    const uint64_t key = sender.toPacked();
    auto it = partial_.find(key);
    QByteArray examined;
    uint64_t heldBefore = 0;
    if (it != partial_.end()) {
        heldBefore = it->second.datagrams;
        it->second.bytes.append(data, size);
        examined = it->second.bytes;
    } else {
        // Borrows the caller's buffer without copying, which is enough for the test; bytes that
        // must outlast the call are copied further down.
        examined = QByteArray::fromRawData(data, size);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(examined.constData());
    const size_t count = size_t(examined.size());

    auto finish = [&](bool hub) {
        // Each verdict ends the sender's partial entry. The current datagram is not counted as
        // dropped here, because for a hub the caller queues it.
        if (it != partial_.end()) {
            // Earlier datagrams only served the test; they never reach the device.
            counters_.partialDropped += heldBefore;
            partial_.erase(it);
        }
        if (!hub) {
            ++counters_.notHub;
            note(sender, "is not a hub; its datagrams are dropped");
        }
        return hub;
    };

    if (auto parser = createParser(1)) {
        parser->feed(bytes, count);
        uint32_t id = 0;
        const uint8_t* frame = nullptr;
        size_t len = 0;
        // A length above 4 is needed to read frame[4]. A complete frame settles the matter either
        // way, so the text record is tried only when no such frame was found.
        if (parser->current(&id, &frame, &len) && len > 4) {
            lastHow_ = frame[1] == 9 ? RecognisedBy::MotionFrame : RecognisedBy::FrameToHost;
            return finish(frame[1] == 9 || frame[4] == 0xA0);
        }
    }
    const AnswerRecord record = isHubAnswerRecord(bytes, count);
    if (record != AnswerRecord::Incomplete) {
        lastHow_ = RecognisedBy::AnswerRecord;
        return finish(record == AnswerRecord::Hub);
    }

    // Too few bytes to tell: keep them, within the caps.
    if (it == partial_.end()) {
        // Runs only for a sender without an entry, so the erase cannot touch the one in use. The
        // lowest order number is the sender that was first held longest ago.
        if (partial_.size() >= kPartialSendersCap) {
            auto oldest = std::min_element(partial_.begin(), partial_.end(), [](const auto& a, const auto& b) {
                return a.second.order < b.second.order;
            });
            counters_.partialDropped += oldest->second.datagrams;
            ++counters_.partialEvicted;
            note(NetAddress(), "partial table full; the oldest sender was dropped");
            partial_.erase(oldest);
        }
        Partial p;
        p.bytes = QByteArray(data, size);
        p.datagrams = 1;
        p.order = ++partialOrder_;
        it = partial_.emplace(key, std::move(p)).first;
    } else {
        ++it->second.datagrams;
    }
    if (it->second.bytes.size() > kPartialCapBytes) {
        // Only the newest bytes can still start a record or a frame that ends later.
        it->second.bytes = it->second.bytes.right(int(kPartialCapBytes));
        // The bytes left over count as one datagram: of five held, four are booked as dropped now
        // and the last when the entry goes.
        counters_.partialDropped += it->second.datagrams - 1;
        it->second.datagrams = 1;
        note(sender, "sent too many partial bytes; the oldest were dropped");
    }
    return false;
}

// Keeps p.bytes equal to the sum of the queued sizes, and makes room by discarding from the front.
// A datagram above the cap on its own is counted and not queued.
void HubRecognizer::appendPending(Pending& p, const char* data, int size)
{
    while (!p.datagrams.empty() && p.bytes + size > kPendingCapBytes) {
        p.bytes -= p.datagrams.front().size();
        p.datagrams.pop_front();
        ++counters_.pendingDropped;
    }
    if (size > kPendingCapBytes) {
        ++counters_.pendingDropped;
        return;
    }
    p.datagrams.emplace_back(data, size);
    p.bytes += size;
}

HubRecognizer::Outcome HubRecognizer::handleUnlinkedPeer(const char* data, int size, const NetAddress& sender,
                                                         size_t linkedCount)
{
    // Comes first so that an aged queue neither receives this datagram nor takes up a place in the
    // device limit.
    expire();
    const uint64_t key = sender.toPacked();
    auto it = pending_.find(key);
    if (it != pending_.end()) {
        if (it->second.bytes + size > kPendingCapBytes)
            note(sender, "pending bytes at their cap; the oldest are dropped");
        appendPending(it->second, data, size);
        return Outcome::Pending;
    }
    // Dropped also covers an undecided sender, whose bytes are then held for the next test.
    if (!isHubDatagram(data, size, sender))
        return Outcome::Dropped;
    // Hubs still waiting count as devices, so they cannot exceed the limit once they are linked.
    if (linkedCount + pending_.size() >= kDevicesCap) {
        ++counters_.deviceLimit;
        note(sender, "is a hub beyond the device limit; dropped");
        return Outcome::Dropped;
    }
    how_[key] = lastHow_;
    Pending p;
    // The lifetime runs from this moment; later datagrams do not extend it.
    p.createdMs = clock_->nowMs();
    appendPending(p, data, size);
    pending_.emplace(key, std::move(p));
    return Outcome::NewHub;
}

bool HubRecognizer::hasPending(const NetAddress& sender) const
{
    return pending_.count(sender.toPacked()) != 0;
}

bool HubRecognizer::takePending(const NetAddress& sender, QByteArray& joined, uint64_t* datagrams)
{
    auto it = pending_.find(sender.toPacked());
    if (it == pending_.end())
        return false;
    // Joined in order of arrival. The how_ entry stays, so recognisedBy() still answers after the
    // hand-over.
    joined.clear();
    joined.reserve(int(it->second.bytes));
    for (const QByteArray& d : it->second.datagrams)
        joined.append(d);
    if (datagrams)
        *datagrams = it->second.datagrams.size();
    pending_.erase(it);
    return true;
}

bool HubRecognizer::recognisedBy(const NetAddress& sender, RecognisedBy& how) const
{
    auto it = how_.find(sender.toPacked());
    if (it == how_.end())
        return false;
    how = it->second;
    return true;
}

void HubRecognizer::remove(const NetAddress& sender)
{
    const uint64_t key = sender.toPacked();
    how_.erase(key);
    auto p = pending_.find(key);
    if (p != pending_.end()) {
        counters_.pendingExpired += p->second.datagrams.size();
        pending_.erase(p);
    }
    auto q = partial_.find(key);
    if (q != partial_.end()) {
        counters_.partialDropped += q->second.datagrams;
        partial_.erase(q);
    }
}

// Applies to pending_ only; partial_ has no time limit and is held down by its caps. The how_
// entry is erased first because its key is read from the entry about to go.
void HubRecognizer::expire()
{
    const int64_t now = clock_->nowMs();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (now - it->second.createdMs >= kPendingLifeMs) {
            counters_.pendingExpired += it->second.datagrams.size();
            how_.erase(it->first);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

int64_t HubRecognizer::pendingBytes(const NetAddress& sender) const
{
    auto it = pending_.find(sender.toPacked());
    return it == pending_.end() ? 0 : it->second.bytes;
}

int64_t HubRecognizer::partialBytes(const NetAddress& sender) const
{
    auto it = partial_.find(sender.toPacked());
    return it == partial_.end() ? 0 : it->second.bytes.size();
}

uint64_t HubRecognizer::partialDatagrams(const NetAddress& sender) const
{
    auto it = partial_.find(sender.toPacked());
    return it == partial_.end() ? 0 : it->second.datagrams;
}

int64_t HubRecognizer::maxPendingBytes() const
{
    int64_t m = 0;
    for (const auto& [k, p] : pending_)
        m = std::max(m, p.bytes);
    return m;
}

int64_t HubRecognizer::maxPartialBytes() const
{
    int64_t m = 0;
    for (const auto& [k, p] : partial_)
        m = std::max<int64_t>(m, p.bytes.size());
    return m;
}

} // namespace zucore::comm::internal
