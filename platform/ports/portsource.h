#pragma once
// Serial ports of this computer: a listing and arrival/removal events on the GUI thread.
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

struct PortInfo {
    QString path;         // /dev/ttyUSB0, a pseudo-terminal's path
    QString name;         // ttyUSB0
    quint16 vendorId = 0; // from the USB parent; 0 when none
    quint16 productId = 0;
    QString description;  // the USB model text
    bool busy = false;    // locked by another program or held open by this one
};

// ttyUSB9 before ttyUSB10 and COM9 before COM10: names equal up to a trailing number
// compare by that number, others as text.
bool lessPortName(const QString& a, const QString& b);

class PortSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PortSource() override;
    // The present ports, sorted by lessPortName.
    virtual QList<PortInfo> list() = 0;
    // Starts the events; false when the monitor cannot start (listings still work).
    virtual bool start() = 0;
    virtual void stop() = 0;

signals:
    void arrived(const platform::PortInfo& port);
    void removed(const platform::PortInfo& port);
};

// Linux: the tty subsystem through libudev, a udev monitor when a udev daemon runs, and a
// rescan every 2 s diffed against the last list (alone when there is no daemon); the
// rescan lists again only when the tty entries or the extra ports changed. Extra paths can
// be named in VEXO_EXTRA_SERIAL_PORTS, colon-separated.
class UdevPortSource : public PortSource {
    Q_OBJECT
public:
    explicit UdevPortSource(QObject* parent = nullptr);
    ~UdevPortSource() override;
    QList<PortInfo> list() override;
    bool start() override;
    void stop() override;

    static constexpr int kRescanMs = 2000;
    // For tests: the udev monitor is not tried (as if no daemon ran).
    void setMonitorDisabled(bool disabled) { monitorDisabled_ = disabled; }
    bool monitorRunning() const { return monitor_ != nullptr; }

private slots:
    void rescan();
    void onMonitorEvent();

private:
    // What can change the listing, cheap to read: the tty entries and the extra ports found.
    QStringList presence() const;

    struct Udev;
    std::unique_ptr<Udev> udev_;
    void* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QTimer rescanTimer_;
    QList<PortInfo> last_;
    QStringList lastPresence_;
    bool monitorDisabled_ = false;
};

// For tests: ports and events as the test scripts them.
class ScriptedPortSource : public PortSource {
    Q_OBJECT
public:
    using PortSource::PortSource;
    QList<PortInfo> list() override;
    bool start() override { return startResult; }
    void stop() override {}

    void setPorts(QList<PortInfo> ports) { ports_ = std::move(ports); }
    void add(const PortInfo& port);
    void remove(const QString& name);
    int listCalls() const { return listCalls_; }
    bool startResult = true;

private:
    QList<PortInfo> ports_;
    int listCalls_ = 0;
};

// Whether this process holds the path open (a descriptor of /proc/self/fd points at it).
bool heldByThisProcess(const QString& path);
// Whether another live process holds the lock file of the port (/var/lock/LCK..name).
bool lockedByOtherProcess(const QString& name);

} // namespace platform

Q_DECLARE_METATYPE(platform::PortInfo)
