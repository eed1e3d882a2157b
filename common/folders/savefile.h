#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at `path` with `data`: written to a temporary file beside it and
// renamed over the old one only when every byte was written, so a failed write (full disk,
// size limit, no permission) leaves the old file as it was. False on any failure.
bool saveFileContents(const QString& path, const QByteArray& data);
