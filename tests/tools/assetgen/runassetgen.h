#pragma once
// Runs the built assetgen on a manifest and returns every file it wrote, by path below the
// output folder.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace assetgentest {

inline QMap<QString, QByteArray> runAssetgen(const QString& manifest, const QString& srcDir, const QString& outDir)
{
    QProcess p;
    p.setProgram(QStringLiteral(VS_BINARY_DIR "/bin/assetgen"));
    p.setArguments({"build", manifest, srcDir, outDir});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start();
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    QMap<QString, QByteArray> files;
    QDirIterator it(outDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(QDir(outDir).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return files;
}

}  // namespace assetgentest
