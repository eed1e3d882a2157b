// calibdefaults <output folder>: one calibration-data file per sensor combination, from a
// fresh avatar of the solver library in that combination.
#include <QDir>
#include <QFile>
#include <QString>
#include <QXmlStreamWriter>
#include <cstdio>
#include <cstring>

#include "common/usage/usage.h"
#include "external/kvlib/include/kvlib.h"
#include "platform/process/filesizelimit.h"

namespace {

// The file text serves as avatar name, as the name stored in the record and as the file name
// before ".xml".
struct Default {
    const char* file;
    int libraryMode;  // both arm modes are the library's one-arm mode
};

const Default kDefaults[5] = {{"10-N L arm", 0}, {"11-N upper", 1}, {"31-N full", 2}, {"7-N lower", 3}, {"10-N R arm", 0}};

// Element names for KVCalibrationData::dimensions, matched by position: the order here must follow
// that array, and the loop in document counts to the same 12.
const char* const kSegments[12] = {"Head",     "Neck",     "Body",     "ShoulderWidth", "UpperArm",   "Forearm",
                                   "Palm",     "HipWidth", "UpperLeg", "LowerLeg",      "HeelHeight", "FootLength"};

// Six significant digits without trailing zeros, so 1.75f gives "1.75". QString::number ignores
// the locale and writes a decimal point everywhere.
QString num(float v) { return QString::number(static_cast<double>(v), 'g', 6); }
QString vec(const float v[3]) { return num(v[0]) + ' ' + num(v[1]) + ' ' + num(v[2]); }

QByteArray document(const KVCalibrationData& c) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement("CalibrationData");
    w.writeAttribute("version", "1.0");
    w.writeTextElement("AvatarIndex", QString::number(c.avatarIndex));
    // strnlen stops at the end of the array, so a name that fills it without a terminator is not
    // read past its end.
    w.writeTextElement("AvatarName", QString::fromLatin1(c.name, static_cast<int>(strnlen(c.name, sizeof c.name))));
    w.writeStartElement("BodyDimension");
    for (int i = 0; i < 12; ++i) w.writeTextElement(kSegments[i], num(c.dimensions[i]));
    w.writeEndElement();
    w.writeTextElement("FaceDirection", vec(c.faceDirection));
    w.writeTextElement("LeftDirection", vec(c.leftDirection));
    const char* names[3] = {"BoneDirections", "BoneLeft", "AccData"};
    // Each entry points to an array of three-float rows, one row per bone, which lets one loop
    // write all three sections. names and lists must stay in the same order.
    const float(*lists[3])[3] = {c.boneDir, c.boneLeft, c.accData};
    for (int l = 0; l < 3; ++l) {
        w.writeStartElement(names[l]);
        for (int b = 0; b < KV_BONE_COUNT; ++b) w.writeTextElement("data", vec(lists[l][b]));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

}  // namespace

namespace {

const char* const kUsage =
    "usage: calibdefaults <output folder>\n"
    "Writes one calibration-data file per sensor combination, from a fresh avatar of the solver\n"
    "library in that combination (run by the build).\n";

}  // namespace

int main(int argc, char** argv) {
    platform::ignoreFileSizeSignal();
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    if (argc != 2) {
        std::fprintf(stderr, "usage: calibdefaults <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "calibdefaults: cannot create %s\n", argv[1]);
        return 1;
    }
    if (!KVLibInit(nullptr)) {
        std::fprintf(stderr, "calibdefaults: the solver library did not start\n");
        return 1;
    }
    // Once the library has started, failures set status and break instead of returning, so that
    // KVLibRelease runs on every path. Files written before a failure remain.
    int status = 0;
    for (const Default& d : kDefaults) {
        const int avatar = KVCreateAvatar();
        if (avatar < 0) {
            std::fprintf(stderr, "calibdefaults: no avatar: %s\n", KVGetLastErrorMessage());
            status = 1;
            break;
        }
        KVSetAvatarName(avatar, d.file);
        // The combination must be set before the calibration data is read, because the record is
        // meant to describe the avatar in that mode.
        KVSetSensorCombinationMode(avatar, d.libraryMode);
        KVCalibrationData record;
        // Fields that the library does not fill in are then written as zeros rather than as
        // leftover stack contents.
        std::memset(&record, 0, sizeof record);
        KVGetCalibrationData(avatar, &record);
        // Puts the table's name into the record whatever the library returned; snprintf cuts it to
        // the array and always terminates it.
        std::snprintf(record.name, sizeof record.name, "%s", d.file);
        KVRemoveAvatar(avatar);
        QFile out(folder + '/' + d.file + ".xml");
        const QByteArray text = document(record);
        // The flush belongs to the check: QFile buffers its writes, so a full disk may show only
        // when the bytes are pushed out.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size() || !out.flush()) {
            std::fprintf(stderr, "calibdefaults: cannot write %s\n", qPrintable(out.fileName()));
            status = 1;
            break;
        }
    }
    KVLibRelease();
    return status;
}
