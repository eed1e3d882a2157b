// Protocol exchange fuzz target: the link returns the fuzz bytes, in pieces, while a chosen
// exchange runs in virtual time. Every exchange must end with a result from 0 to 6.
//   byte 0: exchange; byte 1: bit 0 = the link fails once the bytes run out;
//   the rest: what the device sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "zucore/comm/kovaprotocol.h"
#include "zucore/comm/legacyprotocol.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;

namespace {

// Runs one exchange against a scripted device and aborts on a bad result, a bad outgoing frame or
// a motion frame of the wrong length. The protocol object sends and reads through FuzzLink, takes
// the time from FuzzClock and reports to Sink. A wait on the link both releases input bytes and
// moves the clock, so timeouts pass without real delay. Clock, link and sink are declared before
// the protocol because it is given their addresses.
class FuzzClock : public Clock {
public:
    int64_t nowMs() const override { return now; }
    int64_t now = 0;
};

class FuzzLink : public IODevice {
public:
    FuzzLink(const uint8_t* data, size_t size, bool failAtEnd, FuzzClock& clock)
        : data_(data), size_(size), failAtEnd_(failAtEnd), clock_(clock)
    {
    }
    // ready_ may promise more than is left: with 64 released and 2 bytes remaining, this gives 2.
    int64_t bytesAvailable() override { return int64_t(std::min<size_t>(ready_, size_ - pos_)); }
    bool hasError() override { return error_; }
    // Checks only that a frame is not empty and starts with 0xFD, then drops it; what the device
    // answers does not depend on what was asked.
    bool write(const uint8_t* frame, int64_t len) override
    {
        if (len <= 0 || frame[0] != 0xFD)
            std::abort();
        return true;
    }
    // The only place where bytes are released and time moves. While input remains, the wait
    // succeeds after 3 ms whatever msecs says.
    bool waitForReadyRead(int msecs) override
    {
        if (pos_ < size_) {
            // The next piece: 1-64 bytes, 3 ms later.
            clock_.now += 3;
            // The next unread byte sets the piece length and is still delivered as data: 65 gives
            // 65 % 64 + 1 = 2 bytes. The count is replaced, not added to, so an unread rest is
            // counted afresh.
            ready_ = 1 + data_[pos_] % 64;
            return true;
        }
        // The error shows at the first wait after the input is used up, not when the last byte is
        // read.
        error_ = failAtEnd_;
        // At least 1 ms passes even for a zero timeout, so a loop that polls until a deadline
        // still gets there.
        clock_.now += msecs > 0 ? msecs : 1;
        return false;
    }
    int64_t read(uint8_t* buf, int64_t maxLen) override
    {
        // Limited to the released bytes, so the copy stays inside the input and ready_ cannot wrap
        // below 0. Without a wait first, this reads nothing.
        const size_t n = std::min<size_t>(size_t(maxLen), size_t(bytesAvailable()));
        std::memcpy(buf, data_ + pos_, n);
        pos_ += n;
        ready_ -= n;
        return int64_t(n);
    }
    std::string name() const override { return "fuzz"; }
    int linkType() const override { return SerialLink; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    size_t ready_ = 0;
    bool failAtEnd_;
    bool error_ = false;
    FuzzClock& clock_;
};

// Adding up the bytes touches the whole frame, so a sanitizer build notices a bad pointer or
// length. The sum itself is not checked.
struct Sink : Protocol::IMotionDataDelegate, Protocol::IDelegate {
    void onMotionData(MsgCodec*, const uint8_t* frame, size_t len) override
    {
        if (len != 37)
            std::abort();
        for (size_t i = 0; i < len; ++i)
            sum += frame[i];
    }
    void onHubErrorReport(uint32_t code) override { sum += code; }
    uint64_t sum = 0;
};

void check(int r)
{
    if (r < 0 || r > 6)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // 0 to 9 run on KovaProtocol, 10 and 11 on LegacyProtocol; a first byte of 23 gives 11.
    const int which = data[0] % 12;
    FuzzClock clock;
    // With an input of exactly 2 bytes the device stays silent, and the exchange sees only
    // timeouts or the link error.
    FuzzLink link(data + 2, size - 2, data[1] & 1, clock);
    Sink sink;
    if (which >= 10) {
        LegacyProtocol p(&link, &clock);
        p.setMotionDataDelegate(&sink);
        p.setDelegate(&sink);
        if (which == 10) {
            std::vector<uint8_t> ids;
            int second = 0;
            check(p.querySensorIds(ids, second));
        } else {
            std::list<uint8_t> ids;
            check(p.collectActiveSensors(ids));
        }
        return 0;
    }
    KovaProtocol p(&link, &clock);
    p.setMotionDataDelegate(&sink);
    p.setDelegate(&sink);
    switch (which) {
    case 0: check(p.sendCommand(46, nullptr, 0, 0)); break;
    case 1: {
        // Here, as in the other cases, the output is dropped: only the result code is checked.
        std::vector<kova::HWCP_SENSOR_VERSION> v;
        check(p.querySensorVersions(v));
        break;
    }
    case 2: {
        std::vector<KovaSerialItem> s;
        uint32_t f = 0;
        check(p.querySensorSerials(1, s, &f));
        break;
    }
    case 3: {
        KovaStartInfo info;
        check(p.startStreaming(0, info));
        break;
    }
    case 4: {
        std::list<HWCP_LISTITEM> r;
        check(p.scanWifiRouters(r));
        break;
    }
    case 5: {
        std::map<uint8_t, uint32_t> m;
        check(p.querySensorStates(m));
        break;
    }
    case 6: {
        std::map<uint8_t, uint32_t> m;
        check(p.resetSensorStates(m));
        break;
    }
    case 7: {
        std::string a, b;
        check(p.readWifiRouter(a, b));
        break;
    }
    case 8: {
        // No length goes along with the array, so its 17 bytes must cover all that the call
        // writes.
        uint8_t rec[17];
        check(p.readHubVersions(rec));
        break;
    }
    // Reached only for 9, since 10 and 11 have returned above. The payload is the four bytes of v.
    default: {
        const int32_t v = 1;
        check(p.sendCommandAwaitData(45, &v, sizeof v, 0));
        break;
    }
    }
    return 0;
}
