#pragma once
// Request/answer exchanges with a device over one link, and dispatch of what the device
// sends on its own. Runs on the thread that owns the link; every wait blocks it.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "zucore/comm/clock.h"
#include "zucore/comm/iodevice.h"
#include "zucore/comm/msgcodec.h"
#include "zucore/comm/internal/records.h"

namespace zucore::comm::internal {

// Extra attempts after the first, then the three waits in milliseconds.
struct RetryPolicy {
    int32_t retries = 3;
    int32_t ackTimeoutMs = 500;
    int32_t answerTimeoutMs = 500;
    int32_t dataTimeoutMs = 500;
};

class Protocol {
public:
    using RetryPolicy = internal::RetryPolicy;

    // Exchange results.
    enum Result {
        Success = 0,
        AckRefused = 1,
        AnswerRefused = 2,
        TimedOut = 3,
        LinkFailed = 4,  // frame not built or written, link failure, or a message wait ran out
        NoticeInstead = 5,  // an event notice came instead of the data, or an empty list
        Specific = 6,
        Cancelled = 7,  // the caller's cancel ended the exchange (see CancelScope)
    };

    class IMotionDataDelegate {
    public:
        virtual ~IMotionDataDelegate();
        // A raw 37-byte motion frame; the bytes are valid only during the call.
        virtual void onMotionData(MsgCodec* codec, const uint8_t* frame, size_t len) = 0;
    };
    class IQueryResultDelegate {
    public:
        virtual ~IQueryResultDelegate();
        virtual void onQueryResult(uint8_t source, const uint8_t* rest9, MsgCodec* codec);
    };
    class IProductionDelegate {
    public:
        virtual ~IProductionDelegate();
        virtual void onCompassSample(MsgCodec* codec, uint8_t sensorId, uint16_t a, uint16_t b, uint16_t c) = 0;
        // A decoded 67-byte motion record.
        virtual void onSensorPosture(MsgCodec* codec, const HWCP_MOTIONRECORD& record);
    };
    class IDelegate {
    public:
        virtual ~IDelegate();
        // 0x31 << 16 | frame byte 9 << 8 | frame byte 10.
        virtual void onHubErrorReport(uint32_t code);
    };

    // family: 0 legacy, 1 or 2 Kova. The link is not owned. clock: the steady clock when null.
    Protocol(int family, IODevice* link, const std::string& familyWord, const Clock* clock = nullptr);
    virtual ~Protocol();
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    const std::string& name() const { return name_; }
    MsgCodec& codec() { return codec_; }
    IODevice* link() const { return link_; }
    const Clock& clock() const { return *clock_; }

    // Reads every available byte and dispatches every complete message.
    void readAndDispatch();
    // Hands the oldest queued message to its delegate and pops it; 1 when its delegate is
    // missing, else 0.
    int dispatch(uint32_t id);

    void setMotionDataDelegate(IMotionDataDelegate* d) { motion_ = d; }
    void setProductionDelegate(IProductionDelegate* d) { production_ = d; }
    void setDelegate(IDelegate* d) { delegate_ = d; }
    void setQueryResultDelegate(IQueryResultDelegate* d) { queryResult_ = d; }

    void setMotionDecoding(bool on) { decoding_ = on; }
    bool motionDecoding() const { return decoding_; }
    void setMotionDelivery(bool on) { delivery_ = on; }
    bool motionDelivery() const { return delivery_; }
    bool isStreaming() const { return streaming_; }

    void setExpectedRate(int rate);
    bool switchFamily(bool kova);
    // Entry id-1 gets the count of each sensor id first .. first+count-1; others 0.
    void receivedCounts(uint32_t out[255], int first, int count);
    // The same with the reception rates; reading resets the counters.
    void receptionRates(float out[255], int first, int count);

    // Builds and writes a frame; null when it cannot be built or written.
    const uint8_t* sendFrame(uint32_t word, const void* payload, size_t len, uint32_t value);
    // Writes the last built frame again (same sequence number).
    const uint8_t* resendLast();
    bool dropCurrent();
    size_t decodeCurrent(uint32_t id, void* out, size_t size);

    // 0 found, 1 time-out, -1 link failure.
    int waitForAck(const uint8_t* command, HWCP_REPLY* record, int timeoutMs);
    int waitForAnswer(const uint8_t* command, HWCP_REPLY* record, int timeoutMs);
    // A message of *id or an event notice with the command's sequence number; it stays
    // queued and its id is written back. 1 link wait timed out; -1 link failure or the
    // time ran out while other traffic kept arriving.
    int waitForMessage(const uint8_t* command, uint32_t* id, int timeoutMs);
    // The oldest message when it is motion, an event notice or carries the sequence number.
    int waitForReply(const uint8_t* command, uint32_t* id, int timeoutMs);

    int sendCommand(uint32_t word, const void* payload, size_t len, uint32_t value,
                    const RetryPolicy& policy = RetryPolicy());
    int sendCommandAwaitReady(uint32_t word, const void* payload, size_t len, uint32_t value,
                              const RetryPolicy& policy = RetryPolicy());
    int sendCommandAwaitData(uint32_t word, const void* payload, size_t len, uint32_t value,
                             const RetryPolicy& policy = RetryPolicy());
    int requestData(uint32_t word, uint32_t dataId, uint32_t value, const RetryPolicy& policy = RetryPolicy());

    // Frames written to the link (first sends and resends).
    uint64_t framesWritten() const { return framesWritten_; }

