// What the take-opening benchmarks share: a scratch folder, a short take made by the sample
// tool (VS_SAMPLEREC, which the program's build names), and the solver's services started
// once in a Qt application of the program's name.
#ifndef BENCH_PLAYBACK_TAKEBENCH_H
#define BENCH_PLAYBACK_TAKEBENCH_H

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <string>

#include "tests/zucore/solver/solver_services.h"

namespace takebench {

inline QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A 3 s take of one actor at `path`; false when the sample tool failed.
inline bool makeShortTake(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral(VS_SAMPLEREC),
        {QStringLiteral("--output"), path, QStringLiteral("--seconds"), QStringLiteral("3")});
    return tool.waitForFinished(-1) && tool.exitCode() == 0;
}

inline void startServices(const char* programName)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {&name[0], nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    static QTemporaryDir data;
    solvertest::SolverServices::startUp(data.path().toStdString());
}

}  // namespace takebench

#endif
