#pragma once
// Abstract link of one device, used only on that device's IO thread.
#include <cstdint>
#include <string>

namespace zucore::comm::internal {

class IODevice {
public:
    enum LinkType { NetworkLink = 1, SerialLink = 2 };

    // Bytes that can be read at once without waiting.
    virtual int64_t bytesAvailable() = 0;
    // Asked after waitForReadyRead returned false: true when the link failed,
    // false when the wait only timed out.
    virtual bool hasError() = 0;
    // True only when the link took every byte.
    virtual bool write(const uint8_t* data, int64_t len) = 0;
    // True as soon as bytes can be read; false when msecs passed first or the link failed.
    virtual bool waitForReadyRead(int msecs) = 0;
    // Bytes copied into buf (0 when nothing is there).
    virtual int64_t read(uint8_t* buf, int64_t maxLen) = 0;
    virtual std::string name() const = 0;
    virtual int linkType() const = 0;
    // The idle wait of the IO thread's loop: true as soon as bytes can be read. A link that
    // can be woken waits up to msecs or until wake(); any other link waits 5 ms, as a poll.
    virtual bool waitForWork(int msecs)
    {
        (void)msecs;
        return waitForReadyRead(5);
    }
    // Ends a waitForWork in progress (or the next one) early; callable from any thread.
    virtual void wake() {}
    // Releases the object only; whoever opened the link closes it first.
    virtual ~IODevice();
};

} // namespace zucore::comm::internal
