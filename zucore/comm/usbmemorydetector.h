#pragma once
// Tells its observer when a removable storage volume is mounted or removed, naming it by
// its mount point. Runs a thread of its own; the observer is called on that thread.
#include <string>

namespace platform {
class VolumeSource;
}

namespace zucore::comm {

class UsbMemoryDetector {
public:
    class IDelegate {
    public:
        virtual void onArrived(std::string mountPoint);
        virtual void onRemoved(std::string mountPoint);
        virtual ~IDelegate();
    };

    UsbMemoryDetector();
    // The owner stops the detector first.
    ~UsbMemoryDetector();
    UsbMemoryDetector(const UsbMemoryDetector&) = delete;
    UsbMemoryDetector& operator=(const UsbMemoryDetector&) = delete;

    IDelegate* setDelegate(IDelegate* delegate);
    // The source of volume changes (the Linux one when none is set; not owned). Before start.
    void setSource(platform::VolumeSource* source);
    bool start();
    // Ends the thread and waits for it; also right after start.
    void stop();

private:
    struct Private;
    Private* d_;
};

} // namespace zucore::comm
