#pragma once
// Points HOME, the XDG folders, TMPDIR, the capture program's instance folder and the user settings into `root`, so that a test
// never reads or writes the user's own files. Call before the application object exists.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>

namespace vstest {

inline void redirectHome(const QString& root)
{
    for (const char* sub : {"home", "config", "data", "cache", "runtime", "tmp"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", (root + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    // The capture program's single-instance socket and locks: a folder of this test's own.
    qputenv("VEXO_INSTANCE_FOLDER", (root + "/runtime").toUtf8());
    qputenv("TMPDIR", (root + "/tmp").toUtf8());
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root + "/config");
}

// True when the test program is only asked to list its tests or for its help (the flags
// Google Test answers with its help text): such a run needs no home, display or services.
inline bool listingOnly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.startsWith("--gtest_list_tests") || a == "--help" || a == "-h" || a == "-?" || a == "/?" ||
            a == "--gtest_help")
            return true;
    }
    return false;
}

} // namespace vstest
