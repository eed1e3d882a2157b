#pragma once
// Runs the built assetgen: a command with its arguments, or a build whose written files are
// returned by path below the output folder.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace assetgentest {

// The exit code, with the error output in `error`.
inline int runTool(const QStringList& arguments, QString* error)
{
    QProcess p;
    p.setProgram(QStringLiteral(VS_BINARY_DIR "/bin/assetgen"));
    p.setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start();
    EXPECT_TRUE(p.waitForFinished(120000));
    *error = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitCode();
}

inline QMap<QString, QByteArray> runAssetgen(const QString& manifest, const QString& srcDir, const QString& outDir)
{
    QString error;
    EXPECT_EQ(runTool({"build", manifest, srcDir, outDir}, &error), 0) << error.toStdString();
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
