/*
 * Carries out the legacy hub's exchanges on top of Protocol's sending, waiting and message codec.
 * The fixed commands are single sends, while the id query runs as steps inside exchange, each
 * returning Proceed to go on or a code that ends the attempt. Finding active sensors sends
 * nothing: it drains the link through the codec and reads the per-sensor frame counters, so
 * streaming must have been started before.
 */
#include "zucore/comm/legacyprotocol.h"

#include <algorithm>
#include <cstring>

namespace zucore::comm::internal {

namespace {
constexpr uint32_t kMsgLegacyIds = 0x04700000;
}

LegacyProtocol::LegacyProtocol(IODevice* link, const Clock* clock) : Protocol(0, link, "Legacy", clock) {}

int LegacyProtocol::sendFixedCommand0()
{
    return sendCommand(0, nullptr, 0, 0);
}

int LegacyProtocol::sendFixedCommand12()
{
    return sendCommand(12, nullptr, 0, 0);
}

int LegacyProtocol::sendFixedCommand2()
{
    return sendCommand(2, nullptr, 0, 0xB0);
}

bool LegacyProtocol::takeMessageOfId(uint32_t* id)
{
    return takeStep(Take::MessageAnySeq, 0, id, nullptr);
}

// id goes in as the message wanted and comes back as the one found, which may be an event notice,
// so the caller has to compare it.
int LegacyProtocol::waitForMessageOfId(uint32_t* id, int timeoutMs)
{
    return waitLoop(Take::MessageAnySeq, 0, id, nullptr, timeoutMs);
}

int LegacyProtocol::collectActiveSensors(std::list<uint8_t>& ids)
{
    // Clearing the counters makes the result depend only on frames taken in during this call.
    codec_.resetStatistics();
    const int64_t start = clock_->nowMs();
    bool first = true;
    while (link_) {
        const int64_t remaining = 1000 - (clock_->nowMs() - start);
        if (remaining <= 0 || stopGraceOver())
            break;
        // The wait covers all the time left: with data handled by 300 ms, it may last another 700
        // ms. Silence from the beginning is a time-out; silence after some data just ends the
        // listening.
        if (link_->bytesAvailable() <= 0 && !waitLink(int(remaining))) {
            if (first) {
                ids.clear();
                return TimedOut;
            }
            break;
        }
        first = false;
        for (;;) {
            const int64_t avail = link_->bytesAvailable();
            if (avail <= 0)
                break;
            // Grows by one step per pass: 8192 bytes facing 20000 become 16384, and the rest is
            // read in the next pass.
            if (size_t(avail) > buffer_.size())
                buffer_.resize((buffer_.size() / 8192 + 1) * 8192);
            const int64_t n = link_->read(buffer_.data(), int64_t(buffer_.size()));
            if (n <= 0)
                break;
            if (!codec_.feed(buffer_.data(), size_t(n)))
                continue;
            uint32_t id = 0;
            // Messages of other kinds are dropped too, so nothing from this period stays queued. A
            // motion frame is counted while it is still the current message.
            while (codec_.currentMessageId(&id)) {
                if (id == kMsgMotion)
                    codec_.countMotionFrame();
                codec_.popMessage();
            }
        }
    }
    ids.clear();
    for (int id = 1; id <= 254; ++id)
        if (codec_.receivedCount(id) > 0)
            ids.push_back(uint8_t(id));
    return ids.empty() ? TimedOut : Success;
}

int LegacyProtocol::querySensorIds(std::vector<uint8_t>& ids, int& secondStatus, std::function<bool()> cancelled)
{
    // Has to live until exchange returns, since the waits inside ask cancelled.
    const CancelScope cancel(*this, std::move(cancelled));
    return exchange(8, nullptr, 0, 0, 4, [&](const uint8_t* cmd, int& last) {
        HWCP_REPLY r{};
        if (const int s = ackStep(cmd, r, 500, last); s != Proceed)
            return s;
        if (const int s = waited(waitForAnswer(cmd, &r, 20000), last); s != Proceed)
            return s;
        if (statusZero(r))
            return int(Success);
        // Here the hub sends a second answer. The result is TimedOut even when that answer
        // arrives, and ids stays untouched; secondStatus carries the detail.
        if (r.bytes[3] == 1 && r.bytes[4] == 1) {
            HWCP_REPLY second{};
            if (const int s = waited(waitForAnswer(cmd, &second, 20000), last); s != Proceed)
                return s;
            secondStatus = second.bytes[5];
            return int(TimedOut);
        }
        if (r.bytes[3] == 1 && r.bytes[4] == 7) {
            uint32_t id = kMsgLegacyIds;
            if (const int s = waited(waitForMessageOfId(&id, 500), last); s != Proceed)
                return s;
            // A notice came in place of the list. It is still queued after the wait, so it is
            // popped here.
            if (id != kMsgLegacyIds) {
                codec_.popMessage();
                return int(NoticeInstead);
            }
            std::vector<uint8_t> rec;
            if (!decodePop(kMsgLegacyIds, rec) || rec.size() < 8)
                return int(LinkFailed);
            // The record is an 8-byte count followed by one byte per id. The count is limited to
            // the bytes present: a count of 10 in a 13-byte record yields 5 ids. The size test
            // above keeps the subtraction from wrapping.
            uint64_t count = 0;
            std::memcpy(&count, rec.data(), 8);
            count = std::min<uint64_t>(count, rec.size() - 8);
            ids.assign(rec.begin() + 8, rec.begin() + 8 + long(count));
            return int(Specific);
        }
        last = TimedOut;
        return Retry;
    });
}

} // namespace zucore::comm::internal
