#pragma once
// Tells hubs from other senders by their first datagrams, and keeps what a new hub sends
// until its link is connected. No socket: the dispatcher thread feeds it. Every table is
// bounded and every datagram it does not hand on is counted.
#include <QByteArray>
#include <cstdint>
#include <deque>
#include <map>
#include <set>

#include "zucore/comm/clock.h"
#include "zucore/comm/netaddress.h"

namespace zucore::comm::internal {

struct DiscoveryCounters {
    uint64_t received = 0;         // every datagram the socket read
    uint64_t own = 0;              // the socket's own datagrams
    uint64_t foreignPort = 0;      // from another port than the host port
    uint64_t notHub = 0;           // examined and not a hub
    uint64_t partialDropped = 0;   // partial bytes given up (cap, eviction, or superseded)
    uint64_t partialEvicted = 0;   // partial senders evicted (count of senders)
    uint64_t pendingDropped = 0;   // oldest pending datagrams dropped at the cap
    uint64_t pendingExpired = 0;   // datagrams of pending entries whose link never came
    uint64_t deviceLimit = 0;      // from new hubs beyond the device cap
    uint64_t unrouted = 0;         // for a linked hub whose link was gone
};

enum class AnswerRecord { Incomplete, Hub, NotHub };

// What made a sender a hub.
enum class RecognisedBy { MotionFrame, FrameToHost, AnswerRecord };

// Looks for "OK", 4 bytes, 2 bytes, "HVK", CR, LF; the search stops at a zero byte.
AnswerRecord isHubAnswerRecord(const uint8_t* bytes, size_t count);

class HubRecognizer {
public:
    static constexpr int64_t kPendingCapBytes = 256 * 1024;
    static constexpr int64_t kPendingLifeMs = 10000;
    static constexpr int64_t kPartialCapBytes = 4096;
    static constexpr size_t kPartialSendersCap = 256;
    static constexpr size_t kDevicesCap = 64;

    enum class Outcome { Dropped, Pending, NewHub };

    explicit HubRecognizer(const Clock* clock = nullptr);

    // A datagram from a sender without a link. linkedCount: hubs already linked.
    // NewHub: the caller has the device made (the datagram is already pending).
    Outcome handleUnlinkedPeer(const char* data, int size, const NetAddress& sender, size_t linkedCount);
    // The sender is a hub by this datagram (and its partial bytes).
    bool isHubDatagram(const char* data, int size, const NetAddress& sender);

    bool hasPending(const NetAddress& sender) const;
    // How the sender was last recognised (false when it never was, or was removed since).
    bool recognisedBy(const NetAddress& sender, RecognisedBy& how) const;
    // Removes the pending entry and joins its datagrams; false when there was none.
    bool takePending(const NetAddress& sender, QByteArray& joined, uint64_t* datagrams = nullptr);
    void remove(const NetAddress& sender);
    // Drops pending entries older than their life.
    void expire();

    size_t pendingCount() const { return pending_.size(); }
    size_t partialCount() const { return partial_.size(); }
    int64_t pendingBytes(const NetAddress& sender) const;
    int64_t partialBytes(const NetAddress& sender) const;
    uint64_t partialDatagrams(const NetAddress& sender) const;
    int64_t maxPendingBytes() const;
    int64_t maxPartialBytes() const;
    DiscoveryCounters& counters() { return counters_; }
    const DiscoveryCounters& counters() const { return counters_; }

private:
    struct Pending {
        std::deque<QByteArray> datagrams;
        int64_t bytes = 0;
        int64_t createdMs = 0;
    };
    struct Partial {
        QByteArray bytes;
        uint64_t datagrams = 0;
        uint64_t order = 0;
    };
    void appendPending(Pending& p, const char* data, int size);
    void note(const NetAddress& sender, const char* what);

    const Clock* clock_;
    std::map<uint64_t, Pending> pending_;
    std::map<uint64_t, Partial> partial_;
    uint64_t partialOrder_ = 0;
    DiscoveryCounters counters_;
    std::set<uint64_t> noted_;
    std::map<uint64_t, RecognisedBy> how_; // entries of pending and linked hubs only
    RecognisedBy lastHow_ = RecognisedBy::AnswerRecord;
};

} // namespace zucore::comm::internal
