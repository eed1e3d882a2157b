#pragma once
// A discovered device as far as its device object needs it: the two observer hooks.
// The device classes themselves build on this.
#include <cstdint>

namespace zucore::comm {

class RequireResult;

class Equipment {
public:
    // Result observer, called on the GUI thread; the result lives only during the call.
    class IDelegate {
    public:
        virtual ~IDelegate();
        virtual int onResult(RequireResult* result, Equipment* equipment) = 0;
    };
    // Motion-data receiver, called on the device's IO thread with one raw frame.
    class IAsyncDelegate {
    public:
        virtual ~IAsyncDelegate();
        virtual void onMotionData(const uint8_t* frame, int len) = 0;
    };

    virtual ~Equipment();
};

} // namespace zucore::comm
