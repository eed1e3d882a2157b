/*
 * Takes the suffix out of a type's name by its "(*" and ")", so "Processed BVH(*.bvh)" gives
 * ".bvh".
 */
#include "app/export/exporttypes.h"

#include <QRegularExpression>

namespace exporttypes {

QString suffixOf(const QString& type)
{
    static const QRegularExpression pattern(QStringLiteral("\\(\\*(.\\w*)\\)"));
    const QRegularExpressionMatch m = pattern.match(type);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace exporttypes
