#pragma once
// One exported file's outcome as the export dialog reports it.
#include <QMetaType>
#include <QString>
#include <QVector>

struct ExportOutcome {
    QString file;  // the target
    bool delivered = false;
    QString reason;  // why not, or what the delivered file lacks; empty when complete

    bool failed() const { return !delivered || !reason.isEmpty(); }
};
using ExportOutcomes = QVector<ExportOutcome>;

Q_DECLARE_METATYPE(ExportOutcome)
Q_DECLARE_METATYPE(ExportOutcomes)
