/*
 * Lists serial ports and reports their coming and going, from udev and an environment variable or
 * from a test's script. In the udev source, start() takes a first listing as the baseline and
 * starts the timer, then tries the monitor. Timer ticks and monitor events both end in rescan(),
 * which compares a fresh listing with last_ by path and emits the differences. A monitor event
 * serves only as a wake-up, so without the monitor changes are just noticed later. stop() ends
 * both.
 */
#include "platform/ports/portsource.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QRegularExpression>
#include <algorithm>
#include <libudev.h>
#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

// Splits "ttyUSB10" into "ttyUSB" and 10; false without a trailing number.
bool splitTrailingNumber(const QString& s, QString& stem, qulonglong& number)
{
    int i = s.size();
    while (i > 0 && s.at(i - 1).isDigit())
        --i;
    // 18 digits stay below qulonglong's limit of about 1.8e19; names with a longer run are
    // compared as text.
    if (i == s.size() || s.size() - i > 18)
        return false;
    stem = s.left(i);
    number = s.midRef(i).toULongLong();
    return true;
}

} // namespace

bool lessPortName(const QString& a, const QString& b)
{
    QString sa, sb;
    qulonglong na = 0, nb = 0;
    // na != nb leaves names such as tty1 and tty01 to the text comparison, so that two different
    // names never rank as equal.
    if (splitTrailingNumber(a, sa, na) && splitTrailingNumber(b, sb, nb) && sa == sb && na != nb)
        return na < nb;
    return a < b;
}

PortSource::~PortSource() = default;

bool heldByThisProcess(const QString& path)
{
    // Resolves links, since /proc shows the real device; empty when the path does not exist.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return false;
    const QDir fds("/proc/self/fd");
    // QDir::System is needed because QDir::Files alone leaves out descriptors that lead to device
    // nodes.
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = QFile::symLinkTarget(fds.filePath(fd));
        if (link == target || link == path)
            return true;
    }
    return false;
}

bool lockedByOtherProcess(const QString& name)
{
    QFile f("/var/lock/LCK.." + name);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const qint64 pid = QString::fromLatin1(f.read(64)).trimmed().toLongLong(&ok);
    // Text that is no number counts as unlocked, and so does this process's own pid.
    if (!ok || pid <= 0 || pid == ::getpid())
        return false;
    // Signal 0 only tests for the process. EPERM means that it lives under another user; a lock
    // left by a dead process gives ESRCH and does not count.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// ---- libudev ----

struct UdevPortSource::Udev {
    udev* handle = nullptr;
    ~Udev()
    {
        if (handle)
            udev_unref(handle);
    }
};

UdevPortSource::UdevPortSource(QObject* parent) : PortSource(parent), udev_(new Udev)
{
    udev_->handle = udev_new();
    rescanTimer_.setInterval(kRescanMs);
    connect(&rescanTimer_, &QTimer::timeout, this, &UdevPortSource::rescan);
}

UdevPortSource::~UdevPortSource()
{
    stop();
}

namespace {

PortInfo describe(udev_device* dev)
{
    PortInfo p;
    const char* node = udev_device_get_devnode(dev);
    p.path = QString::fromLocal8Bit(node ? node : "");
    p.name = QString::fromLocal8Bit(udev_device_get_sysname(dev));
    // The parent belongs to dev and must not be unreferenced. A missing attribute reads as an
    // empty string and gives id 0; "0403" is read as hex, 0x0403.
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device")) {
        p.vendorId = quint16(QString::fromLatin1(udev_device_get_sysattr_value(usb, "idVendor")).toUInt(nullptr, 16));
        p.productId = quint16(QString::fromLatin1(udev_device_get_sysattr_value(usb, "idProduct")).toUInt(nullptr, 16));
        const char* model = udev_device_get_property_value(dev, "ID_MODEL");
        const char* product = udev_device_get_sysattr_value(usb, "product");
        p.description = QString::fromLocal8Bit(model ? model : product ? product : "");
    }
    return p;
}

// A tty with a driver behind it: a real serial port (the plain virtual ttys have none).
bool isSerialPort(udev_device* dev)
{
    udev_device* parent = udev_device_get_parent(dev);
    return parent && udev_device_get_driver(parent) != nullptr;
}

} // namespace

