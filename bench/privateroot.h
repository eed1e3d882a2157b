#pragma once
// A private root for one start of the capture program in a benchmark: home, data, cache,
// runtime and temporary folders below `root`, settings that skip the first-start dialogs and
// bind a free local port, and the environment that points the program there with its trace
// written to `trace`.
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QUdpSocket>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <vector>

namespace benchroot {

inline void prepare(const QString& root, std::initializer_list<const char*> extraFolders = {})
{
    for (const char* sub : {"home/.config/Tavrel", "data", "cache", "runtime", "tmp", "work"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    for (const char* sub : extraFolders)
        QDir(root).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(QDir(root).filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSettings store(QDir(root).filePath(QStringLiteral("home/.config/Tavrel/Vexo.conf")), QSettings::NativeFormat);
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    store.setValue(QStringLiteral("Settings/General/SorbelHostPort"), probe.localPort());
    store.setValue(QStringLiteral("UILayout3/EnableWelcomeShow"), false);
    store.setValue(QStringLiteral("UILayout3/EnableWizardShow"), false);
    store.setValue(QStringLiteral("UserTrack/RecentWorkDirectory"),
        QStringLiteral("<%1>").arg(QDir(root).filePath(QStringLiteral("work"))));
}

inline QProcessEnvironment environment(const QString& root, const QString& trace)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QDir(root).filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(root).filePath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(root).filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(root).filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(root).filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("TMPDIR"), QDir(root).filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("VEXO_TRACE_FILE"), trace);
    env.remove(QStringLiteral("VEXO_TEST_SCRIPT"));
    env.remove(QStringLiteral("LocalServerName"));
    return env;
}

// The median of the rounds that gave a figure (-1 marks a round that gave none); -1 when none did.
inline qint64 median(std::vector<qint64> v)
{
    v.erase(std::remove(v.begin(), v.end(), qint64(-1)), v.end());
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One line of rounds in ms and their median, the label padded to `width`.
inline void printRow(const char* what, const std::vector<qint64>& v, int width)
{
    std::printf("%-*s", width, what);
    for (qint64 x : v)
        std::printf(" %6lld", static_cast<long long>(x));
    std::printf("   median %lld ms\n", static_cast<long long>(median(v)));
}

}  // namespace benchroot
