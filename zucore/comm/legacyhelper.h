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
    // The sensors seen by the last start (empty before one was attempted).
    virtual std::vector<uint8_t> sensorIds() const = 0;
    virtual int dataFrequency() const = 0;
    // Joins the IO thread and deletes the helper.
    virtual void release() = 0;
};

} // namespace zucore::comm
