/*
 * Turns a CalibrationData record into indented XML and back. Reading first passes the raw bytes
 * through xmlguard, then walks the elements by name. It fills the record as it goes and notes
 * which parts parsed; the result is true only when every required part was found. Writing uses the
 * same segment names and the same 167-entry lists, so a record with finite values reads back as
 * complete, with its numbers rounded to six significant digits.
 */
#include "zucore/solver/params/calibrationfile.h"

#include <QDebug>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>
#include <cstring>

#include "common/xmlguard/xmlguard.h"

namespace zucore::solver {

namespace calibrationfile_impl {

// The position here is also the index into `dimensions`, for reading and writing alike: "UpperArm"
// is entry 4. Reordering the names would assign the values in existing records to other segments.
const char* const kSegments[12] = {"Head",     "Neck",     "Body",     "ShoulderWidth", "UpperArm",   "Forearm",
                                   "Palm",     "HipWidth", "UpperLeg", "LowerLeg",      "HeelHeight", "FootLength"};
constexpr int kBones = 167;

// toFloat accepts "nan" and "inf", hence the isfinite check. `out` is written only on success, so
// a bad text leaves the earlier value in place.
bool parseFloat(const QString& text, float& out) {
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    if (!ok || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseVector(const QString& text, float out[3]) {
    // Only spaces separate the parts, and runs of them count as one. A line break at the end is
    // trimmed by parseFloat, but "1\n2 3" gives two parts and fails.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 3) return false;
    float v[3];
    for (int i = 0; i < 3; ++i)
        if (!parseFloat(parts[i], v[i])) return false;
    // Copied only once all three parts have parsed, so a half-read vector never reaches the
    // caller.
    std::memcpy(out, v, sizeof v);
    return true;
}

// The text of the element the reader stands on; the reader ends on its end element.
QString elementText(QXmlStreamReader& r) {
    return r.readElementText(QXmlStreamReader::SkipChildElements);
}

// Reads the children of a list element into `list`; answers how many entries were taken.
int readList(QXmlStreamReader& r, float list[][3]) {
    int taken = 0;
    int seen = 0;
    while (r.readNextStartElement()) {
        const QString text = elementText(r);
        // `seen` counts every child, good or bad, so an entry that fails to parse still uses up
        // its slot and later ones keep their bone index. If only the third of 167 fails, slot 2 is
        // left untouched and the result is 166, which the caller takes as incomplete.
        if (seen++ >= kBones) continue;  // entries past the last bone are ignored
        if (parseVector(text, list[seen - 1])) ++taken;
    }
    return taken;
}

// Six significant digits: 1.2345678 becomes "1.23457". A non-finite value would be written as a
// word that parseFloat refuses.
QString number(float v) { return QString::number(static_cast<double>(v), 'g', 6); }
QString vectorText(const float v[3]) {
    return QStringLiteral("%1 %2 %3").arg(number(v[0]), number(v[1]), number(v[2]));
}

}  // namespace calibrationfile_impl

bool readCalibrationFile(const QByteArray& xml, CalibrationData& out) {
    using namespace calibrationfile_impl;
    out = CalibrationData{};
    QString why;
    if (!xmlguard::withinLimits(xml, &why)) {
        qWarning() << "calibration file refused:" << why;
        return false;
    }
    QXmlStreamReader r(xml);
    bool dims[12] = {};
    bool face = false, left = false;
    int dirs = 0, lefts = 0, accs = 0;
    while (!r.atEnd() && !r.hasError()) {
        if (r.readNext() != QXmlStreamReader::StartElement) continue;
        const QStringRef name = r.name();
        if (name == QLatin1String("AvatarIndex")) {
            bool ok = false;
            const int v = elementText(r).trimmed().toInt(&ok);
            // Neither the index nor the name counts towards completeness; an index that does not
            // parse keeps its default.
            if (ok) out.avatarIndex = v;
        } else if (name == QLatin1String("AvatarName")) {
            const QByteArray bytes = elementText(r).toLocal8Bit().left(63);
            // Cleared first, so a shorter name in a repeated element leaves no tail of the earlier
            // one.
            std::memset(out.name, 0, sizeof out.name);
            std::memcpy(out.name, bytes.constData(), static_cast<size_t>(bytes.size()));
        } else if (name == QLatin1String("BodyDimension")) {
            while (r.readNextStartElement()) {
                // Copied to a QString because elementText moves the reader on, and name() only
                // refers to the reader's own buffer.
                const QString seg = r.name().toString();
                const QString text = elementText(r);
                for (int i = 0; i < 12; ++i)
                    if (seg == QLatin1String(kSegments[i]) && parseFloat(text, out.dimensions[i])) dims[i] = true;
            }
        } else if (name == QLatin1String("FaceDirection")) {
            // parseVector stands before `|| face` so that it runs for a repeated element too. A
            // repeat that fails keeps the earlier vector and flag.
            face = parseVector(elementText(r), out.faceDirection) || face;
        } else if (name == QLatin1String("LeftDirection")) {
            left = parseVector(elementText(r), out.leftDirection) || left;
        } else if (name == QLatin1String("BoneDirections")) {
            // A repeated list writes over the slots from 0 again, and its count replaces the
            // earlier one.
            dirs = readList(r, out.boneDir);
        } else if (name == QLatin1String("BoneLeft")) {
            lefts = readList(r, out.boneLeft);
        } else if (name == QLatin1String("AccData")) {
            accs = readList(r, out.accData);
        }
    }
    // A file cut off after its last list has all its counts but still fails here, as its root
    // element is never closed.
    if (r.hasError()) return false;
    for (bool d : dims)
        if (!d) return false;
    return face && left && dirs == kBones && lefts == kBones && accs == kBones;
}

QByteArray writeCalibrationFile(const CalibrationData& record) {
    using namespace calibrationfile_impl;
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("CalibrationData"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    w.writeTextElement(QStringLiteral("AvatarIndex"), QString::number(record.avatarIndex));
    // strnlen stops at the array's end, so a name that fills the whole array without a terminator
    // is not read past it.
    const size_t nameLen = strnlen(record.name, sizeof record.name);
    w.writeTextElement(QStringLiteral("AvatarName"), QString::fromLatin1(record.name, static_cast<int>(nameLen)));
    w.writeStartElement(QStringLiteral("BodyDimension"));
    for (int i = 0; i < 12; ++i) w.writeTextElement(QLatin1String(kSegments[i]), number(record.dimensions[i]));
    w.writeEndElement();
    w.writeTextElement(QStringLiteral("FaceDirection"), vectorText(record.faceDirection));
    w.writeTextElement(QStringLiteral("LeftDirection"), vectorText(record.leftDirection));
    const struct {
        const char* name;
        const float (*list)[3];
    } lists[3] = {{"BoneDirections", record.boneDir}, {"BoneLeft", record.boneLeft}, {"AccData", record.accData}};
    for (const auto& l : lists) {
        w.writeStartElement(QLatin1String(l.name));
        for (int b = 0; b < kBones; ++b) w.writeTextElement(QStringLiteral("data"), vectorText(l.list[b]));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

}  // namespace zucore::solver
