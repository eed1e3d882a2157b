/*
 * Appends time-stamped lines to the trace file named in the environment, opening and closing it
 * for each line.
 */
#include "app/shell/tracelog.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QtGlobal>
#include <unistd.h>

namespace TraceLog {

namespace {
QByteArray tracePath()
{
    return qgetenv("VEXO_TRACE_FILE");
}
}  // namespace

bool isActive()
{
    return !tracePath().isEmpty();
}

void write(const QString& text)
{
    const QByteArray path = tracePath();
    if (path.isEmpty()) return;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    // Append mode lets several processes share one trace, and the process id tells their lines
    // apart.
    const QByteArray line = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
                            QByteArray::number(static_cast<qint64>(::getpid())) + ' ' + text.toUtf8() + '\n';
    file.write(line);
}

}  // namespace TraceLog
