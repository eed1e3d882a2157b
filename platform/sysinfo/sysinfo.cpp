/*
 * Builds a description of the computer from the text of two Linux files and a few values asked of
 * the running system. Gathering and parsing are kept apart: the running source collects the raw
 * bytes and hands them to describeFrom, which opens no file itself. Callers get their source from
 * systemInfoSource, which answers the installed one or a built-in fallback. The installed pointer
 * is shared by the process without a lock, so callers must not replace it while another thread
 * looks it up.
 */
#include "platform/sysinfo/sysinfo.h"

#include <QFile>
#include <QList>
#include <QSysInfo>

#include <unistd.h>

namespace platform {
namespace {

QByteArray readSmallFile(const char* path)
{
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // /proc files report no size; a bounded read keeps a huge cpuinfo harmless.
    return f.read(1 << 20);
}

class RunningSystemInfo : public SystemInfoSource
{
public:
    SystemDescription describe() override
    {
        // sysconf answers -1 on failure, which is passed on below as 0 processors.
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
#if defined(__x86_64__)
        const bool x86 = true;
#else
        const bool x86 = false;
#endif
        SystemDescription d = describeFrom(
            readSmallFile("/etc/os-release"), readSmallFile("/proc/cpuinfo"), online > 0 ? int(online) : 0, x86);
        // Covers an unreadable os-release as well as one without a PRETTY_NAME line, since both
        // leave the name empty.
        if (d.productName.isEmpty())
            d.productName = QSysInfo::prettyProductName();
        return d;
    }
};

SystemInfoSource* installed = nullptr;

QByteArray unquote(QByteArray v)
{
    v = v.trimmed();
    // The length test keeps a lone quote from counting as both its opening and its closing mark;
    // unequal quotes stay as they are.
    if (v.size() >= 2 && (v.startsWith('"') || v.startsWith('\'')) && v.endsWith(v.at(0)))
        v = v.mid(1, v.size() - 2);
    return v;
}

}  // namespace

SystemDescription describeFrom(const QByteArray& osRelease, const QByteArray& cpuInfo, int onlineCount, bool x86_64)
{
    SystemDescription d;
    for (const QByteArray& line : osRelease.split('\n')) {
        if (line.startsWith("PRETTY_NAME="))
            d.productName = QString::fromUtf8(unquote(line.mid(12)));
    }
    bool haveName = false, haveFamily = false, haveModel = false, haveStepping = false;
    int model = 0, stepping = 0;
    // The first processor's block describes them all.
    for (const QByteArray& line : cpuInfo.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0) {
            // Blank lines before the first model name do not end the block.
            if (line.trimmed().isEmpty() && haveName)
                break;
            continue;
        }
        const QByteArray key = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Keys are compared whole, so "model name" is never taken for "model", and the flags keep
        // the first value of each.
        if (key == "model name" && !haveName) {
            d.processorName = QString::fromUtf8(value);
            haveName = true;
        } else if (key == "cpu family" && !haveFamily) {
            d.processorLevel = value.toInt();
            haveFamily = true;
        } else if (key == "model" && !haveModel) {
            model = value.toInt();
            haveModel = true;
        } else if (key == "stepping" && !haveStepping) {
            stepping = value.toInt();
            haveStepping = true;
        }
    }
    // Model 158 with stepping 10 gives 0x9e0a, which is 40458; larger values lose their upper
    // bits.
    d.processorRevision = ((model & 0xff) << 8) | (stepping & 0xff);
    d.processorCount = onlineCount;
    d.processorType = x86_64 ? 8664 : 0;
    return d;
}

SystemInfoSource& systemInfoSource()
{
    static RunningSystemInfo running;
    return installed ? *installed : running;
}

// Ownership does not pass: the caller keeps the source alive until it has been replaced.
SystemInfoSource* setSystemInfoSource(SystemInfoSource* source)
{
    SystemInfoSource* previous = installed;
    installed = source;
    return previous;
}

}  // namespace platform