    // Asked by every wait: true once the device is being stopped. From then on the waits of
    // the exchange under way and of the exchanges after it share kStopGraceMs in all, and
    // no exchange writes its frame a second time, so a device that stays silent cannot hold
    // the stop.
    void setStopCheck(std::function<bool()> check) { stopCheck_ = std::move(check); }
    static constexpr int kStopGraceMs = 1000;
    // Longest stretch a wait goes without looking at the stop.
    static constexpr int kWaitSliceMs = 50;
    // True once the stop was seen; stopGraceOver once its grace has run out too.
    // A cancel (CancelScope) counts as a stop whose grace is already over.
    bool stopping() { return stopLeftMs() != INT64_MAX; }
    bool stopGraceOver();
    // Sleeps msecs on the protocol's clock, or less when the stop comes; false then.
    bool pause(int msecs);

protected:
    // The cancel of one exchange: while the scope lives, `cancelled` is
    // asked by every wait as the stop is, and once it answers true the exchange under way ends
    // within a wait slice and writes nothing more. Unlike the stop it is not remembered: the
    // scope's end puts the earlier check back, and the exchanges after it wait as usual.
    class CancelScope
    {
    public:
        CancelScope(Protocol& protocol, std::function<bool()> cancelled);
        ~CancelScope();
        CancelScope(const CancelScope&) = delete;
        CancelScope& operator=(const CancelScope&) = delete;
        bool cancelled() const;

    private:
        Protocol& protocol_;
        std::function<bool()> previous_;
    };

    // Steps of one exchange attempt return Proceed to go on, Retry (after setting `last` to what the
    // attempt ended with) to write the frame again, or a result that ends the exchange.
    static constexpr int Proceed = -100;
    static constexpr int Retry = -101;
    // Writes the frame, then writes it again while an attempt returns Retry, at most `attempts` times
    // in all; `attempt(cmd, last)` gets the frame's first three bytes.
    template <class Attempt>
    int exchange(uint32_t word, const void* payload, size_t len, uint32_t value, int attempts, Attempt&& attempt)
    {
        int last = TimedOut;
        for (int a = 0; a < attempts; ++a) {
            if (a > 0 && stopping())
                return last;
            const uint8_t* f = a == 0 ? sendFrame(word, payload, len, value) : resendLast();
            if (!f)
                return LinkFailed;
            const uint8_t cmd[3] = {f[0], f[1], f[2]};
            const int r = attempt(cmd, last);
            if (r != Retry)
                return r;
        }
        return last;
    }
    // A wait's outcome (0 found, 1 time-out, -1 link failure) as a step.
    static int waited(int w, int& last)
    {
        if (w < 0)
            return LinkFailed;
        if (w > 0) {
            last = TimedOut;
            return Retry;
        }
        return Proceed;
    }
    // Waits for the acknowledgement; a refusal is retried, or ends the exchange when refusalEnds.
    int ackStep(const uint8_t* cmd, HWCP_REPLY& r, int timeoutMs, int& last, bool refusalEnds = false)
    {
        const int s = waited(waitForAck(cmd, &r, timeoutMs), last);
        if (s != Proceed || r.bytes[5] == 0)
            return s;
        if (refusalEnds)
            return AckRefused;
        last = AckRefused;
        return Retry;
    }

    enum class Take { Ack, Answer, Message, MessageAnySeq, Reply };
    // The common wait: look through the queue, then read and feed in steps until found.
    int waitLoop(Take kind, uint8_t seq, uint32_t* id, HWCP_REPLY* record, int timeoutMs);
    bool takeStep(Take kind, uint8_t seq, uint32_t* id, HWCP_REPLY* record);
    void routeMotion();
    // The same for a motion frame handed over by the codec's batch feed.
    void routeMotionFrame(const uint8_t* frame);
    void routeOther(uint32_t id);
    // Decodes the oldest message as id into out, popping it; false when it gives no record.
    // With wipe set the frame is zeroed in the receive buffer as it is popped.
    bool decodePop(uint32_t id, std::vector<uint8_t>& out, bool wipe = false);
    bool writeFrame(const uint8_t* frame, size_t len);
    static bool statusZero(const HWCP_REPLY& r) { return !r.bytes[3] && !r.bytes[4] && !r.bytes[5]; }
    void setStreaming(bool on) { streaming_ = on; }
    // Reads up to step bytes into the read buffer and feeds them; nonzero when queued.
    int readFeed(size_t step, bool* readSomething);
    // The link's wait for data, in slices that look at the stop: true as soon as bytes can
    // be read; false when msecs passed, the stop's grace ran out or the link failed or
    // ended its wait early (it will not get anything).
    bool waitLink(int msecs);
    // Milliseconds left of the stop's grace; INT64_MAX while no stop was seen, 0 while the
    // cancel check says so.
    int64_t stopLeftMs();

    IODevice* link_;
    const Clock* clock_;
    MsgCodec codec_;
    std::string name_;
    std::vector<uint8_t> buffer_;
    std::vector<const uint8_t*> motionFrames_;  // readAndDispatch()'s motion frames of one read
    bool decoding_ = false;
    bool delivery_ = true;
    bool streaming_ = false;
    IProductionDelegate* production_ = nullptr;
    IDelegate* delegate_ = nullptr;
    IQueryResultDelegate* queryResult_ = nullptr;
    IMotionDataDelegate* motion_ = nullptr;
    uint64_t framesWritten_ = 0;
    std::function<bool()> stopCheck_;
    std::function<bool()> cancelCheck_;
    bool stopSeen_ = false;
    int64_t stopDeadlineMs_ = 0;
};

} // namespace zucore::comm::internal
