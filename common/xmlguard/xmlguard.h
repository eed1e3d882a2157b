#pragma once
// The limits every XML file the program reads is held to, kept in one place: a size, a
// nesting depth, a number of attributes per element and a length of a start tag that real
// files never reach, UTF-8 or UTF-16 only (what the program writes is UTF-8), and no
// document type declaration (its entities could grow without end). A file past a limit is refused with the reason,
// before any reader builds on it.
#include <QByteArray>
#include <QString>

class QDomDocument;

namespace xmlguard {

// Parameter files, layouts of sensor maps, shortcuts, body profiles and calibration data
// are a few kilobytes and nest fewer than ten levels.
constexpr qint64 kMaxBytes = 1024 * 1024;
constexpr int kMaxDepth = 64;
// Their elements hold fewer than ten attributes; the parsers' duplicate check takes time
// that grows with the square of an element's count.
constexpr int kMaxAttributes = 64;
// Their start tags are a few dozen bytes; a long one keeps both readers busy however few
// attributes it holds.
constexpr int kMaxTagBytes = 16 * 1024;

// The whole file when it holds at most kMaxBytes; false with the reason otherwise (also
// when it cannot be read). Works for resource paths too.
bool readFile(const QString& path, QByteArray* out, QString* why = nullptr);
// False with the reason when the bytes pass a limit. A document that is not well-formed
// is looked at up to its fault and passes: its own reader reports the fault.
bool withinLimits(const QByteArray& xml, QString* why = nullptr);
// The document's content when the bytes are within the limits and well-formed; false with
// the reason (and the line of a parse error) otherwise.
bool setContent(QDomDocument& doc, const QByteArray& xml, QString* why = nullptr, int* line = nullptr);

}  // namespace xmlguard
