/*
 * Watches for volume changes on one thread and passes them to an observer. start makes a thread
 * record and runs body on it; body waits for events, filters them against the mount points it has
 * already reported and calls the observer. stop raises the quit flag, wakes the wait, joins the
 * thread and drops the record, after which start can run again.
 */
#include "zucore/comm/usbmemorydetector.h"

#include <QDebug>
#include <atomic>
#include <memory>
#include <set>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/volumes/volumesource.h"

namespace zucore::comm {

void UsbMemoryDetector::IDelegate::onArrived(std::string) {}
void UsbMemoryDetector::IDelegate::onRemoved(std::string) {}
UsbMemoryDetector::IDelegate::~IDelegate() = default;

struct UsbMemoryDetector::Private {
    std::atomic<IDelegate*> delegate{nullptr};
    platform::VolumeSource* source = nullptr;
    std::unique_ptr<platform::VolumeSource> ownSource;
    // The thread record: present while running.
    struct Thread {
        std::thread thread;
        int wakeFd = -1;
        std::atomic<bool> quit{false};
    };
    std::unique_ptr<Thread> running;

    void body(Thread* t)
    {
        if (!source->open()) {
            qDebug() << "Volume notifications failed: the mount table cannot be watched";
            return;
        }
        std::set<std::string> mounted;
        std::vector<platform::VolumeEvent> events;
        while (!t->quit.load()) {
            events.clear();
            source->wait(events, t->wakeFd, -1);
            for (const platform::VolumeEvent& e : events) {
                if (t->quit.load())
                    break;
                // Only volume events that name a mount point count, once per mount point.
                if (e.kind == platform::VolumeEvent::Other || e.mountPoint.empty())
                    continue;
                IDelegate* observer = delegate.load();
                // Two arrivals of one mount point followed by a removal give one onArrived and one
                // onRemoved; a removal with no arrival before it gives no call.
                if (e.kind == platform::VolumeEvent::Arrived && mounted.insert(e.mountPoint).second) {
                    qDebug() << "usb memory device discovered!";
                    if (observer)
                        observer->onArrived(e.mountPoint);
                } else if (e.kind == platform::VolumeEvent::Removed && mounted.erase(e.mountPoint)) {
                    qDebug() << "usb memory device removed!";
                    if (observer)
                        observer->onRemoved(e.mountPoint);
                }
            }
        }
        source->close();
    }
};

UsbMemoryDetector::UsbMemoryDetector() : d_(new Private) {}

UsbMemoryDetector::~UsbMemoryDetector()
{
    stop();
    delete d_;
}

UsbMemoryDetector::IDelegate* UsbMemoryDetector::setDelegate(IDelegate* delegate)
{
    // Swaps without waiting: a call to the previous observer may still be running when this
    // returns.
    return d_->delegate.exchange(delegate);
}

void UsbMemoryDetector::setSource(platform::VolumeSource* source)
{
    d_->source = source;
}

bool UsbMemoryDetector::start()
{
    if (d_->running)
        return true;
    if (!d_->source) {
        d_->ownSource = std::make_unique<platform::LinuxVolumeSource>();
        d_->source = d_->ownSource.get();
    }
    auto t = std::make_unique<Private::Thread>();
    t->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Private::Thread* raw = t.get();
    // The thread gets the record's own pointer because running is filled only after the thread was
    // created; moving the unique_ptr leaves the record at the same address.
    t->thread = std::thread([this, raw] { d_->body(raw); });
    d_->running = std::move(t);
    return true;
}

void UsbMemoryDetector::stop()
{
    if (!d_->running)
        return;
    Private::Thread* t = d_->running.get();
    // Set before the write, so that the thread woken by it finds the flag raised.
    t->quit = true;
    if (t->wakeFd >= 0) {
        const uint64_t one = 1;
        (void)::write(t->wakeFd, &one, sizeof one);
    }
    // The join comes before wakeFd is closed and the record freed, as the thread uses both. An
    // observer must not call stop, since its callback runs on the very thread being joined.
    t->thread.join();
    if (t->wakeFd >= 0)
        ::close(t->wakeFd);
    d_->running.reset();
}

} // namespace zucore::comm
