#pragma once
// Serial hubs: ports are probed on the Qt thread pool, identified as Kova or legacy hubs,
// and reported found and lost. A port is probed once when it is first seen (present at
// start or arriving later) and again only while a search runs; a port that did not answer
// is left alone until it disappears. Ports belong to whatever is plugged in: a board that
// resets when its port opens must not be opened over and over.
#include <QMetaType>
#include <QObject>
#include <QRunnable>
#include <QSet>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ports/portsource.h"
#include "zucore/comm/clock.h"
#include "zucore/comm/equipmentinfo.h"

namespace zucore::comm {
class Equipment;
class SerialportEquipment;
}

namespace zucore::comm::internal {

class IODevice;
class Protocol;

// What the port source reports for one port.
struct SerialportInfo {
    QString portName;
    QString physName;   // the device path
    QString friendName; // the model text
    QString reserved;
    QString enumName;
    quint16 vendorId = 0;
    quint16 productId = 0;
    bool busy = false;

    static SerialportInfo from(const platform::PortInfo& port);
    platform::PortInfo toPort() const;
};

// Two descriptions of the same port.
bool samePort(const platform::PortInfo& a, const platform::PortInfo& b);

// Relays the port source's events to the manager.
class SerialportNotification : public QObject {
    Q_OBJECT
public:
    SerialportNotification(platform::PortSource* source, QObject* parent);
    // Starts the source's events; reportPresent also reports the ports there now.
    bool start(bool reportPresent);

signals:
    void deviceDiscovered(zucore::comm::internal::SerialportInfo info);
    void deviceRemoved(zucore::comm::internal::SerialportInfo info);

private:
    platform::PortSource* source_;
};

// Set when the manager stops: a probe under way ends before its next query, and a pause
// before a retry ends at once (a program that is closing does not wait for a port that
// never answers).
class ProbeStop {
public:
    void set();
    bool isSet() const { return stopped_.load(); }
    // Waits `msecs` on `clock`; false when stopped first. On the steady clock the wait ends as
    // soon as it is stopped; a virtual clock's pause passes at once anyway.
    bool pause(const Clock* clock, int msecs);

private:
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::condition_variable woken_;
};

// The identification exchanges on one open port.
class SerialportProbe {
public:
    SerialportProbe(EquipmentInfo* info, IODevice* device, Protocol* protocol, const ProbeStop& stop)
        : info_(info)
        , device_(device)
        , protocol_(protocol)
        , stop_(stop)
    {
    }
    // Probe flags: 4 the Kova exchange, 1 the legacy one (5 both).
    static constexpr int kFlagKova = 4;
    static constexpr int kFlagLegacy = 1;
    bool detect(int flags);
    // 0 found, 1 not found, -1 link error.
    int probeKova();
    int probeLegacy();

    static constexpr int kWindowMs = 500;
    static constexpr int kAttempts = 4;

private:
    bool stopped() const { return stop_.isSet(); }
    EquipmentInfo* info_;
    IODevice* device_;
    Protocol* protocol_;
    const ProbeStop& stop_;
};

// Opens the port at its path and identifies the hub; null when none answered (or `stop` was
// set before it did).
EquipmentInfo* probeSerialPort(const platform::PortInfo& port, int flags, const ProbeStop& stop);

class EquipmentTestTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    static constexpr int kBridgeRetries = 5;
    static constexpr int kBridgePauseMs = 5000;

    // pauses: the time line of the 5 s pauses before the bridge retries; stop: the manager's.
    EquipmentTestTask(const platform::PortInfo& port, int flags, const Clock* pauses, std::shared_ptr<ProbeStop> stop);
    void run() override;

signals:
    // Shared ownership: a result still queued when the manager goes is freed with the event.
    void sigDeviceHasBeenChecked(std::shared_ptr<zucore::comm::EquipmentInfo> pDeviceInfo,
                                 platform::PortInfo serialPortInfo);

private:
    platform::PortInfo port_;
    int flags_;
    const Clock* pauses_;
    std::shared_ptr<ProbeStop> stop_;
};

class SerialportManager : public QObject {
    Q_OBJECT
public:
    class IDelegate {
    public:
        virtual ~IDelegate();
        virtual void onNewEquipment(Equipment* equipment);
        // The device is deleted right after the call.
        virtual void onEquipmentLost(Equipment* equipment);
    };

    SerialportManager();
    ~SerialportManager() override;

    // The port source to use (the Linux one when none is set); set before start.
    void setPortSource(platform::PortSource* source) { source_ = source; }
    // The time line of the bridge retries' pauses (the steady clock when null).
    void setPauseClock(const Clock* clock) { pauses_ = clock; }

    // Starts the port events and probes the free ports present now, once.
    bool start(IDelegate* delegate, int flags);
    void stop();
    // The known devices; no port is listed or probed.
    void equipments(std::vector<SerialportEquipment*>& out);
    // While a search runs, every free port without a hub is probed once more when the
    // search starts, silent ones included, and arrivals are probed as always.
    void startSearch();
    void stopSearch();
    bool searching() const { return searching_; }

    // Probes running for ports that are still present.
    size_t pendingCount() const;
    size_t knownCount() const { return devices_.size(); }
    // Ports that did not answer a probe and are still present: not probed again until
    // they go or a search starts.
    size_t silentCount() const { return size_t(silent_.size()); }

private slots:
    void deviceDiscovered(zucore::comm::internal::SerialportInfo info);
    void deviceRemoved(zucore::comm::internal::SerialportInfo info);
    void DeviceHasBeenChecked(std::shared_ptr<zucore::comm::EquipmentInfo> pDeviceInfo,
                              platform::PortInfo serialPortInfo);

private:
    int findByName(const QString& name) const;
    SerialportEquipment* findKnown(const platform::PortInfo& port) const;
    SerialportEquipment* findOrProbe(const platform::PortInfo& port);
    // Lists the present ports and probes the free ones with no hub; silent ones only when
    // asked.
    void look(bool silentToo);

    std::vector<SerialportEquipment*> devices_;
    std::vector<platform::PortInfo> ports_;
    // A probe in flight. A port removed while its probe runs is no longer wanted; when it
    // comes back before the answer, the answer is stale and the port is probed again.
    struct Probe {
        platform::PortInfo port;
        bool wanted = true;
        bool again = false;
    };
    std::vector<Probe> probes_;
    QSet<QString> silent_;  // paths of present ports that did not answer
    bool searching_ = false;
    SerialportNotification* notifier_ = nullptr;
    IDelegate* delegate_ = nullptr;
    int flags_ = 5;
    platform::PortSource* source_ = nullptr;
    std::unique_ptr<platform::PortSource> ownSource_;
    const Clock* pauses_ = nullptr;
    std::shared_ptr<ProbeStop> probeStop_ = std::make_shared<ProbeStop>();  // of the probes started since start
};

} // namespace zucore::comm::internal

Q_DECLARE_METATYPE(zucore::comm::internal::SerialportInfo)
Q_DECLARE_METATYPE(zucore::comm::EquipmentInfo*)
Q_DECLARE_METATYPE(std::shared_ptr<zucore::comm::EquipmentInfo>)
