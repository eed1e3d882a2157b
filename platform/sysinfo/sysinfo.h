#pragma once
#include <QByteArray>
#include <QString>

#include <utility>

namespace platform {

// What a report tells about the computer.
struct SystemDescription {
    QString productName;  // the operating system's name, empty when unknown
    QString processorName;  // the processor's model name, empty when unknown
    int processorCount = 0;  // online processors
    int processorType = 0;  // 8664 on x86-64, 0 elsewhere
    int processorLevel = 0;  // the processor family
    int processorRevision = 0;  // model << 8 | stepping
};

class SystemInfoSource
{
public:
    virtual ~SystemInfoSource() = default;
    virtual SystemDescription describe() = 0;
};

// The installed source (the running system's when none is installed).
SystemInfoSource& systemInfoSource();
// Installs a source (null: the running system's) and returns the one replaced.
SystemInfoSource* setSystemInfoSource(SystemInfoSource* source);

// Reads os-release and cpuinfo text (split out so that fixtures can be read).
SystemDescription describeFrom(const QByteArray& osRelease, const QByteArray& cpuInfo, int onlineCount, bool x86_64);

// Answers a fixed description.
class FixedSystemInfo : public SystemInfoSource
{
public:
    explicit FixedSystemInfo(SystemDescription d)
        : d_(std::move(d))
    {}
    SystemDescription describe() override { return d_; }

private:
    SystemDescription d_;
};

}  // namespace platform
