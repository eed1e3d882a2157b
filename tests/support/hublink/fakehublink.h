#pragma once
// A device link to a simulated hub in virtual time: a wait moves the shared clock to the
// hub's next event or to the end of the wait, so no test waits out a window for real.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/hubsim/hub.h"
#include "zucore/comm/clock.h"
#include "zucore/comm/iodevice.h"

namespace testlink {

class VirtualClock : public zucore::comm::internal::Clock {
public:
    int64_t nowMs() const override { return now_.load(); }
    void advanceTo(int64_t t)
    {
        if (t > now_.load())
            now_.store(t);
    }
    void advanceBy(int64_t d) { now_ += d; }
    // A wait in virtual time passes at once.
    void sleepMs(int64_t msecs) const override
    {
        if (msecs > 0)
            now_ += msecs;
    }

private:
    mutable std::atomic<int64_t> now_{1000000};
};

class FakeHubLink : public zucore::comm::internal::IODevice {
public:
    FakeHubLink(hubsim::Hub& hub, VirtualClock& clock, int linkType = SerialLink)
        : hub_(hub)
        , clock_(clock)
        , linkType_(linkType)
    {}

    int64_t bytesAvailable() override;
    bool hasError() override { return error_; }
    bool write(const uint8_t* data, int64_t len) override;
    bool waitForReadyRead(int msecs) override;
    int64_t read(uint8_t* buf, int64_t maxLen) override;
    std::string name() const override { return "fakehub"; }
    int linkType() const override { return linkType_; }

    // Bytes that arrive now, ahead of anything the hub sends later.
    void inject(const std::vector<uint8_t>& bytes);
    uint64_t writes() const { return writes_; }

private:
    void pull();

    hubsim::Hub& hub_;
    VirtualClock& clock_;
    int linkType_;
    std::vector<uint8_t> rx_;
    size_t pos_ = 0;
    bool error_ = false;
    uint64_t writes_ = 0;
};

} // namespace testlink
