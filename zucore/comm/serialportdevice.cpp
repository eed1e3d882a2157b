/*
 * Runs a serial link on a QSerialPort that exists only while the link is open, so a null port_
 * means closed and each call handles that case. Opening replaces the port held before, writes
 * block until the bytes have left Qt's buffer, and waitForWork() sleeps on the port's descriptor
 * and an eventfd together. wake() touches just that eventfd, which is how a sleeping link is
 * roused without going near the port.
 */
#include "zucore/comm/serialportdevice.h"

#include <QDebug>
#include <QElapsedTimer>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "zucore/comm/iothread.h"

namespace zucore::comm::internal {

// The descriptor must not block, because waitForWork() reads it until a read fails. If eventfd()
// fails, wakeFd_ is negative, wake() does nothing and waitForWork() falls back to short waits.
SerialPortDevice::SerialPortDevice()
    : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{}

SerialPortDevice::~SerialPortDevice()
{
    // The user closes the port; a port still held is released without a second close call.
    delete port_;
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool SerialPortDevice::open(const QSerialPortInfo& info)
{
    return open(info.systemLocation().isEmpty() ? info.portName() : info.systemLocation());
}

bool SerialPortDevice::open(const QString& path)
{
    close();
    auto* port = new SerialPort();
    port->setPortName(path);
    if (!configurePort(*port)) {
        delete port;
        return false;
    }
    port_ = port;
    return true;
}

bool SerialPortDevice::configurePort(SerialPort& port)
{
    auto fail = [&port](const char* step) {
        qDebug().noquote() << QString::fromStdString(elapsedLogPrefix()) << "serial" << port.portName()
                           << step << "failed:" << port.errorString();
        return false;
    };
    if (!port.setBaudRate(921600, QSerialPort::AllDirections))
        return fail("baud rate");
    if (!port.setDataBits(QSerialPort::Data8))
        return fail("data bits");
    if (!port.setStopBits(QSerialPort::OneStop))
        return fail("stop bits");
    if (!port.setParity(QSerialPort::NoParity))
        return fail("parity");
    // The settings above are stored by QSerialPort and applied when the port opens, so a line that
    // cannot take them fails here.
    if (!port.open(QIODevice::ReadWrite))
        return fail("open");
    return true;
}

void SerialPortDevice::close()
{
    if (!port_)
        return;
    port_->close();
    delete port_;
    port_ = nullptr;
}

int64_t SerialPortDevice::bytesAvailable()
{
    return port_ ? port_->bytesAvailable() : 0;
}

bool SerialPortDevice::hasError()
{
    if (!port_)
        return true;
    const auto err = port_->error();
    // A wait that merely ran out leaves TimeoutError behind, which is normal on an idle link and
    // must not count as a broken one.
    return err != QSerialPort::TimeoutError && err != QSerialPort::NoError;
}

bool SerialPortDevice::write(const uint8_t* data, int64_t len)
{
    if (!port_)
        return false;
    if (len <= 0)
        return true;
    const qint64 n = port_->write(reinterpret_cast<const char*>(data), len);
    if (n != len)
        return false;
    // Waits until every byte has left Qt's buffer: without limit on a hub's link, within
    // writeWaitMs for the whole write on a probe link.
    const int limit = writeWaitMs();
    QElapsedTimer timer;
    timer.start();
    while (port_->bytesToWrite() > 0) {
        int wait = -1;
        if (limit >= 0) {
            // Each pass gets only what is left of the limit: with 500 ms and 180 gone it waits
            // 320. Past the limit the value is raised to 0, since Qt takes -1 as waiting without
            // end.
            wait = int(limit - timer.elapsed());
            if (wait < 0)
                wait = 0;
        }
        if (!port_->waitForBytesWritten(wait) || (limit >= 0 && timer.elapsed() >= limit &&
                                                   port_->bytesToWrite() > 0)) {
            qDebug().noquote() << QString::fromStdString(elapsedLogPrefix()) << "serial"
                               << port_->portName() << "write failed:" << port_->errorString();
            return false;
        }
    }
    return port_->flush();
}

bool SerialPortDevice::waitForReadyRead(int msecs)
{
    if (!port_)
        return false;
    if (port_->bytesAvailable() > 0)
        return true;
    return port_->waitForReadyRead(msecs);
}

bool SerialPortDevice::waitForWork(int msecs)
{
    if (!port_)
        return false;
    if (port_->bytesAvailable() > 0)
        return true;
    const int fd = int(port_->handle());
    // Without both descriptors a wake() would go unseen, so a longer wait is cut to 5 ms and the
    // caller gets to look again soon.
    if (fd < 0 || wakeFd_ < 0)
        return waitForReadyRead(std::min(msecs, 5));
    // A wake() made before this poll is not lost, because the eventfd stays readable until it is
    // read.
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int n = ::poll(fds, 2, msecs < 0 ? -1 : msecs);
    if (n <= 0)
        return false;
    if (fds[1].revents & POLLIN) {
        uint64_t count = 0;
        // Empties the counter so that wake-ups already made do not end the next wait too. A
        // wake-up alone returns false, as no bytes came.
        while (::read(wakeFd_, &count, sizeof count) == ssize_t(sizeof count)) {}
    }
    if (!(fds[0].revents & (POLLIN | POLLERR | POLLHUP)))
        return false;
    // the port reads what came (or notes its failure)
    if (port_->waitForReadyRead(0) || port_->bytesAvailable() > 0)
        return true;
    // Only the wake descriptor is polled here, so wake() still cuts the pause short.
    if (fds[0].revents & (POLLERR | POLLHUP)) {
        // a failed or hung-up line stays readable: wait the rest as a poll would, not spin
        ::poll(&fds[1], 1, std::min(msecs < 0 ? 5 : msecs, 5));
    }
    return false;
}

void SerialPortDevice::wake()
{
    if (wakeFd_ < 0)
        return;
    const uint64_t one = 1;
    const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    (void)written;  // a full counter means a wake-up is pending anyway
}

int64_t SerialPortDevice::read(uint8_t* buf, int64_t maxLen)
{
    if (!port_ || maxLen <= 0)
        return 0;
    const qint64 n = port_->read(reinterpret_cast<char*>(buf), maxLen);
    // A failed read also gives 0; hasError() is what tells it from an empty line.
    return n > 0 ? n : 0;
}

std::string SerialPortDevice::name() const
{
    return port_ ? port_->portName().toUtf8().toStdString() : std::string();
}

} // namespace zucore::comm::internal
