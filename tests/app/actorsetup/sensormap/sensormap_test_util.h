/*
 * Lets the sensor map tests share one application object and write fixture files whose paths they
 * can load.
 */
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace sensormaptest {

inline void ensureApp()
{
    // Static because QApplication keeps referring to argc and argv as long as it lives.
    static int argc = 1;
    static char name[] = "sensormap_test";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
    return path;
}

}  // namespace sensormaptest
