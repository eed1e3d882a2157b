#pragma once
// The legacy command API over its worker, and its serial transport.
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "zucore/comm/basehelperimpl_p.h"
#include "zucore/comm/legacyhelper.h"
#include "zucore/comm/legacyprotocol.h"
#include "zucore/comm/requesttickets.h"

namespace zucore::comm::internal {

class EquipmentImpl;
class LegacyHelperImpl;

// What the GUI thread may read; published whole by the IO thread after every change.
struct LegacySnapshot {
    std::vector<uint8_t> queriedIds;
    std::list<uint8_t> seenIds;
    uint32_t flags = 0;
};

// Actor configuration of the ids (1, 2, 3 or 0) and its data frequency.
int legacyActorConfiguration(const LegacySnapshot& s);
int legacyDataFrequency(int configuration);

class LegacyHelperImplPrivate : public BaseHelperImplPrivate, public Protocol::IMotionDataDelegate {
public:
    enum Flags : uint32_t { Queried = 0x1, StartAttempted = 0x2 };

    LegacyHelperImplPrivate(LegacyHelperImpl* owner, EquipmentImpl* device, const Clock* clock);
    ~LegacyHelperImplPrivate() override;

    LegacyProtocol* legacyProtocol() const { return static_cast<LegacyProtocol*>(protocol()); }

    // start: the start's ticket of `starts`.
    void taskStartCapture(uint64_t start);
    void taskStartStreaming();
    void taskStopCapture();
    void taskPowerOff();
    void runTask(const std::function<void()>& task);
    std::shared_ptr<const LegacySnapshot> snapshot() const;

    void onMotionData(MsgCodec* codec, const uint8_t* frame, size_t len) override;

    // The starts queued, and those given up.
    RequestTickets starts;

protected:
    IODevice* openDevice() override;
    void releaseDevice(IODevice* device) override;
    bool openWorker() override;

private:
    void report(int requireId, int code);
    void publish();

    LegacyHelperImpl* owner_;
    EquipmentImpl* device_;
    std::vector<uint8_t> queriedIds_;
    std::list<uint8_t> seenIds_;
    uint32_t flags_ = 0;
    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const LegacySnapshot> snapshot_;
};

class LegacyHelperImpl : public LegacyHelper {
public:
    LegacyHelperImpl();
    ~LegacyHelperImpl() override;
    LegacyHelperImpl(const LegacyHelperImpl&) = delete;
    LegacyHelperImpl& operator=(const LegacyHelperImpl&) = delete;

    bool open(EquipmentImpl* device, const Clock* clock = nullptr);
    // 1, 2 or 3 by the highest sensor id; 0 before a start or without a worker.
    int actorCount() const;
    LegacyProtocol* protocol() const;
    void waitStopped();

    bool startCapture() override;
    bool startStreaming() override;
    bool stopCapture() override;
    bool powerOff() override;
    void cancelStart() override;
    std::vector<uint8_t> sensorIds() const override;
    int dataFrequency() const override;

    virtual IODevice* openDevice() = 0;
    virtual void releaseDevice(IODevice* device) = 0;

protected:
    bool queue(std::function<void(LegacyHelperImplPrivate&)> task, bool runAtStop = false);

    LegacyHelperImplPrivate* worker_ = nullptr;
};

class SerialportLegacyHelperImpl : public LegacyHelperImpl {
public:
    explicit SerialportLegacyHelperImpl(const QString& devicePath);
    // Joins a thread still running: its stop calls back into this transport.
    ~SerialportLegacyHelperImpl() override;
    void release() override;
    IODevice* openDevice() override;
    void releaseDevice(IODevice* device) override;

private:
    QString path_;
};

} // namespace zucore::comm::internal
