/*
 * Builds recording files in memory and writes them to disk, noting in a manifest what a reader
 * should make of each. makeFile() lays down the header, then the equipment section from section(),
 * then the frames from motionBytes(), and fills a FileInfo on the way. writeRecording(),
 * writeFileVariant() and writeCut() store such bytes, whole or damaged, while writeTree() arranges
 * recordings into folder layouts. sensorsOf() supplies section and motion data alike, so that both
 * normally use the same ids. The writers accept a null manifest; otherwise entries are appended in
 * call order, which writeTree() relies on when it marks the latest recording.
 */
#include "tools/sdcardgen/sdcardgen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/motion_packer.h"

namespace sdcardgen {

namespace {

using hubsim::wire::Bytes;
using hubsim::wire::Version;

constexpr uint8_t kSubHubVersions = 0x01;
constexpr uint8_t kSubIdentity = 0x15;
constexpr uint8_t kSubSensorList = 0x7C;
constexpr uint8_t kSubSensorVersions = 0x71;
// An id meant to be foreign to a reader: frames with it raise `unknownMessages` and add nothing to
// the entries.
constexpr uint8_t kSubUnknown = 0x42;
constexpr int kHeaderBytes = 28;
// Must equal the length of what motionFrame() returns. The cut and straddle variants compute file
// positions with it, so a different value would move their cuts and falsify the expected frame
// counts.
constexpr int kMotionBytes = 37;

Version version(const std::string& text)
{
    Version v;
    hubsim::wire::parseVersion(text, v);
    return v;
}

// Stores `v` with its lowest byte first, so 120 becomes 78 00 00 00 in hex. The four bytes from
// `at` must already exist in `b`.
void put32(QByteArray& b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

QByteArray header(bool flagged)
{
    QByteArray h(kHeaderBytes, '\0');
    put32(h, 0, 8);
    // Each replacement is exactly as long as the range it replaces. A longer or shorter tag would
    // shift the fields behind it and change the header's 28 bytes.
    h.replace(4, 3, "HMD");
    h.replace(12, 2, "ZU");
    h.replace(16, 2, "KV");
    put32(h, 20, 0x5A5A5A5A);  // reserved: left as the hub left it
    // Tells a reader whether an equipment section follows, so it has to agree with makeFile()
    // appending one.
    put32(h, 24, flagged ? 2u : 0u);
    return h;
}

void append(QByteArray& out, const Bytes& b)
{
    out.append(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
}

// `performerIndex` is the position in the performer's full sensor list, not in the filtered and
// sorted one. motionBytes() needs it to find the samples after sensorsOf() has dropped and
// reordered sensors.
struct Sensor {
    int bone;
    uint8_t id;
    int performerIndex;
};

performer::Config configFor(const RecordingSpec& rec)
{
    performer::Config c;
    // A rate of zero or below falls back to 120 for the performer.
    c.hz = rec.hz > 0 ? rec.hz : 120;
    c.seed = rec.seed;
    c.headingDeg = rec.headingDeg;
    std::copy(rec.dims, rec.dims + 12, c.dims);
    return c;
}

// Keeps the performer's sensors whose bone is in `rec.bones` (an empty list keeps them all) and
// swaps in ids from `rec.ids`.
std::vector<Sensor> sensorsOf(const RecordingSpec& rec)
{
    const performer::Performer p(configFor(rec));
    std::vector<Sensor> out;
    for (size_t i = 0; i < p.sensors().size(); ++i) {
        const performer::Sensor& s = p.sensors()[i];
        if (!rec.bones.empty() && std::find(rec.bones.begin(), rec.bones.end(), s.bone) == rec.bones.end())
            continue;
        const auto over = rec.ids.find(s.bone);
        out.push_back({s.bone, over != rec.ids.end() ? over->second : s.id, static_cast<int>(i)});
    }
    // Sorted after the ids are replaced, so an overridden id takes its new place. section() takes
    // front() as the lowest id on the strength of this order.
    std::sort(out.begin(), out.end(), [](const Sensor& a, const Sensor& b) { return a.id < b.id; });
    return out;
}

QString identityText(const hubsim::wire::SerialItem& it)
{
    return QStringLiteral("KVS%1%2%3")
        .arg(QLatin1Char(it.tail[0]))
        .arg(QLatin1Char(it.tail[1]))
        .arg(it.number, 6, 10, QLatin1Char('0'));
}

// Derives a repeatable serial from id and seed. For id 30 and seed 1 the letters are 'A' + 4 = 'E'
// and 'A' + (1 + 1) = 'C', the number is 100000 + 1110 + 1 = 101111, and identityText() gives
// "KVSEC101111".
hubsim::wire::SerialItem serialOf(uint8_t id, unsigned seed)
{
    hubsim::wire::SerialItem it;
    it.sensorId = id;
    it.tail[0] = static_cast<char>('A' + id % 26);
    it.tail[1] = static_cast<char>('A' + (id / 26 + seed) % 26);
    it.number = 100000u + id * 37u + seed;
    return it;
}

// The sequence numbers are fixed per message and do not follow the position in the file: the
// earlier copies written for `fs.repeated` carry 6 and 7, yet go out ahead of 1 to 5.
Bytes frame(uint8_t seq, uint8_t subtype, const Bytes& payload)
{
    return hubsim::wire::dataFrame(seq, hubsim::wire::kKovaHub, hubsim::wire::kHost, subtype, payload);
}

// The section's frames in their order; `info` gets the entries a reader keeps.
QByteArray section(const RecordingSpec& rec, const FileSpec& fs, FileInfo* info)
{
    // `noSensors` empties only the section. motionBytes() calls sensorsOf() itself and still
    // writes frames for the sensors, which then appear in no list.
    const std::vector<Sensor> sensors = rec.noSensors ? std::vector<Sensor>() : sensorsOf(rec);
    std::vector<hubsim::wire::SerialItem> serials;
    std::vector<hubsim::wire::SensorVersionItem> versions;
    // Keyed by sensor id, so the entries come out in ascending order even when the messages are
    // shuffled.
    std::map<uint8_t, EntryInfo> entries;
    for (const Sensor& s : sensors) {
        serials.push_back(serialOf(s.id, rec.seed));
        EntryInfo& e = entries[s.id];
        e.id = s.id;
        e.bone = s.bone;
        e.identity = identityText(serials.back());
        // Only the presence of the key counts; an id mapped to false is left out as well. Its
        // entry then keeps zero versions.
        if (!rec.withoutVersions.count(s.id)) {
            versions.push_back({s.id, version(rec.sensorBoot), version(rec.sensorApp)});
            e.boot = versions.back().boot;
            e.app = versions.back().app;
        }
    }
    if (fs.shuffled && !serials.empty()) {
        // Ids out of order; the lowest sensor only in the list, an extra one only in the
        // versions message.
        std::reverse(serials.begin(), serials.end());
        std::reverse(versions.begin(), versions.end());
        // `sensors` itself is not reversed, so its front is still the lowest id.
        const uint8_t lowest = sensors.front().id;
        versions.erase(std::remove_if(versions.begin(), versions.end(),
                           [lowest](const hubsim::wire::SensorVersionItem& v) { return v.sensorId == lowest; }),
            versions.end());
        // The entry was filled in the loop above, so its versions have to be zeroed again now that
        // the message no longer carries them.
        entries[lowest].boot = Version();
        entries[lowest].app = Version();
        const uint8_t extra = 0xF0;
        versions.push_back({extra, version("1.0.0.5"), version("1.0.0.9")});
        // No list names this id, so its entry keeps an empty identity and bone -1.
        EntryInfo& e = entries[extra];
        e.id = extra;
        e.boot = versions.back().boot;
        e.app = versions.back().app;
    }

    const Bytes hubVersions =
        frame(1, kSubHubVersions, hubsim::wire::hubVersionsPayload(version(rec.hubBoot), version(rec.hubApp)));
    const Bytes identity = frame(2, kSubIdentity, hubsim::wire::identityPayload(rec.hubLetters, rec.hubNumber));
    Bytes unknownPayload;
    for (int i = 0; i < fs.unknownPayload; ++i)
        unknownPayload.push_back(static_cast<uint8_t>(0x30 + i % 64));
    const Bytes unknown = frame(3, kSubUnknown, unknownPayload);
    // The payload is altered before it is framed, so a short or uneven list sits in a frame built
    // around the damaged content. What a reader trips over is the list itself, not a broken frame.
    Bytes listPayload = hubsim::wire::serialListWithRatePayload(serials, static_cast<uint32_t>(rec.hz));
    if (fs.shortList)
        listPayload.assign(3, 0x11);
    if (fs.unevenList)
        listPayload.insert(listPayload.end(), {0x21, 0x22, 0x23});
    const Bytes list = frame(4, kSubSensorList, listPayload);
    const Bytes sensorVersions = frame(5, kSubSensorVersions, hubsim::wire::sensorVersionsPayload(versions));

    QByteArray out;
    int unknownCount = 0;
    // These go first because the last message of a kind counts. The old list differs in rate (50)
    // and in its serial numbers, for example 601111 against 101111, so a reader that keeps the
    // first copy shows up in both.
    if (fs.repeated) {
        // Earlier copies that the later ones replace.
        append(out, frame(6, kSubIdentity, hubsim::wire::identityPayload("OLDHB", 1)));
        std::vector<hubsim::wire::SerialItem> old = serials;
        for (auto& it : old)
            it.number += 500000;
        append(out, frame(7, kSubSensorList, hubsim::wire::serialListWithRatePayload(old, 50)));
    }
    if (fs.shuffled) {
        append(out, sensorVersions);
        if (fs.unknownMessage) {
            append(out, unknown);
            ++unknownCount;
        }
        append(out, list);
        append(out, identity);
        append(out, hubVersions);
    } else {
        append(out, hubVersions);
        // Only this order has the noise; with `fs.shuffled` set, `noiseAndBadCrc` has no effect.
        // The intact identity frame follows the damaged one, so the expected entries stay the
        // same.
        if (fs.noiseAndBadCrc) {
            // A copy of the identity frame with a broken CRC, then noise without a start byte.
            Bytes bad = identity;
            bad[bad.size() - 2] ^= 0x5A;
            append(out, bad);
            out.append("\x01\x02\x03\x55\x66\x77\x10", 7);
        }
        append(out, identity);
        if (fs.unknownMessage) {
            append(out, unknown);
            ++unknownCount;
        }
        append(out, list);
        append(out, sensorVersions);
    }
    if (info) {
        // The rate travels inside the sensor list, so a list too short to hold it leaves the
        // frequency at 0.
        info->frequency = fs.shortList ? 0 : static_cast<uint32_t>(rec.hz);
        info->unknownMessages = unknownCount;
        info->entries.clear();
        // A list that cannot be split into records yields no entries at all, not even those known
        // from the versions message.
        if (!fs.shortList && !fs.unevenList)
            for (const auto& kv : entries)
                info->entries.push_back(kv.second);
    }
    return out;
}

}  // namespace

QString partFileName(int part)
{
    static const char* const names[PartCount] = {
        "T-POSE.bin", "A-POSE.bin", "S-POSE.bin", "SteadyPose.bin", "CaptureData.bin"};
    return part >= 0 && part < PartCount ? QString::fromLatin1(names[part]) : QString();
}

// Scripts the motion of one file. The four pose parts get a single phase, a walk or a held stance;
// any other part value gets the capture script.
performer::Performer performerFor(const RecordingSpec& rec, int part)
{
    performer::Performer p(configFor(rec));
    // Maps a part to its stance number. The two differ for SteadyPose, which is part 3 but stance
    // 4.
    static const int kPose[4] = {0, 1, 2, 4};
    if (part >= TPose && part <= SteadyPose) {
        if (rec.movedPoses[part])
            p.add({performer::Phase::Walk, rec.poseSeconds[part], 0, rec.poseSeconds[part]});
        else {
            const int stance = rec.poseStances[part] >= 0 ? rec.poseStances[part] : kPose[part];
            performer::Phase hold{performer::Phase::Hold, rec.poseSeconds[part], stance, 0};
            // The angles are looked up by stance, not by part: a T file held in stance 2 takes the
            // arm and thigh angles of S. Stance 4 has no such setting, and indexing with it would
            // run past the three-element array.
            if (stance >= 0 && stance <= 2)
                hold.armsDownDeg = rec.stanceArmsDownDeg[stance];
            if (stance == 2)
                hold.thighsForwardDeg = rec.stanceThighsForwardDeg;
            p.add(hold);
        }
        return p;
    }
    const double s = rec.captureSeconds;
    // The phases scale with the capture length: 2 seconds give 0.5, 1 and 0.5, while the 1 second
    // used by writeTree() gives 0.25, 0.5 and 0.25.
    if (rec.script == Script::Short) {
        p.add({performer::Phase::Stand, s * 0.25, 0, 0});
        p.add({performer::Phase::Walk, s * 0.5, 0, s * 0.5});
        p.add({performer::Phase::Stand, s * 0.25, 0, 0});
        return p;
    }
    // The opening second of standing is not shortened, so a capture of less than a second still
    // lasts one.
    p.add({performer::Phase::Stand, 1.0, 0, 0});
    double covered = 1.0;
    // Alternates walks of up to 8 seconds with turns of up to 3, clipping the last phase to the
    // length left. For 10 seconds: stand 1, walk 8, then a turn of 1 second with 180 * 1 / 3 = 60
    // degrees, which keeps the turning speed of a full one.
    while (covered < s) {
        const double walk = std::min(8.0, s - covered);
        p.add({performer::Phase::Walk, walk, 0, walk});
        covered += walk;
        if (covered >= s)
            break;
        const double turn = std::min(3.0, s - covered);
        p.add({performer::Phase::Turn, turn, 0, 180.0 * turn / 3.0});
        covered += turn;
    }
    return p;
}

// Writes one frame per sensor for each instant, in ascending sensor id within the instant.
// `frames`, if given, receives the number written, spoilt ones included.
QByteArray motionBytes(const RecordingSpec& rec, int part, int* frames)
{
    const performer::Performer p = performerFor(rec, part);
    const std::vector<Sensor> sensors = sensorsOf(rec);
    const int instants = p.instants();
    QByteArray out;
    out.reserve(instants * static_cast<int>(sensors.size()) * kMotionBytes);
    int count = 0;
    std::vector<performer::Sample> all;
    for (int n = 0; n < instants; ++n) {
        p.allSamples(n, &all);
        for (const Sensor& s : sensors) {
            // `all` holds two consecutive samples per performer sensor, so index 3 starts at
            // element 6. Both go into the same frame.
            const performer::Sample* smp = &all[2 * static_cast<size_t>(s.performerIndex)];
            hubsim::wire::RawSample raw[2];
            for (int k = 0; k < 2; ++k) {
                // the accelerometer field counts 1/204.8 g
                const double acc[3] = {smp[k].acc[0] * 204.8, smp[k].acc[1] * 204.8, smp[k].acc[2] * 204.8};
                raw[k] = hubsim::wire::sampleFromQuaternion(
                    smp[k].q.w, smp[k].q.x, smp[k].q.y, smp[k].q.z, acc, smp[k].gyro);
            }
            uint8_t packed[hubsim::wire::kPackedMotionBytes];
            hubsim::wire::packMotion(raw[0], raw[1], packed);
            // Only the capture is spoilt; the pose files of the same recording keep valid frames.
            const bool spoil = rec.badCaptureCrc && part == Capture;
            // Spoilt: the first frame is whole but from a sensor no list names, every other
            // one has a broken CRC.
            hubsim::wire::Bytes f =
                hubsim::wire::motionFrame(static_cast<uint8_t>(n), spoil && count == 0 ? uint8_t(0xEE) : s.id, packed);
            // Altered after the frame is complete, so the content no longer matches its check. The
            // XOR with a non-zero value is certain to change the byte. The sequence byte above is
            // the instant cut to 8 bits, shared by all sensors of that instant and back at 0 for
            // instant 256.
            if (spoil && count > 0)
                f[f.size() - 2] ^= 0x5A;
            append(out, f);
            ++count;
        }
    }
    if (frames)
        *frames = count;
    return out;
}

QByteArray makeFile(const RecordingSpec& rec, const FileSpec& fs, FileInfo* info)
{
    FileInfo local;
    // Lets the code below fill `fi` without asking each time whether the caller wants the result.
    // The reset drops whatever an earlier call left in `*info`.
    FileInfo& fi = info ? *info : local;
    fi = FileInfo();
    // Affects the capture part alone. It overrides `fs.flagged`, so the file is a bare header with
    // the flag clear and neither section nor motion data.
    const bool headerOnly = fs.part == Capture && rec.headerOnlyCapture;
    QByteArray out = header(fs.flagged && !headerOnly);
    if (fs.flagged && !headerOnly)
        out.append(section(rec, fs, &fi));
    // Taken between section and motion data, so it is 28 when there is no section.
    fi.dataOffset = out.size();
    int frames = 0;
    if (!fs.noMotion && !headerOnly)
        out.append(motionBytes(rec, fs.part, &frames));
    fi.motionFrames = frames;
    fi.dataSize = out.size() - fi.dataOffset;
    fi.size = out.size();
    // A damaged list makes the file unreadable, and so does a missing motion part when a section
    // was asked for. An unflagged file without motion data still counts as readable.
    fi.readable = !(fs.shortList || fs.unevenList || (fs.flagged && (fs.noMotion || headerOnly)));
    if (!fs.flagged) {
        fi.entries.clear();
        fi.frequency = 0;
    }
    return out;
}

namespace {

// Creates missing parent folders and replaces an existing file. A failed mkpath() needs no check
// of its own, because open() then fails. A partial write also counts as failure.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Takes the FileInfo by value so that the path can be set without touching the caller's copy.
void addFile(Manifest* m, FileInfo fi, const QString& path)
{
    fi.path = path;
    if (m)
        m->files.push_back(fi);
}

}  // namespace

// Stops at the first file that fails. Files written up to then stay on disk and in the manifest,
// but the recording itself is added only once all five are there.
bool writeRecording(const QString& folder, const RecordingSpec& rec, Manifest* manifest, const QString& key)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int part = 0; part < PartCount; ++part) {
        FileSpec fs;
        fs.part = part;
        FileInfo fi;
        const QByteArray bytes = makeFile(rec, fs, &fi);
        const QString path = QDir(folder).filePath(partFileName(part));
        if (!writeBytes(path, bytes))
            return false;
        addFile(manifest, fi, path);
    }
    if (manifest) {
        RecordingInfo r;
        r.folder = QDir(folder).absolutePath();
        // Tests for null, not for empty: an omitted key becomes the folder's name, while an empty
        // but non-null key is kept as given. `folder` should not end in a slash, since fileName()
        // would then be empty.
        r.key = key.isNull() ? QFileInfo(folder).fileName() : key;
        r.complete = !rec.headerOnlyCapture;
        r.spec = rec;
        manifest->recordings.push_back(r);
    }
    return true;
}

QStringList fileVariants()
{
    return {QStringLiteral("good"), QStringLiteral("unflagged"), QStringLiteral("shuffled"), QStringLiteral("noise"),
        QStringLiteral("repeated"), QStringLiteral("straddle-chunk"), QStringLiteral("straddle-motion"),
        QStringLiteral("short-list"), QStringLiteral("uneven-list"), QStringLiteral("tiny"),
        QStringLiteral("huge-block"), QStringLiteral("cut-header"), QStringLiteral("cut-section"),
        QStringLiteral("cut-before-motion"), QStringLiteral("cut-in-motion")};
}

namespace {

// Section offsets of the frames `fs` gives before the motion data.
bool crossesInSection(const RecordingSpec& rec, const FileSpec& fs, int at)
{
    FileInfo fi;
    const QByteArray sec = section(rec, fs, &fi);
    // Walk the frames by their length bytes (type 4: byte 6).
    int p = 0;
    while (p + 7 <= sec.size()) {
        const int len = static_cast<uint8_t>(sec[p + 6]);
        // A zero length would never advance `p`, and the walk would not end.
        if (len <= 0)
            return false;
        if (p < at && p + len > at)
            return true;
        p += len;
    }
    return false;
}

// Cuts the default capture file and adjusts what a reader can expect from the rest. `info` must
// not be null here, unlike in makeFile().
QByteArray cutGood(int64_t length, FileInfo* info)
{
    RecordingSpec rec;
    FileSpec fs;
    FileInfo full;
    QByteArray bytes = makeFile(rec, fs, &full);
    // Negative lengths become 0 and lengths past the end give the whole file. The size and the
    // note use this limited value.
    length = std::max<int64_t>(0, std::min<int64_t>(length, bytes.size()));
    bytes.truncate(static_cast<int>(length));
    *info = full;
    info->size = length;
    const int64_t motionBytes = length - full.dataOffset;
    // At least one whole motion frame must remain. A cut before `dataOffset` makes the count
    // negative, which fails this test too, so the division below never sees it.
    info->readable = motionBytes >= kMotionBytes;
    info->motionFrames = info->readable ? static_cast<int>(motionBytes / kMotionBytes) : 0;
    // Counts whole frames only. The "cut-in-motion" variant leaves 3 * 37 + 10 = 121 bytes, which
    // gives 3 frames and 111 bytes; the 10 left over are ignored.
    info->dataSize = int64_t(info->motionFrames) * kMotionBytes;
    if (!info->readable)
        info->entries.clear();
    info->note = QStringLiteral("cut after %1 bytes").arg(length);
    return bytes;
}

}  // namespace

// Builds one named file from default options plus the change its name asks for. An unknown name
// returns false before anything is written.
bool writeFileVariant(const QString& dir, const QString& name, Manifest* manifest)
{
    RecordingSpec rec;
    FileSpec fs;
    FileInfo fi;
    QByteArray bytes;
    const QString path = QDir(dir).filePath(name + QStringLiteral(".bin"));
    if (name == QLatin1String("good")) {
        bytes = makeFile(rec, fs, &fi);
    } else if (name == QLatin1String("unflagged")) {
        fs.flagged = false;
        bytes = makeFile(rec, fs, &fi);
    } else if (name == QLatin1String("shuffled")) {
        fs.shuffled = true;
        bytes = makeFile(rec, fs, &fi);
    } else if (name == QLatin1String("noise")) {
        fs.noiseAndBadCrc = true;
        bytes = makeFile(rec, fs, &fi);
    } else if (name == QLatin1String("repeated")) {
        fs.repeated = true;
        bytes = makeFile(rec, fs, &fi);
    } else if (name == QLatin1String("straddle-chunk")) {
        // A section frame runs across the reader's first 256-byte chunk.
        for (int k = 0; k < 200; ++k) {
            // Each longer payload pushes the list and versions frames further back until one lies
            // across the boundary. If no size fitted, the last one tried would be used.
            fs.unknownPayload = k;
            if (crossesInSection(rec, fs, 256))
                break;
        }
        bytes = makeFile(rec, fs, &fi);
    } else if (name == QLatin1String("straddle-motion")) {
        // The first motion frame runs across file byte 256 + 28.
        rec.bones = {0, 1, 2, 3};
        for (int k = 0; k < 237; ++k) {
            fs.unknownPayload = k;
            // Accepts a section of 220 to 255 bytes. With 230, the first motion frame covers
            // section offsets 230 to 266 and so spans 256.
            const int s = section(rec, fs, nullptr).size();
            if (s < 256 && s + kMotionBytes > 256)
                break;
        }
        bytes = makeFile(rec, fs, &fi);
    } else if (name == QLatin1String("short-list")) {
        fs.shortList = true;
        bytes = makeFile(rec, fs, &fi);
    } else if (name == QLatin1String("uneven-list")) {
        fs.unevenList = true;
        bytes = makeFile(rec, fs, &fi);
    } else if (name == QLatin1String("tiny")) {
        // One byte short of a complete header. makeFile() is not involved here, so size and
        // readability are set by hand.
        bytes = header(true).left(27);
        fi.readable = false;
        fi.size = 27;
    } else if (name == QLatin1String("huge-block")) {
        bytes = QByteArray(33, '\0');
        put32(bytes, 0, 120);
        // Fills the last four bytes, 29 to 32, so the file ends right after the announced count
        // and holds none of the entries.
        put32(bytes, 29, 0xFFFFFFFFu);
        fi.readable = false;
        fi.size = 33;
        fi.note = QStringLiteral("equipment block announcing 4294967295 entries");
    } else if (name.startsWith(QLatin1String("cut-"))) {
        FileInfo full;
        // Run only to learn where the motion data starts. cutGood() builds the file again from the
        // same defaults, so the offset holds for its bytes too.
        makeFile(rec, fs, &full);
        int64_t at = 0;
        if (name == QLatin1String("cut-header"))
            at = 20;
        else if (name == QLatin1String("cut-section"))
            at = kHeaderBytes + 40;
        else if (name == QLatin1String("cut-before-motion"))
            at = full.dataOffset;
        else if (name == QLatin1String("cut-in-motion"))
            at = full.dataOffset + 3 * kMotionBytes + 10;
        else
            return false;
        bytes = cutGood(at, &fi);
    } else {
        return false;
    }
    if (!writeBytes(path, bytes))
        return false;
    addFile(manifest, fi, path);
    return true;
}

bool writeCut(const QString& dir, int64_t length, Manifest* manifest)
{
    FileInfo fi;
    const QByteArray bytes = cutGood(length, &fi);
    // The name carries the requested length, even where cutGood() had to limit it.
    const QString path = QDir(dir).filePath(QStringLiteral("cut-%1.bin").arg(length));
    if (!writeBytes(path, bytes))
        return false;
    addFile(manifest, fi, path);
    return true;
}

QStringList treeVariants()
{
    return {QStringLiteral("nested"), QStringLiteral("twins"), QStringLiteral("missing"), QStringLiteral("case"),
        QStringLiteral("empty-capture"), QStringLiteral("hidden"), QStringLiteral("extras"),
        QStringLiteral("oldparent"), QStringLiteral("linkloop"), QStringLiteral("linkout"), QStringLiteral("deep20")};
}

// Writes one folder layout and records which recordings a search below it should find. Start from
// a fresh root: QFile::rename() does not replace an existing target, so "case" fails when its
// renamed file is already there.
bool writeTree(const QString& root, const QString& name, Manifest* manifest)
{
    const QDir base(QDir(root).filePath(name));
    if (!QDir().mkpath(base.path()))
        return false;
    RecordingSpec rec;
    // Short captures and poses keep the trees small; here the folders matter, not the motion.
    rec.captureSeconds = 1.0;
    for (double& s : rec.poseSeconds)
        s = 0.5;
    // The recording just written must not be found.
    auto absent = [manifest](const QString&) {
        // Changes the last manifest entry whatever folder is passed. It therefore has to run
        // straight after the writeRecording() it refers to, before another recording is added.
        if (manifest) {
            manifest->recordings.back().key.clear();
            manifest->recordings.back().complete = false;
        }
    };
    if (name == QLatin1String("nested")) {
        const QString outer = base.filePath(QStringLiteral("Outer"));
        return writeRecording(outer, rec, manifest) &&
            writeRecording(QDir(outer).filePath(QStringLiteral("Inner")), rec, manifest);
    }
    if (name == QLatin1String("twins")) {
        // Same folder name under two parents, so the second is expected under a key with a suffix.
        // Its seed, sensors and rate differ so that the two can be told apart.
        RecordingSpec second = rec;
        second.seed = 2;
        second.bones = {0, 1, 2, 3, 4, 5, 6};
        second.hz = 100;
        return writeRecording(base.filePath(QStringLiteral("A/Take01")), rec, manifest, QStringLiteral("Take01")) &&
            writeRecording(base.filePath(QStringLiteral("B/Take01")), second, manifest, QStringLiteral("Take01_2"));
    }
    if (name == QLatin1String("missing")) {
        const QString folder = base.filePath(QStringLiteral("NoSteady"));
        if (!writeRecording(folder, rec, manifest))
            return false;
        absent(folder);
        return QFile::remove(QDir(folder).filePath(QStringLiteral("SteadyPose.bin")));
    }
    if (name == QLatin1String("case")) {
        const QString folder = base.filePath(QStringLiteral("Lower"));
        if (!writeRecording(folder, rec, manifest))
            return false;
        absent(folder);
        return QFile::rename(
            QDir(folder).filePath(QStringLiteral("T-POSE.bin")), QDir(folder).filePath(QStringLiteral("t-pose.bin")));
    }
    if (name == QLatin1String("empty-capture")) {
        RecordingSpec empty = rec;
        empty.headerOnlyCapture = true;
        const QString folder = base.filePath(QStringLiteral("Empty"));
        if (!writeRecording(folder, empty, manifest))
            return false;
        absent(folder);
        return true;
    }
    if (name == QLatin1String("hidden")) {
        const QString folder = base.filePath(QStringLiteral(".secret/Take"));
        if (!writeRecording(folder, rec, manifest))
            return false;
        absent(folder);
        return writeRecording(base.filePath(QStringLiteral("Visible")), rec, manifest);
    }
    if (name == QLatin1String("extras")) {
        const QString folder = base.filePath(QStringLiteral("Take"));
        // Near misses of the expected names must not disturb the recording. This needs a file
        // system that distinguishes case; otherwise the last write would replace the real capture
        // file.
        return writeRecording(folder, rec, manifest) &&
            writeBytes(QDir(folder).filePath(QStringLiteral("notes.txt")), "taken on stage 2\n") &&
            writeBytes(QDir(folder).filePath(QStringLiteral("T-POSE.bin.bak")), QByteArray(100, 'x')) &&
            writeBytes(QDir(folder).filePath(QStringLiteral("CAPTUREDATA.BIN")), QByteArray(64, 'y'));
    }
    if (name == QLatin1String("oldparent")) {
        // A parent folder's name contains a part's file name, which would mislead a search that
        // matches against the whole path.
        return writeRecording(base.filePath(QStringLiteral("CaptureData.bin-old/Take")), rec, manifest);
    }
    if (name == QLatin1String("linkloop")) {
        const QString folder = base.filePath(QStringLiteral("Take"));
        // The first link resolves from inside Take to the tree's base, the second points at the
        // base directly. A search that follows links without remembering where it has been would
        // go round forever.
        return writeRecording(folder, rec, manifest) &&
            QFile::link(QStringLiteral(".."), QDir(folder).filePath(QStringLiteral("loop"))) &&
            QFile::link(base.path(), base.filePath(QStringLiteral("again")));
    }
    if (name == QLatin1String("linkout")) {
        // Placed beside the tree, not in it, so the link "out" is the only way there from the
        // base. The target is made absolute because a relative one would be resolved from the
        // link's own folder.
        const QString outside = QDir(root).filePath(name + QStringLiteral("-target/Outside"));
        if (!writeRecording(outside, rec, manifest))
            return false;
        absent(outside);
        return writeRecording(base.filePath(QStringLiteral("Inside")), rec, manifest) &&
            QFile::link(QFileInfo(outside).absoluteFilePath(), base.filePath(QStringLiteral("out")));
    }
    if (name == QLatin1String("deep20")) {
        QString path = base.path();
        for (int level = 1; level <= 20; ++level) {
            path = QDir(path).filePath(QStringLiteral("d%1").arg(level));
            // Take16 lies 16 levels below the base and is to be found, Take21 lies 21 levels down
            // and is not. A reader's depth limit therefore has to fall between 16 and 20.
            if (level == 15 && !writeRecording(QDir(path).filePath(QStringLiteral("Take16")), rec, manifest))
                return false;
        }
        const QString bottom = QDir(path).filePath(QStringLiteral("Take21"));
        if (!writeRecording(bottom, rec, manifest))
            return false;
        absent(bottom);
        return true;
    }
    return false;
}

// Exports what a test compares. Of a recording only folder, key and completeness are written, not
// its `spec`. The 64-bit sizes go in as double, which is exact up to 2^53.
QJsonObject Manifest::toJson() const
{
    auto versionText = [](const Version& v) {
        return QStringLiteral("%1.%2.%3.%4").arg(v.f[0]).arg(v.f[1]).arg(v.f[2]).arg(v.f[3]);
    };
    QJsonArray fs;
    for (const FileInfo& f : files) {
        QJsonArray es;
        for (const EntryInfo& e : f.entries)
            es.append(QJsonObject{{QStringLiteral("id"), e.id}, {QStringLiteral("identity"), e.identity},
                {QStringLiteral("boot"), versionText(e.boot)}, {QStringLiteral("app"), versionText(e.app)},
                {QStringLiteral("bone"), e.bone}});
        fs.append(QJsonObject{{QStringLiteral("path"), f.path}, {QStringLiteral("size"), double(f.size)},
            {QStringLiteral("readable"), f.readable}, {QStringLiteral("dataOffset"), double(f.dataOffset)},
            {QStringLiteral("dataSize"), double(f.dataSize)}, {QStringLiteral("motionFrames"), f.motionFrames},
            {QStringLiteral("frequency"), double(f.frequency)}, {QStringLiteral("unknownMessages"), f.unknownMessages},
            {QStringLiteral("entries"), es}, {QStringLiteral("note"), f.note}});
    }
    QJsonArray rs;
    for (const RecordingInfo& r : recordings)
        rs.append(QJsonObject{{QStringLiteral("folder"), r.folder}, {QStringLiteral("key"), r.key},
            {QStringLiteral("complete"), r.complete}});
    return QJsonObject{{QStringLiteral("files"), fs}, {QStringLiteral("recordings"), rs}};
}

bool Manifest::write(const QString& path) const
{
    return writeBytes(path, QJsonDocument(toJson()).toJson(QJsonDocument::Indented));
}

// Compares the path as plain text, so it must be spelled as the writer formed it. With duplicates
// the first entry wins. The pointer refers into `files` and becomes invalid once another file is
// added.
const FileInfo* Manifest::file(const QString& path) const
{
    for (const FileInfo& f : files)
        if (f.path == path)
            return &f;
    return nullptr;
}

}  // namespace sdcardgen
