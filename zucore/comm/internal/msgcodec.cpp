#include "zucore/comm/internal/msgcodec.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>

#include "zucore/comm/internal/factory.h"
#include "zucore/comm/internal/motionunpack.h"
#include "zucore/comm/internal/msgids.h"
#include "zucore/comm/internal/parsers.h"

namespace zucore::comm {

namespace msgcodec_detail {

constexpr int kSensorCount = 255;

// Frames received and lost since the start, counted by the owner thread alone with plain
// relaxed stores (a locked add per frame would wait for every store before it). Readers
// reset a count by moving its base up to it, under the readers' lock.
struct SensorCounter {
    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> lost{0};
    std::atomic<uint64_t> stampUs{0};  // last rate reading, monotonic microseconds; 0 = none
    uint32_t receivedBase = 0;  // under CodecState::readers
    uint32_t lostBase = 0;
};

// Monotonic microseconds, never 0 (0 marks "no reading yet").
inline uint64_t monotonicMicros()
{
    const auto t = std::chrono::steady_clock::now().time_since_epoch();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t).count();
    return us > 0 ? static_cast<uint64_t>(us) : 1;
}

} // namespace msgcodec_detail

struct CodecState {
    // Counts the motion frame f (at least 4 bytes) for its sensor.
    void count(const uint8_t* f) { count(f, gapCounting.load(std::memory_order_relaxed) != 0); }
    // The same with the gap counting setting read by the caller.
    void count(const uint8_t* f, bool gaps)
    {
        const int s = f[3];
        const int q = f[2];
        if (s == 0)
            return;
        auto& c = sensors[s - 1];
        c.received.store(c.received.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        int16_t& last = lastSeq[s - 1];
        if (gaps || c.stampUs.load(std::memory_order_relaxed) == 0) {
            if (last != -1) {
                // stored even when 0: a store costs less than a branch on the gap
                // q - last - 1 when q is past last, else 255 more: the same mod 256
                const int gap = (q - last - 1) & 0xFF;
                c.lost.store(
                    c.lost.load(std::memory_order_relaxed) + static_cast<uint32_t>(gap), std::memory_order_relaxed);
            }
        }
        last = static_cast<int16_t>(q);
    }

    std::atomic<int> gapCounting{1};
    std::atomic<int> expectedRate{-1};
    std::mutex readers;  // the counters' bases; never taken by the owner thread
    msgcodec_detail::SensorCounter sensors[msgcodec_detail::kSensorCount];
    int16_t lastSeq[msgcodec_detail::kSensorCount];
    std::unique_ptr<MsgParser> parser;
    std::unique_ptr<CmdGeneratorBase> generator;
    int family = -1;
    bool hasKeyFill = false;
    uint8_t keyFill[4] = {0, 0, 0, 0};

    CodecState()
    {
        for (auto& q : lastSeq)
            q = -1;
    }

    void applyOptions()
    {
        if (!hasKeyFill)
            return;
        if (auto* k = dynamic_cast<kova::MsgParser*>(parser.get()))
            k->setKeyFill(kova::KeyFill{keyFill[0], keyFill[1], keyFill[2], keyFill[3]});
    }
};

MsgCodec::MsgCodec() = default;
MsgCodec::~MsgCodec() = default;

CodecState* MsgCodec::state()
{
    if (!d_)
        d_.reset(new (std::nothrow) CodecState);
    return d_.get();
}

int MsgCodec::create(int family)
{
    if (d_ && d_->parser)
        return 0;
    const bool fresh = !d_;
    CodecState* s = state();
    if (!s)
        return 0;
    auto parser = createParser(family);
    auto generator = createGenerator(family);
    if (!parser || !generator) {
        if (fresh)
            d_.reset();
        return 0;
    }
    s->parser = std::move(parser);
    parser_ = s->parser.get();
    s->generator = std::move(generator);
    s->family = family;
    s->applyOptions();
    return 1;
}

bool MsgCodec::switchFamily(int family)
{
    if (!d_ || !d_->parser || !d_->generator)
        return create(family) != 0;
    auto parser = createParser(family);
    auto generator = createGenerator(family);
    if (!parser || !generator)
        return false;
    parser->takeStateFrom(*d_->parser);
    generator->adoptFrom(*d_->generator);
    d_->parser = std::move(parser);
    parser_ = d_->parser.get();
    d_->generator = std::move(generator);
    d_->family = family;
    d_->applyOptions();
    return true;
}

int MsgCodec::family() const
{
    return d_ ? d_->family : -1;
}

void MsgCodec::setGapCounting(int flag)
{
    if (CodecState* s = state())
        s->gapCounting.store(flag, std::memory_order_relaxed);
}

void MsgCodec::setExpectedRate(int perSecond)
{
    if (CodecState* s = state())
        s->expectedRate.store(perSecond, std::memory_order_relaxed);
}

void MsgCodec::setKeyFill(const uint8_t bytes[4])
{
    CodecState* s = state();
    if (!s || !bytes)
        return;
    std::memcpy(s->keyFill, bytes, sizeof s->keyFill);
    s->hasKeyFill = true;
    s->applyOptions();
}

int MsgCodec::feed(const void* bytes, size_t count)
{
    if (!d_ || !d_->parser)
        return 0;
    return d_->parser->feed(static_cast<const uint8_t*>(bytes), count) ? 1 : 0;
}

namespace msgcodec_detail {

// What feedMotion() hands the parser: the motion frames, counted and decoded a run at a
// time (the frames stay where they are until the feed returns), so that the scan's loop
// stays short.
struct RecordSink {
    static constexpr size_t kRun = 256;

