/*
 * Sends commands over a link, waits for the replies that carry the command's sequence number, and
 * hands other traffic to delegates. Bytes go from the link through one read buffer into the codec,
 * whose message queue is shared by the dispatch path and the waits. A wait looks at the oldest
 * message first and routes or drops what it does not want, so motion keeps reaching its delegate
 * during an exchange. The exchanges chain these waits and resend the same frame on a time-out or
 * refusal. Each wait also watches the stop and cancel checks.
 */
#include "zucore/comm/protocol.h"

#include <algorithm>
#include <cstring>

#include "zucore/comm/firmwarekey.h"

namespace zucore::comm::internal {

namespace {
constexpr size_t kReadGranule = 8192;
constexpr size_t kReplyStep = 13;
constexpr size_t kMessageStep = 512;
constexpr uint32_t kMsgIdentity = 0x04150000;
constexpr uint32_t kMsgCompass = 0x04210000;
} // namespace

Protocol::IMotionDataDelegate::~IMotionDataDelegate() = default;
Protocol::IQueryResultDelegate::~IQueryResultDelegate() = default;
// An empty default body lets a delegate leave this callback out.
void Protocol::IQueryResultDelegate::onQueryResult(uint8_t, const uint8_t*, MsgCodec*) {}
Protocol::IProductionDelegate::~IProductionDelegate() = default;
void Protocol::IProductionDelegate::onSensorPosture(MsgCodec*, const HWCP_MOTIONRECORD&) {}
Protocol::IDelegate::~IDelegate() = default;
void Protocol::IDelegate::onHubErrorReport(uint32_t) {}

Protocol::Protocol(int family, IODevice* link, const std::string& familyWord, const Clock* clock)
    : link_(link), clock_(clock ? clock : &steadyClock())
{
    codec_.create(family == 0 ? MsgCodec::Legacy : MsgCodec::Kova);
    codec_.setGapCounting(0);
    const FirmwareKeyFill fill = firmwareKeyFill();
    codec_.setKeyFill(fill.data());
    // Without a link the name ends in the underscore.
    name_ = familyWord + "_" + (link_ ? link_->name() : std::string());
    buffer_.resize(kReadGranule);
}

Protocol::~Protocol() = default;

void Protocol::setExpectedRate(int rate)
{
    codec_.setExpectedRate(rate);
}

bool Protocol::switchFamily(bool kova)
{
    return codec_.switchFamily(kova ? MsgCodec::Kova : MsgCodec::Legacy);
}

void Protocol::receivedCounts(uint32_t out[255], int first, int count)
{
    std::fill(out, out + 255, 0u);
    // Ids start at 1, so the loop is clipped at both ends to stay inside out: first 0 with count 3
    // fills entries 0 and 1, for ids 1 and 2.
    for (int id = std::max(first, 1); id < first + count && id <= 255; ++id)
        out[id - 1] = codec_.receivedCount(id);
}

void Protocol::receptionRates(float out[255], int first, int count)
{
    std::fill(out, out + 255, 0.0f);
    for (int id = std::max(first, 1); id < first + count && id <= 255; ++id)
        out[id - 1] = codec_.receptionRate(id, true);
}

// ---- reading and dispatch ----

void Protocol::routeMotion()
{
    // With delivery off the frame is still popped; left in the queue, it would stay the oldest
    // message and block those behind it.
    if (!delivery_) {
        codec_.popMessage();
        return;
    }
    // Decoding sends motion to the production delegate as a record; otherwise dispatch() hands the
    // raw frame to the motion delegate. Only one of the two gets a given frame.
    if (decoding_) {
        if (production_) {
            HWCP_MOTIONRECORD rec{};
            if (codec_.decodeCurrent(kMsgMotionRecord, &rec, sizeof rec, true) == sizeof rec)
                production_->onSensorPosture(&codec_, rec);
        } else {
            codec_.popMessage();
        }
        return;
    }
    dispatch(kMsgMotion);
}

void Protocol::routeOther(uint32_t id)
{
    // Motion takes the detour so that the delivery and decoding settings apply; dispatch() itself
    // does not look at them.
    if (id == kMsgMotion)
        routeMotion();
    else
        dispatch(id);
}

// The id must be that of the oldest queued message. A case with a delegate consumes the message
// and returns 0; a case without one breaks out of the switch to the shared pop at the end, which
// returns 1. Ids without a case are dropped and return 0.
int Protocol::dispatch(uint32_t id)
{
    switch (id) {
    case kMsgIdentity:
        if (queryResult_) {
            uint8_t rec[10] = {};
            // The first byte is the source, the other nine go on as rest9.
            if (codec_.decodeCurrent(id, rec, sizeof rec, true) == sizeof rec)
                queryResult_->onQueryResult(rec[0], rec + 1, &codec_);
            return 0;
        }
        break;
    case kMsgCompass:
        if (production_) {
            uint8_t rec[7] = {};
            if (codec_.decodeCurrent(id, rec, sizeof rec, true) == sizeof rec) {
                uint16_t v[3];
                // The three 16-bit values start at odd offset 1, so they are copied out rather
                // than read through a cast pointer; they are taken in the host's byte order.
                std::memcpy(v, rec + 1, sizeof v);
                production_->onCompassSample(&codec_, rec[0], v[0], v[1], v[2]);
            }
            return 0;
        }
        break;
    case kMsgEvent:
        if (delegate_) {
            HWCP_REPLY rec{};
            // Only notices with 0x31 in byte 3 are reported. Bytes 4 and 5 holding 0x02 and 0x05
            // give the code 0x310205.
            if (codec_.decodeCurrent(id, &rec, sizeof rec, true) == sizeof rec && rec.bytes[3] == 0x31)
                delegate_->onHubErrorReport((0x31u << 16) | (uint32_t(rec.bytes[4]) << 8) | rec.bytes[5]);
            return 0;
        }
        break;
    case kMsgMotion:
        if (motion_) {
            const uint8_t* frame = nullptr;
            size_t len = 0;
            if (codec_.currentFrame(&frame, &len))
                motion_->onMotionData(&codec_, frame, len);
            // Popped after the callback, because the frame pointer refers to the message still in
            // the codec.
            codec_.popMessage();
            return 0;
        }
        break;
    case kMsgMotionRecord:
        if (production_) {
            HWCP_MOTIONRECORD rec{};
            if (codec_.decodeCurrent(kMsgMotionRecord, &rec, sizeof rec, true) == sizeof rec)
                production_->onSensorPosture(&codec_, rec);
            return 0;
        }
        break;
    default:
        codec_.popMessage();
        return 0;
    }
    codec_.popMessage();
    return 1;
}

void Protocol::readAndDispatch()
{
    if (!link_)
        return;
    for (;;) {
        const int64_t avail = link_->bytesAvailable();
        if (avail <= 0)
            break;
        // Grows by one 8192-byte step per pass, even when more is waiting: with 100000 bytes
        // available, 8192 becomes 16384, and the next passes read the rest.
        if (size_t(avail) > buffer_.size())
            buffer_.resize((buffer_.size() / kReadGranule + 1) * kReadGranule);
        const int64_t n = link_->read(buffer_.data(), int64_t(buffer_.size()));
        if (n <= 0)
            break;
        if (!codec_.feed(buffer_.data(), size_t(n)))
            continue;
        uint32_t id = 0;
        // Ends only when the queue is empty, so each route has to consume the message it is given.
        while (codec_.currentMessageId(&id))
            routeOther(id);
    }
}

// ---- frames ----

bool Protocol::writeFrame(const uint8_t* frame, size_t len)
{
    if (!frame || !link_ || !link_->write(frame, int64_t(len)))
        return false;
    // Counted only once the link has accepted the frame.
    ++framesWritten_;
    return true;
}

const uint8_t* Protocol::sendFrame(uint32_t word, const void* payload, size_t len, uint32_t value)
{
    size_t flen = 0;
    const uint8_t* f = codec_.buildCommand(word, &flen, payload, len, value);
    return writeFrame(f, flen) ? f : nullptr;
}

const uint8_t* Protocol::resendLast()
{
    size_t flen = 0;
    // The codec's stored frame keeps its sequence number, so a late reply to the earlier write
    // still matches the wait after the resend.
    const uint8_t* f = codec_.lastCommand(&flen);
    return writeFrame(f, flen) ? f : nullptr;
}

bool Protocol::dropCurrent()
{
    return codec_.popMessage();
}

size_t Protocol::decodeCurrent(uint32_t id, void* out, size_t size)
{
    return codec_.decodeCurrent(id, out, size, false);
}

bool Protocol::decodePop(uint32_t id, std::vector<uint8_t>& out, bool wipe)
{
    // The first call, without an output buffer, only asks for the record's size; the message stays
    // queued for the second call, which pops it.
    const size_t need = codec_.decodeCurrent(id, nullptr, 0, false);
    if (need == 0) {
        codec_.popMessage(wipe);
        out.clear();
        return false;
    }
    out.assign(need, 0);
    const size_t got = wipe ? codec_.decodeCurrentWiped(id, out.data(), out.size())
                            : codec_.decodeCurrent(id, out.data(), out.size(), true);
    return got == need;
}

// ---- waits ----

bool Protocol::takeStep(Take kind, uint8_t seq, uint32_t* id, HWCP_REPLY* record)
{
    uint32_t cur = 0;
    while (codec_.currentMessageId(&cur)) {
        switch (kind) {
        case Take::Ack:
        case Take::Answer: {
            const uint32_t want = kind == Take::Ack ? kMsgAck : kMsgAnswer;
            if (cur != want)
                break;
            HWCP_REPLY r{};
            const bool ok = codec_.decodeCurrent(cur, &r, sizeof r, true) == sizeof r;
            if (ok && r.sequence == seq) {
                if (record)
                    *record = r;
                return true;
            }
            continue; // an earlier command's reply: dropped
        }
        case Take::Message:
        case Take::MessageAnySeq: {
            // An event notice ends a message wait too, so the caller must compare the id written
            // back with the one it asked for.
            if (cur != *id && cur != kMsgEvent)
                break;
            const uint8_t* f = nullptr;
            size_t len = 0;
            codec_.currentFrame(&f, &len);
            // Byte 2 of a frame is its sequence number; the length is checked before it is read.
            if (kind == Take::MessageAnySeq || (f && len > 2 && f[2] == seq)) {
                *id = cur;
                return true;
            }
            dispatch(cur);
            continue;
        }
        case Take::Reply: {
            const uint8_t* f = nullptr;
            size_t len = 0;
            codec_.currentFrame(&f, &len);
            if (cur == kMsgMotion || cur == kMsgEvent || (f && len > 2 && f[2] == seq)) {
                *id = cur;
                return true;
            }
            dispatch(cur);
            continue;
        }
        }
        routeOther(cur);
    }
    return false;
}

int Protocol::readFeed(size_t step, bool* readSomething)
{
    // The small step lets a wait look at the queue between reads, so later bytes can stay in the
    // link once the reply is found.
    const int64_t n = link_->read(buffer_.data(), int64_t(std::min(step, buffer_.size())));
    *readSomething = n > 0;
    if (n <= 0)
        return 0;
    return codec_.feed(buffer_.data(), size_t(n));
}

int64_t Protocol::stopLeftMs()
{
    // Asked afresh each time and never remembered, so the stop state below is untouched by a
    // cancel.
    if (cancelCheck_ && cancelCheck_())
        return 0;
    // The first sighting of the stop fixes one deadline for all later waits. Seen at 5000 ms, it
    // sets 6000; a call at 5400 returns 600, and one after 6000 returns a negative number.
    if (!stopSeen_) {
        if (!stopCheck_ || !stopCheck_())
            return INT64_MAX;
        stopSeen_ = true;
        stopDeadlineMs_ = clock_->nowMs() + kStopGraceMs;
    }
    return stopDeadlineMs_ - clock_->nowMs();
}

bool Protocol::stopGraceOver()
{
    return stopLeftMs() <= 0;
}

bool Protocol::waitLink(int msecs)
{
    const int64_t until = clock_->nowMs() + std::max(0, msecs);
    for (;;) {
        // The stop's grace can shorten the wait but not lengthen it, as INT64_MAX leaves the
        // caller's own limit in force.
        const int64_t left = std::min(until - clock_->nowMs(), stopLeftMs());
        if (left <= 0)
            return false;
        const int slice = int(std::min<int64_t>(left, kWaitSliceMs));
        const int64_t before = clock_->nowMs();
        if (link_->waitForReadyRead(slice))
            return true;
        // A false return well before the slice is over means the link gave up waiting: after 10 of
        // 50 ms the wait ends here, after the full 50 it goes round again. Without this a link
        // that returns at once would make the loop spin.
        if (link_->hasError() || clock_->nowMs() - before < slice / 2)
            return false;
    }
}

bool Protocol::pause(int msecs)
{
    const int64_t until = clock_->nowMs() + std::max(0, msecs);
    for (;;) {
        // The time is checked before the stop, so a pause that has run its full length returns
        // true even if a stop has just come.
        const int64_t left = until - clock_->nowMs();
        if (left <= 0)
            return true;
        if (stopping())
            return false;
        clock_->sleepMs(std::min<int64_t>(left, kWaitSliceMs));
    }
}

int Protocol::waitLoop(Take kind, uint8_t seq, uint32_t* id, HWCP_REPLY* record, int timeoutMs)
{
    // The wanted message may already be queued from an earlier read, so the queue comes before the
    // link, even when there is no link.
    if (takeStep(kind, seq, id, record))
        return 0;
    if (!link_)
        return -1;
    const bool messageWait = kind == Take::Message || kind == Take::MessageAnySeq;
    const size_t step = messageWait ? kMessageStep : kReplyStep;
    const int64_t start = clock_->nowMs();
    auto elapsed = [&] { return clock_->nowMs() - start; };
    for (;;) {
        if (link_->bytesAvailable() <= 0) {
            // Counts from the start of the whole wait, so unrelated traffic does not extend the
            // time-out.
            const int64_t remaining = std::max<int64_t>(0, timeoutMs - elapsed());
            if (!waitLink(int(remaining)))
                return link_->hasError() ? -1 : 1;
        }
        do {
            bool readSomething = false;
            if (readFeed(step, &readSomething) && takeStep(kind, seq, id, record))
                return 0;
            if (!readSomething)
                break;
        } while (link_->bytesAvailable() > 0 && elapsed() < timeoutMs && !stopGraceOver());
        // Reached when bytes came in but not the wanted message. A message wait reports -1 here,
        // which waited() turns into LinkFailed, ending the exchange; the other kinds report 1 and
        // are retried.
        if (elapsed() >= timeoutMs || stopGraceOver())
            return messageWait ? -1 : 1;
    }
}

int Protocol::waitForAck(const uint8_t* command, HWCP_REPLY* record, int timeoutMs)
{
    // The command needs at least three bytes, as byte 2 is the sequence number to match. No id is
    // passed, since this kind of wait does not touch it.
    return waitLoop(Take::Ack, command[2], nullptr, record, timeoutMs);
}

int Protocol::waitForAnswer(const uint8_t* command, HWCP_REPLY* record, int timeoutMs)
{
    return waitLoop(Take::Answer, command[2], nullptr, record, timeoutMs);
}

int Protocol::waitForMessage(const uint8_t* command, uint32_t* id, int timeoutMs)
{
    return waitLoop(Take::Message, command[2], id, nullptr, timeoutMs);
}

int Protocol::waitForReply(const uint8_t* command, uint32_t* id, int timeoutMs)
{
    return waitLoop(Take::Reply, command[2], id, nullptr, timeoutMs);
}

// ---- exchanges ----

int Protocol::sendCommand(uint32_t word, const void* payload, size_t len, uint32_t value, const RetryPolicy& p)
{
    // Retries count the extra writes: 3 allows four writes in all, and a negative number still
    // allows one.
    return exchange(word, payload, len, value, 1 + std::max(0, p.retries), [&](const uint8_t* cmd, int& last) {
        HWCP_REPLY r{};
        if (const int s = ackStep(cmd, r, p.ackTimeoutMs, last); s != Proceed)
            return s;
        if (const int s = waited(waitForAnswer(cmd, &r, p.answerTimeoutMs), last); s != Proceed)
            return s;
        // The casts to int give the lambda's returns one type, which its deduced return type
        // requires.
        if (statusZero(r))
            return int(Success);
        // Remembered so that running out of attempts reports the refusal rather than a time-out.
        last = AnswerRefused;
        return Retry;
    });
}

int Protocol::sendCommandAwaitReady(uint32_t word, const void* payload, size_t len, uint32_t value,
                                    const RetryPolicy& p)
{
    return exchange(word, payload, len, value, 1 + std::max(0, p.retries), [&](const uint8_t* cmd, int& last) {
        HWCP_REPLY r{};
        if (const int s = ackStep(cmd, r, p.ackTimeoutMs, last); s != Proceed)
            return s;
        // This wait comes before the one for the answer, and an answer that arrives during it is
        // dropped by routeOther(). The 3000 ms are fixed, whatever the policy says.
        uint32_t id = 0x04070000;
        if (const int s = waited(waitForMessage(cmd, &id, 3000), last); s != Proceed)
            return s;
        codec_.popMessage();
        if (const int s = waited(waitForAnswer(cmd, &r, p.answerTimeoutMs), last); s != Proceed)
            return s;
        if (statusZero(r))
            return int(Success);
        last = AnswerRefused;
        return Retry;
    });
}

int Protocol::sendCommandAwaitData(uint32_t word, const void* payload, size_t len, uint32_t value,
                                   const RetryPolicy& p)
{
    return exchange(word, payload, len, value, 1 + std::max(0, p.retries), [&](const uint8_t* cmd, int& last) {
        HWCP_REPLY r{};
        // The acknowledgement and answer waits are fixed at 1000 and 3000 ms here; the policy
        // supplies only the retries and the data time-out.
        if (const int s = ackStep(cmd, r, 1000, last); s != Proceed)
            return s;
        if (const int s = waited(waitForAnswer(cmd, &r, 3000), last); s != Proceed)
            return s;
        if (statusZero(r))
            return int(Success);
        // An answer with 1 and 7 in these bytes is not treated as a refusal: the result follows in
        // a message of its own, which is popped without being decoded.
        if (r.bytes[3] == 1 && r.bytes[4] == 7) {
            uint32_t id = 0x04750000;
            if (const int s = waited(waitForMessage(cmd, &id, p.dataTimeoutMs), last); s != Proceed)
                return s;
            codec_.popMessage();
            return int(id == 0x04750000 ? Success : NoticeInstead);
        }
        last = AnswerRefused;
        return Retry;
    });
}

int Protocol::requestData(uint32_t word, uint32_t dataId, uint32_t value, const RetryPolicy& p)
{
    return exchange(word, nullptr, 0, value, 1 + std::max(0, p.retries), [&](const uint8_t* cmd, int& last) {
        HWCP_REPLY r{};
        if (const int s = ackStep(cmd, r, p.ackTimeoutMs, last); s != Proceed)
            return s;
        uint32_t id = dataId;
        if (const int s = waited(waitForMessage(cmd, &id, p.dataTimeoutMs), last); s != Proceed)
            return s;
        // The data message is left queued on success, so the caller has to decode and pop it. No
        // answer is awaited in this exchange.
        if (id == dataId)
            return int(Success);
        codec_.popMessage(); // the notice that came instead
        return int(NoticeInstead);
    });
}

} // namespace zucore::comm::internal
