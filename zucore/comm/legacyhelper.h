#pragma once
// Command interface of a legacy hub: query, start, stop, power off.
#include <cstdint>
#include <vector>

#include "zucore/comm/basehelper.h"

namespace zucore::comm {

class LegacyHelper : public BaseHelper {
public:
    int family() const override { return 0; }
    ~LegacyHelper() override;

    virtual bool startCapture() = 0;
    virtual bool startStreaming() = 0;
    virtual bool stopCapture() = 0;
    virtual bool powerOff() = 0;
    // Gives up every start queued so far (the sensor query of startCapture): the one under
    // way ends within moments, without writing its frame again, and each reports (1,
    // kResultCancelled). Starts queued later run as usual.
    virtual void cancelStart() = 0;
    // The sensors seen by the last start (empty before one was attempted).
    virtual std::vector<uint8_t> sensorIds() const = 0;
    virtual int dataFrequency() const = 0;
    // Joins the IO thread and deletes the helper.
    virtual void release() = 0;
};

} // namespace zucore::comm