QList<PortInfo> UdevPortSource::list()
{
    QList<PortInfo> ports;
    if (udev_->handle) {
        udev_enumerate* e = udev_enumerate_new(udev_->handle);
        udev_enumerate_add_match_subsystem(e, "tty");
        udev_enumerate_scan_devices(e);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
        {
            udev_device* dev = udev_device_new_from_syspath(udev_->handle, udev_list_entry_get_name(entry));
            // The device may have gone since the scan.
            if (!dev)
                continue;
            if (isSerialPort(dev)) {
                PortInfo p = describe(dev);
                if (!p.path.isEmpty())
                    ports.push_back(p);
            }
            udev_device_unref(dev);
        }
        udev_enumerate_unref(e);
    }
    const QByteArray extra = qgetenv("VEXO_EXTRA_SERIAL_PORTS");
    for (const QByteArray& path : extra.split(':')) {
        if (path.isEmpty() || !QFileInfo::exists(QString::fromLocal8Bit(path)))
            continue;
        PortInfo p;
        p.path = QString::fromLocal8Bit(path);
        p.name = QFileInfo(p.path).fileName();
        ports.push_back(p);
    }
    for (PortInfo& p : ports)
        p.busy = heldByThisProcess(p.path) || lockedByOtherProcess(p.name);
    std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) { return lessPortName(a.name, b.name); });
    return ports;
}

bool UdevPortSource::start()
{
    // Taken before the listing: a port that appears between the two makes the next presence differ
    // and is at worst listed again. The other way round it would be in lastPresence_ but not in
    // last_, and the timer's rescans would pass over it.
    lastPresence_ = presence();
    last_ = list();
    rescanTimer_.start();
    // The timer is already running, so a false return still leaves the rescans. Without a daemon
    // nothing is sent to the "udev" netlink group, and the monitor would start but stay silent.
    if (monitorDisabled_ || !udev_->handle || access("/run/udev/control", F_OK) != 0) {
        qDebug() << "Setup Notification Failed...";
        return false;
    }
    udev_monitor* mon = udev_monitor_new_from_netlink(udev_->handle, "udev");
    if (!mon || udev_monitor_filter_add_match_subsystem_devtype(mon, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(mon) < 0) {
        if (mon)
            udev_monitor_unref(mon);
        qDebug() << "Setup Notification Failed...";
        return false;
    }
    monitor_ = mon;
    notifier_ = new QSocketNotifier(udev_monitor_get_fd(mon), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &UdevPortSource::onMonitorEvent);
    return true;
}

void UdevPortSource::stop()
{
    rescanTimer_.stop();
    // The notifier goes first, because releasing the monitor closes the descriptor it watches.
    delete notifier_;
    notifier_ = nullptr;
    if (monitor_) {
        udev_monitor_unref(static_cast<udev_monitor*>(monitor_));
        monitor_ = nullptr;
    }
}

void UdevPortSource::onMonitorEvent()
{
    // The event must be read off the socket, or the notifier would fire again at once.
    if (udev_device* dev = udev_monitor_receive_device(static_cast<udev_monitor*>(monitor_)))
        udev_device_unref(dev);
    // The listing decides what changed, so the monitor and the rescan never report twice;
    // an event lists again whatever the entries say.
    lastPresence_.clear();
    rescan();
}

QStringList UdevPortSource::presence() const
{
    // the tty devices' names, and which named extra ports exist
    QStringList seen = QDir(QStringLiteral("/sys/class/tty"))
                           .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    const QByteArray extra = qgetenv("VEXO_EXTRA_SERIAL_PORTS");
    for (const QByteArray& path : extra.split(':'))
        if (!path.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(path)))
            seen << QString::fromLocal8Bit(path);
    return seen;
}

void UdevPortSource::rescan()
{
    // A full listing reads some thirty sysfs files per tty: only when a tty or an extra
    // port came or went since the last one.
    QStringList seen = presence();
    if (!seen.isEmpty() && seen == lastPresence_)
        return;
    lastPresence_ = std::move(seen);
    const QList<PortInfo> now = list();
    // Ports are matched by path alone: a change of busy emits nothing.
    auto has = [](const QList<PortInfo>& l, const PortInfo& p) {
        return std::any_of(l.begin(), l.end(), [&](const PortInfo& q) { return q.path == p.path; });
    };
    const QList<PortInfo> before = last_;
    // Updated before the signals, so a slot that leads back into rescan() compares with the new
    // state.
    last_ = now;
    for (const PortInfo& p : before)
        if (!has(now, p))
            emit removed(p);
    for (const PortInfo& p : now)
        if (!has(before, p))
            emit arrived(p);
}

// ---- scripted ----

QList<PortInfo> ScriptedPortSource::list()
{
    ++listCalls_;
    QList<PortInfo> sorted = ports_;
    std::sort(sorted.begin(), sorted.end(), [](const PortInfo& a, const PortInfo& b) { return lessPortName(a.name, b.name); });
    return sorted;
}

void ScriptedPortSource::add(const PortInfo& port)
{
    ports_.push_back(port);
    emit arrived(port);
}

void ScriptedPortSource::remove(const QString& name)
{
    for (int i = 0; i < ports_.size(); ++i)
        if (ports_[i].name == name) {
            // Out of the list before the signal, so a slot that calls list() no longer sees it.
            const PortInfo p = ports_.takeAt(i);
            emit removed(p);
            return;
        }
    // An unknown name still emits removed(), with just the name filled in.
    PortInfo p;
    p.name = name;
    emit removed(p);
}

} // namespace platform
