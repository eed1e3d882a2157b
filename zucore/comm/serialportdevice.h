#pragma once
// Serial links to hubs at 921600 8N1, on a real port or a pseudo-terminal.
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QString>

#include "zucore/comm/iodevice.h"

namespace zucore::comm::internal {

class SerialPort : public QSerialPort {
public:
    using QSerialPort::QSerialPort;
};

class SerialPortDevice : public IODevice {
public:
    SerialPortDevice();
    ~SerialPortDevice() override;
    SerialPortDevice(const SerialPortDevice&) = delete;
    SerialPortDevice& operator=(const SerialPortDevice&) = delete;

    // Opens the port by its device path (/dev/ttyUSB0, a pty slave); false holds no port.
    bool open(const QString& path);
    // Opens a listed port through its system location.
    bool open(const QSerialPortInfo& info);
    void close();
    bool isOpen() const { return port_ != nullptr; }

    int64_t bytesAvailable() override;
    bool hasError() override;
    bool write(const uint8_t* data, int64_t len) override;
    bool waitForReadyRead(int msecs) override;
    int64_t read(uint8_t* buf, int64_t maxLen) override;
    std::string name() const override;
    int linkType() const override { return SerialLink; }
    // Sleeps on the port's descriptor until bytes come, msecs pass or wake() is called: an
    // idle link costs no wake-ups.
    bool waitForWork(int msecs) override;
    void wake() override;

protected:
    // -1 waits without limit.
    virtual int writeWaitMs() const { return -1; }
    SerialPort* port() const { return port_; }

private:
    bool configurePort(SerialPort& port);

    SerialPort* port_ = nullptr;
    int wakeFd_ = -1;  // an eventfd: wake() makes it readable
};

// The probe link: a write gives up after 500 ms.
class YTIODevice_SerialPortWithTimeOut : public SerialPortDevice {
protected:
    int writeWaitMs() const override { return 500; }
};

} // namespace zucore::comm::internal
