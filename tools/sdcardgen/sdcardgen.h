#pragma once
// Writes SD-card recordings as a sensor set's hub stores them: per recording a folder of
// "T-POSE.bin", "A-POSE.bin", "S-POSE.bin", "SteadyPose.bin" and "CaptureData.bin", each a
// 28-byte header, an equipment section of device frames (when flag 2 is set) and the motion
// frames of a scripted performer. Written from the file layout with the test-side frame
// writer; nothing here reads files with product code. The same options give the same bytes.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <vector>

#include "tools/hubsim/wire/hubframes.h"
#include "tools/performer/performer.h"

namespace sdcardgen {

enum FilePart { TPose, APose, SPose, SteadyPose, Capture, PartCount };
// The file name of a part ("T-POSE.bin", ...).
QString partFileName(int part);

enum class Script {
    Short,  // 0.5 s standing, 1 s walking, 0.5 s standing
    WalkTurn  // walking and turning until the capture's length is covered
};

// One recording.
struct RecordingSpec {
    int hz = 120;  // data frequency (two samples per motion frame)
    unsigned seed = 1;  // the performer's mounting errors
    std::vector<int> bones;  // performer bones that carry a sensor; empty: all 17
    std::map<int, uint8_t> ids;  // sensor id in place of the performer's for a bone
    std::string sensorBoot = "1.0.0.1";
    std::string sensorApp = "1.0.0.36";
    std::map<uint8_t, bool> withoutVersions;  // sensors left out of the versions message
    std::string hubBoot = "1.0.0.2";
    std::string hubApp = "1.0.3.7";
    char hubLetters[5] = {'K', 'V', 'H', 'U', 'B'};
    uint32_t hubNumber = 4711;
    double poseSeconds[4] = {1.0, 1.0, 1.0, 1.0};  // T, A, S, steady
    // A pose the performer did not hold: walking through its file instead (T, A, S, steady).
    bool movedPoses[4] = {false, false, false, false};
    // A pose held in another pose's stance (0 T, 1 A, 2 S, 4 steady); -1: in its own.
    int poseStances[4] = {-1, -1, -1, -1};
    // How the performer holds the T, A and S stances, in degrees (performer::kAsTable: as the
    // pose table has it): the arms below the horizontal in each, and the thighs forward in S.
    double stanceArmsDownDeg[3] = {performer::kAsTable, performer::kAsTable, performer::kAsTable};
    double stanceThighsForwardDeg = performer::kAsTable;
    double headingDeg = 37;  // the performer's
    double captureSeconds = 2.0;
    Script script = Script::Short;
    bool noSensors = false;  // a capture section without sensor entries
    bool headerOnlyCapture = false;  // "CaptureData.bin" of 28 bytes, no flag
    bool badCaptureCrc = false;  // no capture frame a solver can take (see motionBytes)
    // The performer's segments in metres (Head, Neck, Body, ShoulderWidth, UpperArm, ForeArm,
    // Palm, HipWidth, UpperLeg, LowerLeg, HeelHeight, FootLength): a default profile's.
    float dims[12] = {
        0.1594f, 0.0947f, 0.5584f, 0.32f, 0.265f, 0.26f, 0.175f, 0.185f, 0.4187f, 0.4187f, 0.0769f, 0.25f};
};

// One sensor entry as the capture file announces it.
struct EntryInfo {
    uint8_t id = 0;
    QString identity;  // "KVS.." text form
    hubsim::wire::Version boot, app;  // zero when the versions message leaves it out
    int bone = -1;  // performer bone, -1 for none
};

// What a test may expect of one written file.
struct FileInfo {
    QString path;
    int64_t size = 0;
    bool readable = true;  // a reader must accept it
    int64_t dataOffset = 0;  // first byte of the motion data
    int64_t dataSize = 0;  // motion bytes a reader keeps
    int motionFrames = 0;
    uint32_t frequency = 0;  // data frequency of its section, 0 without one
    std::vector<EntryInfo> entries;  // in ascending sensor id
    int unknownMessages = 0;
    QString note;
};

struct RecordingInfo {
    QString folder;
    QString key;  // the key a reader gives it, empty when it must not be found
    bool complete = true;
    RecordingSpec spec;
};

struct Manifest {
    std::vector<FileInfo> files;
    std::vector<RecordingInfo> recordings;
    QJsonObject toJson() const;
    bool write(const QString& path) const;
    const FileInfo* file(const QString& path) const;
};

// Options of one motion-data file.
struct FileSpec {
    int part = Capture;
    bool flagged = true;
    bool unknownMessage = true;  // an extra message of an unknown id in the section
    int unknownPayload = 5;  // its payload size (places the frames that follow)
    bool shuffled = false;  // messages in another order, ids out of order, partial entries
    bool noiseAndBadCrc = false;  // noise bytes and a frame with a bad CRC in the section
    bool repeated = false;  // hub identity and sensor list twice, the later differs
    bool shortList = false;  // a sensor list frame with L < 13
    bool unevenList = false;  // a sensor list whose records do not fill the frame
    bool noMotion = false;  // nothing after the section
};

// The performer whose samples fill a part's motion data, and those frames.
performer::Performer performerFor(const RecordingSpec& rec, int part);
QByteArray motionBytes(const RecordingSpec& rec, int part, int* frames = nullptr);

// The bytes of one file of `rec` and what a reader must make of them.
QByteArray makeFile(const RecordingSpec& rec, const FileSpec& file, FileInfo* info);

// Writes the five files of `rec` into `folder` (created).
bool writeRecording(
    const QString& folder, const RecordingSpec& rec, Manifest* manifest, const QString& key = QString());

// Single files: "good", "unflagged", "shuffled", "noise", "repeated", "straddle-chunk",
// "straddle-motion", "short-list", "uneven-list", "tiny", "huge-block" (a 33-byte equipment
// block announcing 2^32 - 1 entries), "cut-header", "cut-section", "cut-before-motion",
// "cut-in-motion". Each writes `dir`/<name>.bin.
QStringList fileVariants();
bool writeFileVariant(const QString& dir, const QString& name, Manifest* manifest);
// A good capture file cut after `length` bytes (`dir`/cut-<length>.bin).
bool writeCut(const QString& dir, int64_t length, Manifest* manifest);

// Trees: "nested", "twins", "missing", "case", "empty-capture", "hidden", "extras",
// "oldparent", "linkloop", "linkout", "deep20", and "card" (every one of them below one
// root). Each writes below `root`/<name>.
QStringList treeVariants();
bool writeTree(const QString& root, const QString& name, Manifest* manifest);

}  // namespace sdcardgen