    RecordSink(HWCP_MOTIONRECORD* o, size_t r, CodecState* c)
        : out(o)
        , room(r)
        , counts(c)
        , gaps(c && c->gapCounting.load(std::memory_order_relaxed) != 0)
    {}

    HWCP_MOTIONRECORD* out;
    size_t room;
    CodecState* counts;  // nullptr: nothing counted
    bool gaps;  // the gap counting setting, read once a feed
    size_t taken = 0;
    size_t pending = 0;
    size_t limit = room < kRun ? room : kRun;  // frames this run may take
    const uint8_t* frames[kRun];

    bool take(const uint8_t* frame)
    {
        if (pending == limit) {
            if (pending)
                flush();
            if (limit == 0)
                return false;
        }
        frames[pending++] = frame;
        return true;
    }

    void flush()
    {
        // One loop for both, so that the counting's scalar work runs beside the
        // unpacking's; the counters and the setting as locals, so that the counters'
        // stores do not make the loop read them again.
        const size_t n = pending;
        if (CodecState* c = counts) {
            const bool g = gaps;
            parsers_detail::writeMotionRecords(frames, n, out + taken, [c, g](const uint8_t* f) { c->count(f, g); });
        } else {
            parsers_detail::writeMotionRecords(frames, n, out + taken, [](const uint8_t*) {});
        }
        taken += n;
        pending = 0;
        limit = room - taken < kRun ? room - taken : kRun;
    }
};

struct FrameSink {
    const uint8_t** frames;
    size_t room;
    size_t taken = 0;

    bool take(const uint8_t* frame)
    {
        if (taken == room)
            return false;
        frames[taken++] = frame;
        return true;
    }
};

}  // namespace msgcodec_detail

size_t MsgCodec::feedMotion(
    const void* bytes, size_t count, HWCP_MOTIONRECORD* out, size_t room, bool countFrames, bool* queued)
{
    if (queued)
        *queued = false;
    if (!parser_)
        return 0;
    msgcodec_detail::RecordSink sink(out, out ? room : 0, countFrames ? d_.get() : nullptr);
    const bool q = parser_->feedDirect(static_cast<const uint8_t*>(bytes), count, sink);
    if (queued)
        *queued = q;
    if (sink.pending)
        sink.flush();
    return sink.taken;
}

size_t MsgCodec::feedMotionFrames(const void* bytes, size_t count, const uint8_t** frames, size_t room, bool* queued)
{
    if (queued)
        *queued = false;
    if (!parser_)
        return 0;
    msgcodec_detail::FrameSink sink{frames, frames ? room : 0};
    const bool q = parser_->feedDirect(static_cast<const uint8_t*>(bytes), count, sink);
    if (queued)
        *queued = q;
    return sink.taken;
}

bool MsgCodec::currentFrame(const uint8_t** frame, size_t* len) const
{
    return d_ && d_->parser && d_->parser->current(nullptr, frame, len);
}

size_t MsgCodec::decodeCurrent(uint32_t id, void* out, size_t size, bool pop)
{
    MsgParser* p = parser_;
    const uint8_t* frame = nullptr;
    size_t len = 0;
    if (!p || !p->current(nullptr, &frame, &len))
        return 0;
    // Every family decodes the motion record alike: the stream's bulk skips the call
    // through the family's decoder.
    const size_t n =
        id == kMsgMotionRecord ? decodeMotionRecord(frame, len, out, size) : p->decode(id, frame, len, out, size);
    if (pop)
        p->pop();
    return n;
}

bool MsgCodec::popMessage(bool wipe)
{
    return d_ && d_->parser && d_->parser->pop(wipe);
}

size_t MsgCodec::decodeCurrentWiped(uint32_t id, void* out, size_t size)
{
    if (!d_ || !d_->parser)
        return 0;
    const uint8_t* frame = nullptr;
    size_t len = 0;
    if (!d_->parser->current(nullptr, &frame, &len))
        return 0;
    const size_t n = d_->parser->decode(id, frame, len, out, size);
    d_->parser->pop(true);
    return n;
}

size_t MsgCodec::queuedCount() const
{
    return d_ && d_->parser ? d_->parser->queuedCount() : 0;
}

uint64_t MsgCodec::currentStreamOffset() const
{
    return d_ && d_->parser ? d_->parser->currentStreamOffset() : 0;
}

size_t MsgCodec::heldBytes() const
{
    return d_ && d_->parser ? d_->parser->heldBytes() : 0;
}

uint64_t MsgCodec::noiseBytes() const
{
    return d_ && d_->parser ? d_->parser->noiseBytes() : 0;
}

uint64_t MsgCodec::badFrames() const
{
    return d_ && d_->parser ? d_->parser->badFrames() : 0;
}

const uint8_t* MsgCodec::buildCommand(uint32_t word, size_t* lenOut, const void* payload,
                                      size_t payloadLen, uint32_t value)
{
    if (lenOut)
        *lenOut = 0;
    if (!d_ || !d_->generator)
        return nullptr;
    return d_->generator->build(word, payload, payloadLen, value, lenOut);
}

const uint8_t* MsgCodec::lastCommand(size_t* lenOut) const
{
    if (lenOut)
        *lenOut = 0;
    if (!d_ || !d_->generator)
        return nullptr;
    return d_->generator->last(lenOut);
}

void MsgCodec::countMotionFrame()
{
    uint32_t id = 0;
    const uint8_t* f = nullptr;
    size_t len = 0;
    if (inHand_ && d_) {
        d_->count(inHand_);
        return;
    }
    // parser_ is set only while d_ holds it
    if (!parser_ || !parser_->current(&id, &f, &len) || id != kMsgMotion || len < 4)
        return;
    d_->count(f);
}

void MsgCodec::countMotionFrame(const uint8_t* frame, size_t len)
{
    if (d_ && frame && len >= 4 && frame[1] == 9)
        d_->count(frame);
}

uint32_t MsgCodec::receivedCount(int sensorId) const
{
    if (!d_ || sensorId < 1 || sensorId > msgcodec_detail::kSensorCount)
        return 0;
    const auto& c = d_->sensors[sensorId - 1];
    std::lock_guard<std::mutex> lock(d_->readers);
    return c.received.load(std::memory_order_relaxed) - c.receivedBase;
}

uint32_t MsgCodec::lostCount(int sensorId) const
{
    if (!d_ || sensorId < 1 || sensorId > msgcodec_detail::kSensorCount)
        return 0;
    const auto& c = d_->sensors[sensorId - 1];
    std::lock_guard<std::mutex> lock(d_->readers);
    return c.lost.load(std::memory_order_relaxed) - c.lostBase;
}

float MsgCodec::receptionRate(int sensorId, bool reset)
{
    if (!d_ || sensorId < 1 || sensorId > msgcodec_detail::kSensorCount)
        return 0.0f;
    auto& c = d_->sensors[sensorId - 1];
    const uint64_t now = msgcodec_detail::monotonicMicros();
    const uint64_t stamp = c.stampUs.load(std::memory_order_relaxed);
    const int expected = d_->expectedRate.load(std::memory_order_relaxed);
    uint32_t received, lost;
    {
        std::lock_guard<std::mutex> lock(d_->readers);
        const uint32_t receivedNow = c.received.load(std::memory_order_relaxed);
        const uint32_t lostNow = c.lost.load(std::memory_order_relaxed);
        received = receivedNow - c.receivedBase;
        lost = lostNow - c.lostBase;
        if (reset) {
            c.receivedBase = receivedNow;
            c.lostBase = lostNow;
        }
    }
    double rate = 0.0;
    if (expected > 0 && stamp != 0) {
        // Monotonic, so the interval is never negative; a zero interval reads as 0.
        const double seconds = now > stamp ? static_cast<double>(now - stamp) / 1e6 : 0.0;
        if (seconds > 0.0)
            rate = received / (seconds * expected);
    } else if (received != 0 || lost != 0) {
        rate = static_cast<double>(received) / (static_cast<double>(received) + lost);
    }
    c.stampUs.store(now, std::memory_order_relaxed);
    return static_cast<float>(rate);
}

void MsgCodec::resetStatistics()
{
    if (!d_)
        return;
    std::lock_guard<std::mutex> lock(d_->readers);
    for (auto& c : d_->sensors) {
        c.receivedBase = c.received.load(std::memory_order_relaxed);
        c.lostBase = c.lost.load(std::memory_order_relaxed);
        c.stampUs.store(0, std::memory_order_relaxed);
    }
}

} // namespace zucore::comm
