/*
 * Reads a recorded motion file: a fixed header, an optional run of framed equipment messages, then
 * motion data to the end. Open checks the file and settles where the motion data begins; if the
 * header's flag announces equipment information, readSection decodes messages up to the first
 * motion message and gathers them into one record. The motion data is then taken piecewise with
 * readMotion or in one buffer through data, dataSize and takeData. Both ways share one file
 * position and one count of bytes read, so the buffer holds only what readMotion has not yet
 * taken.
 */
#include "sdcard/mdreader.h"

#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "zucore/comm/internal/msgcodec.h"
#include "zucore/comm/internal/msgids.h"

namespace zucore::solver {

namespace {

// Puts the value together byte by byte, low byte first, so neither the machine's byte order nor
// the pointer's alignment matters.
uint32_t rd32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t rd64(const uint8_t* p)
{
    return uint64_t(rd32(p)) | uint64_t(rd32(p + 4)) << 32;
}

void wr32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t rd16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

constexpr uint32_t kMsgHubVersions = 0x04010000;
constexpr uint32_t kMsgHubIdentity = 0x04150000;
constexpr uint32_t kMsgSensorList = 0x047C0000;
constexpr uint32_t kMsgSensorVersions = 0x0471C000;
constexpr size_t kMotionFrameBytes = 37;
constexpr size_t kChunk = 256;
// The largest buffer a QByteArray can hold, a little under 2 GiB.
constexpr int64_t kMaxData = INT_MAX - 64;

}  // namespace

// ---------------------------------------------------------------- MDHeader

MDHeader::MDHeader()
{
    std::memset(bytes_, 0, kSize);
    wr32(bytes_, 8);
    // Copies the letters without a closing zero; the bytes around them stay zero from the memset.
    std::memcpy(bytes_ + 4, "HMD", 3);
    std::memcpy(bytes_ + 12, "ZU", 2);
    std::memcpy(bytes_ + 16, "KV", 2);
}

MDHeader::~MDHeader() = default;

// Input shorter than the header replaces only its first bytes and leaves the rest as it was. A
// length of zero succeeds and changes nothing, even with a null pointer.
bool MDHeader::fromBytes(const uint8_t* bytes, size_t length)
{
    if (length > kSize || (length > 0 && !bytes))
        return false;
    if (length > 0)
        std::memcpy(bytes_, bytes, length);
    return true;
}

size_t MDHeader::size() const
{
    return kSize;
}

// The offset counts within the header, not within the destination. Testing it first keeps kSize -
// offset from wrapping around. A refusal returns 0, as does a request for zero bytes.
int MDHeader::toBytes(uint8_t* destination, size_t length, size_t offset) const
{
    if (!destination || offset > kSize || length > kSize - offset)
        return 0;
    std::memcpy(destination, bytes_ + offset, length);
    return static_cast<int>(length);
}

bool MDHeader::readFrom(QIODevice* source)
{
    if (!source)
        return false;
    // Reading into a local buffer leaves the header unchanged when the source runs short.
    uint8_t buf[kSize];
    const qint64 n = source->read(reinterpret_cast<char*>(buf), static_cast<qint64>(size()));
    return n == static_cast<qint64>(size()) && fromBytes(buf, size());
}

// True as soon as one of the given bits is set, not only when all are.
bool MDHeader::hasFlag(uint32_t bits) const
{
    return (flags() & bits) != 0;
}

// Does nothing when the flag is already clear, so a repeated call cannot subtract the size twice.
void MDHeader::removeExtension(uint32_t flag, uint32_t size)
{
    if (!hasFlag(flag))
        return;
    wr32(bytes_ + 24, flags() & ~flag);
    wr32(bytes_, lengthWord() - size);
}

uint32_t MDHeader::lengthWord() const
{
    return rd32(bytes_);
}

uint32_t MDHeader::flags() const
{
    return rd32(bytes_ + 24);
}

// ---------------------------------------------------------------- entries and block

QString MDSensorEntry::identityText() const
{
    return MDExKovaEquipInfo::identityText(bytes + 1);
}

// Fields 0 to 3 are 16-bit numbers at bytes 10, 12, 14 and 16 of the entry; another index gives 0.
// The application's versions follow in the same form from byte 18.
uint16_t MDSensorEntry::bootVersion(int field) const
{
    return field >= 0 && field < 4 ? rd16(bytes + 10 + 2 * field) : 0;
}

uint16_t MDSensorEntry::appVersion(int field) const
{
    return field >= 0 && field < 4 ? rd16(bytes + 18 + 2 * field) : 0;
}

MDExKovaEquipInfo::MDExKovaEquipInfo()
{
    // Layout of the block: data frequency in bytes 0 to 3, hub identity in 4 to 12, hub versions
    // in 13 to 28 and the entry count in 29 to 32.
    std::memset(block_, 0, kBlockSize);
}

MDExKovaEquipInfo::~MDExKovaEquipInfo() = default;

// Takes the block and as many entries as its count field states; bytes after the last entry are
// ignored. Members change only after all checks have passed, so refused input leaves the object as
// it was.
bool MDExKovaEquipInfo::fromBytes(const uint8_t* bytes, size_t length)
{
    if (!bytes || length < kBlockSize)
        return false;
    const uint64_t n = rd32(bytes + 29);
    // The count comes from the input, so it is bounded before it decides the size of an
    // allocation.
    if (n > kMaxEntries)
        return false;
    const uint64_t need = uint64_t(kBlockSize) + uint64_t(MDSensorEntry::kSize) * n;
    if (uint64_t(length) < need)
        return false;
    std::vector<MDSensorEntry> entries(static_cast<size_t>(n));
    for (size_t i = 0; i < entries.size(); ++i)
        std::memcpy(entries[i].bytes, bytes + kBlockSize + MDSensorEntry::kSize * i, MDSensorEntry::kSize);
    std::memcpy(block_, bytes, kBlockSize);
    entries_ = std::move(entries);
    return true;
}

size_t MDExKovaEquipInfo::size() const
{
    return kBlockSize + MDSensorEntry::kSize * entries_.size();
}

// Unlike the header's method of this name, this writes the whole record or nothing: the offset
// must be 0 and the length exactly size().
int MDExKovaEquipInfo::toBytes(uint8_t* destination, size_t length, size_t offset) const
{
    if (!destination || offset != 0 || length != size())
        return 0;
    std::memcpy(destination, block_, kBlockSize);
    // The count is written from the entries actually held, not from the copied block.
    wr32(destination + 29, count());
    for (size_t i = 0; i < entries_.size(); ++i)
        std::memcpy(destination + kBlockSize + MDSensorEntry::kSize * i, entries_[i].bytes, MDSensorEntry::kSize);
    return static_cast<int>(length);
}

// Reads the fixed block first, because only its count tells how many bytes of entries follow. On
// failure the object keeps its content, but the source has already moved on.
bool MDExKovaEquipInfo::readFrom(QIODevice* source)
{
    if (!source)
        return false;
    uint8_t head[kBlockSize];
    if (source->read(reinterpret_cast<char*>(head), kBlockSize) != qint64(kBlockSize))
        return false;
    const uint32_t n = rd32(head + 29);
    if (n > kMaxEntries)
        return false;
    QByteArray all(reinterpret_cast<const char*>(head), kBlockSize);
    const qint64 rest = qint64(MDSensorEntry::kSize) * n;
    const QByteArray tail = source->read(rest);
    if (tail.size() != rest)
        return false;
    all.append(tail);
    return fromBytes(reinterpret_cast<const uint8_t*>(all.constData()), size_t(all.size()));
}

int MDExKovaEquipInfo::kind() const
{
    return 4;
}

uint32_t MDExKovaEquipInfo::count() const
{
    return static_cast<uint32_t>(entries_.size());
}

bool MDExKovaEquipInfo::entry(uint32_t index, MDSensorEntry* out) const
{
    if (index >= entries_.size() || !out)
        return false;
    *out = entries_[index];
    return true;
}

bool MDExKovaEquipInfo::addEntry(const MDSensorEntry& entry)
{
    if (entries_.size() >= kMaxEntries)
        return false;
    entries_.push_back(entry);
    // Keeps the count field inside the block in step with the list.
    wr32(block_ + 29, count());
    return true;
}

void MDExKovaEquipInfo::setHubVersions(const uint8_t versions[16])
{
    std::memcpy(block_ + 13, versions, 16);
}

void MDExKovaEquipInfo::setHubIdentity(const uint8_t identity[9])
{
    std::memcpy(block_ + 4, identity, 9);
}

void MDExKovaEquipInfo::setDataFrequency(uint32_t hz)
{
    wr32(block_, hz);
}

uint32_t MDExKovaEquipInfo::dataFrequency() const
{
    return rd32(block_);
}

QString MDExKovaEquipInfo::hubIdentityText() const
{
    return identityText(block_ + 4);
}

QByteArray MDExKovaEquipInfo::block() const
{
    QByteArray b(reinterpret_cast<const char*>(block_), kBlockSize);
    wr32(reinterpret_cast<uint8_t*>(b.data()) + 29, count());
    return b;
}

// Five Latin-1 characters, then a 32-bit number padded to at least six digits: the letters ABCDE
// followed by the bytes 2A 00 00 00 give "ABCDE000042". Longer numbers are not cut.
QString MDExKovaEquipInfo::identityText(const uint8_t identity[9])
{
    QString text;
    for (int i = 0; i < 5; ++i)
        text.append(QChar::fromLatin1(static_cast<char>(identity[i])));
    text.append(QStringLiteral("%1").arg(rd32(identity + 5), 6, 10, QLatin1Char('0')));
    return text;
}

// ---------------------------------------------------------------- MDReader

struct MDReader::File {
    QFile file;
};

MDReader::MDReader() = default;

MDReader::~MDReader()
{
    close();
}

// Releases everything and records the reason, which close leaves untouched, so it can still be
// asked for afterwards. Returning false lets callers write it as their return statement.
bool MDReader::fail(Failure why)
{
    close();
    failure_ = why;
    return false;
}

const char* MDReader::describe(Failure failure)
{
    switch (failure) {
    case Failure::None:
        return "none";
    case Failure::CannotOpen:
        return "cannot be opened";
    case Failure::ShortFile:
        return "shorter than its header";
    case Failure::NoMotionData:
        return "ends before its motion data";
    case Failure::SectionTooLarge:
        return "equipment section over 64 KiB";
    case Failure::BadRecord:
        return "equipment record does not fit its frame";
    case Failure::TooLarge:
        return "motion data of 2 GiB or more";
    }
    // Reached only by a value outside the enumeration.
    return "unknown";
}

bool MDReader::Open(const QString& path)
{
    // The encoded name is a temporary that lives until the call returns, long enough for the other
    // overload.
    return Open(QFile::encodeName(path).constData());
}

bool MDReader::Open(const char* path)
{
    // Drops an earlier file first, so one reader can open several in turn. The reason and the
    // counters are reset here and not in close, which leaves them readable after closing.
    close();
    failure_ = Failure::None;
    unknownMessages_ = noiseBytes_ = badFrames_ = 0;
    cutTail_ = 0;
    if (!path)
        return fail(Failure::CannotOpen);
    // Only a regular file is read: a link, a FIFO or a device would not end like a file.
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(Failure::CannotOpen);
    struct stat st;
    // The open descriptor is examined, not the path, so the file checked is the very one read
    // later. Clearing the status flags takes O_NONBLOCK off again, which was needed only to keep
    // open from hanging on a FIFO.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return fail(Failure::CannotOpen);
    }
    file_ = std::make_unique<File>();
    // Once this succeeds the QFile owns the descriptor, and later failures leave closing it to
    // close().
    if (!file_->file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(Failure::CannotOpen);
    }
    // The size is taken once; bytes appended to the file later are not read.
    fileSize_ = file_->file.size();
    if (fileSize_ < static_cast<int64_t>(MDHeader::kSize))
        return fail(Failure::ShortFile);
    header_ = std::make_unique<MDHeader>();
    if (!header_->readFrom(&file_->file))
        return fail(Failure::ShortFile);
    // Without an equipment section the motion data starts right behind the header; readSection
    // moves this on.
    dataOffset_ = static_cast<int64_t>(MDHeader::kSize);
    // readSection has already closed the file and set the reason when it returns false.
    if (header_->hasFlag(MDHeader::kFlagEquipInfo) && !readSection())
        return false;
    if (fileSize_ - dataOffset_ > kMaxData)
        return fail(Failure::TooLarge);
    return true;
}

// Feeds the file to the codec in small chunks and handles each complete message until the first
// motion message appears. A known message of the wrong size fails the whole file, while an unknown
// one is merely counted. The results reach the members only at the end, so a failure leaves no
// half-filled record.
bool MDReader::readSection()
{
    using comm::MsgCodec;
    MsgCodec codec;
    if (codec.create(MsgCodec::Kova) != 1)
        return fail(Failure::BadRecord);
    std::map<uint8_t, MDSensorEntry> sensors;
    auto equip = std::make_unique<MDExKovaEquipInfo>();
    // A frame that starts inside the section's bound may run up to the longest frame past it.
    const int64_t feedLimit = kMaxSection + static_cast<int64_t>(comm::kMaxFrameBytes);
    int64_t fed = 0;
    bool found = false;
    uint64_t motionAt = 0;
    std::vector<uint8_t> record;
    char chunk[kChunk];

    // Sensor lists and sensor versions may come in either order; both fill the entry found by the
    // sensor's id. An id seen again overwrites the same part of its entry.
    auto entryOf = [&sensors](uint8_t id) -> MDSensorEntry& {
        MDSensorEntry& e = sensors[id];
        e.bytes[0] = id;
        return e;
    };
    // Decodes the oldest message into `record`; false when the codec gives nothing.
    auto decode = [&codec, &record](uint32_t id) {
        // The first call, without a buffer, asks for the size; the second has to fill exactly that
        // many bytes.
        const size_t need = codec.decodeCurrent(id, nullptr, 0, false);
        if (need == 0)
            return false;
        record.assign(need, 0);
        return codec.decodeCurrent(id, record.data(), record.size(), false) == need;
    };

    while (!found) {
        uint32_t id = 0;
        // Works through the messages already complete before more is read, so reading stops soon
        // after motion begins.
        while (codec.currentMessageId(&id)) {
            if (id == comm::kMsgMotion) {
                // The motion message is not popped: its offset, counted from the end of the
                // header, marks where the motion data starts.
                motionAt = codec.currentStreamOffset();
                found = true;
                break;
            }
            const uint8_t* frame = nullptr;
            size_t len = 0;
            codec.currentFrame(&frame, &len);
            // Stays 0 when the frame is missing or too short, and then fails the length tests of
            // both list messages.
            const size_t lengthByte = frame && len > 6 ? frame[6] : 0;
            switch (id) {
            case kMsgHubVersions:
                if (!decode(id) || record.size() != 17)
                    return fail(Failure::BadRecord);
                equip->setHubVersions(record.data() + 1);
                break;
            case kMsgHubIdentity:
                if (!decode(id) || record.size() != 10)
                    return fail(Failure::BadRecord);
                equip->setHubIdentity(record.data() + 1);
                break;
            case kMsgSensorList: {
                // Frame: 7 bytes, n records of 7, a 32-bit frequency, CRC and end byte.
                if (lengthByte < 13 || (lengthByte - 13) % 7 != 0)
                    return fail(Failure::BadRecord);
                // A length byte of 34 means (34 - 13) / 7 = 3 sensors. The decoded record must
                // then have 12 + 30 = 42 bytes: the frequency, a 64-bit count that must also say
                // 3, and ten bytes per sensor.
                const uint64_t n = (lengthByte - 13) / 7;
                if (!decode(id) || record.size() != 12 + 10 * n || rd64(record.data() + 4) != n)
                    return fail(Failure::BadRecord);
                equip->setDataFrequency(rd32(record.data()));
                for (uint64_t i = 0; i < n; ++i) {
                    const uint8_t* r = record.data() + 12 + 10 * i;
                    MDSensorEntry& e = entryOf(r[0]);
                    // Nine identity bytes go behind the id in byte 0 of the entry.
                    std::memcpy(e.bytes + 1, r + 1, 9);
                }
                break;
            }
            case kMsgSensorVersions: {
                if (lengthByte < 9 || (lengthByte - 9) % 7 != 0)
                    return fail(Failure::BadRecord);
                // A length byte of 23 means (23 - 9) / 7 = 2 sensors, and so a decoded record of 8
                // + 34 = 42 bytes, again with the count repeated inside.
                const uint64_t n = (lengthByte - 9) / 7;
                if (!decode(id) || record.size() != 8 + 17 * n || rd64(record.data()) != n)
                    return fail(Failure::BadRecord);
                for (uint64_t i = 0; i < n; ++i) {
                    const uint8_t* r = record.data() + 8 + 17 * i;
                    MDSensorEntry& e = entryOf(r[0]);
                    // Sixteen version bytes fill the entry from byte 10, where bootVersion and
                    // appVersion look for them.
                    std::memcpy(e.bytes + 10, r + 1, 16);
                }
                break;
            }
            default:
                ++unknownMessages_;
                break;
            }
            // Comes last, because the frame and the decoding above refer to the codec's current
            // message.
            codec.popMessage();
        }
        if (found)
            break;
        // Ends the search in a file that never shows a motion message, however long it is.
        if (fed >= feedLimit)
            return fail(Failure::SectionTooLarge);
        const qint64 n = file_->file.read(chunk, static_cast<qint64>(kChunk));
        if (n <= 0)
            return fail(Failure::NoMotionData);
        fed += n;
        codec.feed(chunk, static_cast<size_t>(n));
    }
    // More than the section's bound may have been fed to finish a frame, but the motion data
    // itself must still start within the bound.
    if (motionAt > static_cast<uint64_t>(kMaxSection))
        return fail(Failure::SectionTooLarge);
    noiseBytes_ = codec.noiseBytes();
    badFrames_ = codec.badFrames();
    dataOffset_ = static_cast<int64_t>(MDHeader::kSize + motionAt);
    // Chunks read past the start of the motion data. If it starts at 300, two chunks have moved
    // the file 212 bytes too far, and this takes it back.
    if (!file_->file.seek(dataOffset_))
        return fail(Failure::NoMotionData);
    // With size 0 only the flag is cleared and the length word stays. From here on a non-null
    // equipInfo(), not the header, tells that there was a section.
    header_->removeExtension(MDHeader::kFlagEquipInfo, 0);
    // The map is sorted, so the entries come in ascending order of id, one for each.
    for (const auto& kv : sensors)
        equip->addEntry(kv.second);
    equip_ = std::move(equip);
    return true;
}

// Everything behind the start of the motion data, including trailing zeros and a cut last frame;
// wholeMotionSize leaves those out.
int64_t MDReader::motionSize() const
{
    return file_ ? std::max<int64_t>(0, fileSize_ - dataOffset_) : 0;
}

// Returns the bytes handed over, 0 when nothing is left, and -1 without a file or destination,
// when the capacity is below one frame while more than that capacity is left, or when the file
// ends too early in a read that is not the last.
int64_t MDReader::readMotion(char* destination, int64_t capacity)
{
    const int64_t step = static_cast<int64_t>(kMotionFrameBytes);
    if (!file_ || !destination)
        return -1;
    const int64_t left = motionSize() - motionRead_;
    if (left <= 0)
        return 0;
    const bool last = left <= capacity;
    if (!last && capacity < step)
        return -1;
    // Every read but the last takes whole frames, so the next one starts on a frame boundary: with
    // 1000 bytes left and room for 100, it takes 2 * 37 = 74.
    const int64_t want = last ? left : capacity / step * step;
    int64_t got = 0;
    while (got < want) {
        const qint64 n = file_->file.read(destination + got, want - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got < want && !last)
        return -1;  // the file shrank under the reader
    // Counts what was asked for, so after a last read that came up short the next call answers 0.
    motionRead_ += want;
    // Ends at the end of the last whole motion frame when the file was cut inside one: the
    // frames before the cut hold their form, and the rest begins like one.
    const auto* p = reinterpret_cast<const uint8_t*>(destination);
    int64_t at = 0;
    // framesHold_ carries over between calls: one frame out of form anywhere turns off the
    // trimming below for the rest of the file.
    while (framesHold_ && at + step <= got) {
        if (!(p[at] == comm::kFrameStart && p[at + 1] == 9 && p[at + step - 1] == comm::kFrameEnd))
            framesHold_ = false;
        else
            at += step;
    }
    int64_t keep = got;
    // With 100 bytes in the last read and good frames at 0 and 37, the 26 bytes from 74 on are
    // dropped if they begin like a frame; 74 is returned and cutTail_ becomes 26.
    if (last && framesHold_ && at < got && got - at < step && p[at] == comm::kFrameStart &&
        (got - at < 2 || p[at + 1] == 9))
        keep = at;
    if (last)
        cutTail_ = got - keep;
    return keep;
}

// Returns the file offset just past the last byte that is not zero, or the start of the motion
// data when there are only zeros. Without a file it returns 0, and -1 when a read fails or the
// offset cannot be put back.
int64_t MDReader::contentEnd()
{
    if (!file_)
        return 0;
    const int fd = file_->file.handle();
    // The stretches of the file that hold data, from the motion data on: a hole of a sparse
    // file is passed over unread. Looking for them moves the descriptor's offset, which is
    // put back.
    const off_t back = ::lseek(fd, 0, SEEK_CUR);
    constexpr size_t kMostStretches = 4096;
    std::vector<std::pair<int64_t, int64_t>> stretches;
    for (int64_t at = dataOffset_; at < fileSize_;) {
        const off_t d = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        if (d < 0 && errno == ENXIO)
            break;  // a hole up to the end
        if (d < 0 || stretches.size() >= kMostStretches) {  // no help from the file system
            // Treats the rest as one stretch. Holes in it read as zeros, so the answer is the same
            // and only takes longer.
            stretches.emplace_back(at, fileSize_);
            break;
        }
        if (d >= fileSize_)
            break;
        off_t h = ::lseek(fd, d, SEEK_HOLE);
        if (h <= d || h > fileSize_)
            h = static_cast<off_t>(fileSize_);
        stretches.emplace_back(static_cast<int64_t>(d), static_cast<int64_t>(h));
        at = h;
    }
    // The QFile reads through this same descriptor, so a lost offset would make readMotion
    // continue in the wrong place.
    if (back < 0 || ::lseek(fd, back, SEEK_SET) != back)
        return -1;
    // From the end back, a block at a time, to the last byte other than zero.
    constexpr int64_t kBlock = 64 * 1024;
    std::vector<char> block(static_cast<size_t>(kBlock));
    for (auto it = stretches.rbegin(); it != stretches.rend(); ++it) {
        for (int64_t end = it->second; end > it->first;) {
            const int64_t from = std::max(it->first, end - kBlock);
            const int64_t n = end - from;
            // pread takes its own offset and leaves the descriptor's where it is.
            if (::pread(fd, block.data(), static_cast<size_t>(n), static_cast<off_t>(from)) != n)
                return -1;
            int64_t k = n;
            // Passes over zeros eight bytes at a time; the loop after it finds the exact byte
            // within the last word.
            while (k >= 8) {
                uint64_t w;
                std::memcpy(&w, block.data() + k - 8, 8);
                if (w != 0)
                    break;
                k -= 8;
            }
            while (k > 0 && block[static_cast<size_t>(k - 1)] == 0)
                --k;
            if (k > 0)
                return from + k;
            end = from;
        }
    }
    return dataOffset_;
}

// Measures from the start of the motion data, whatever readMotion has taken so far, and without
// moving the file position. Returns -1 when the file cannot be read.
int64_t MDReader::wholeMotionSize()
{
    const int64_t step = static_cast<int64_t>(kMotionFrameBytes);
    if (!file_)
        return 0;
    // Zeros at the end are no motion data: a capture padded to a size set in advance (or a
    // copy onto a larger file) ends with its last frame's end byte.
    const int64_t end = contentEnd();
    if (end < 0)
        return -1;
    const int64_t size = std::max<int64_t>(0, end - dataOffset_);
    // With 100 bytes of content, 26 are left after two frames. If they begin like a frame they are
    // a cut one and the answer is 74; otherwise they count as data and it stays 100.
    const int64_t rest = size % step;
    if (rest == 0)
        return size;
    uint8_t tail[kMotionFrameBytes];
    if (::pread(file_->file.handle(), tail, static_cast<size_t>(rest), static_cast<off_t>(end - rest)) != rest)
        return -1;
    const bool cut = tail[0] == comm::kFrameStart && (rest < 2 || tail[1] == 9);
    return cut ? size - rest : size;
}

// Loads at most once per opened file. True does not promise data: the buffer is also empty when
// nothing was left or the read failed.
bool MDReader::loadData()
{
    if (dataLoaded_)
        return true;
    if (!file_)
        return false;
    // Set before reading, so a failed read is not tried again and a buffer handed out by takeData
    // is not filled anew.
    dataLoaded_ = true;
    const int64_t left = motionSize() - motionRead_;
    if (left <= 0 || left > kMaxData)
        return true;
    data_ = QByteArray(static_cast<int>(left), Qt::Uninitialized);
    const int64_t got = readMotion(data_.data(), left);
    // readMotion may have dropped a cut last frame, so the buffer shrinks to what was kept; a -1
    // leaves it empty.
    data_.resize(static_cast<int>(std::max<int64_t>(0, got)));
    return true;
}

const MDHeader* MDReader::header() const
{
    return header_.get();
}

// Null without an open file and also for a file without an equipment section. The record belongs
// to the reader and goes with close.
const MDExKovaEquipInfo* MDReader::equipInfo() const
{
    return equip_.get();
}

// The pointer leads into the reader's own buffer, which close and another Open let go.
const char* MDReader::data()
{
    loadData();
    return data_.constData();
}

int MDReader::dataSize()
{
    loadData();
    return data_.size();
}

// Hands the buffer over without copying it. Afterwards dataSize answers 0 until another file is
// opened.
QByteArray MDReader::takeData()
{
    loadData();
    QByteArray out;
    out.swap(data_);
    return out;
}

// Can be called again without effect. Header and equipment pointers given out earlier are no
// longer valid after it.
void MDReader::close()
{
    file_.reset();
    header_.reset();
    equip_.reset();
    data_ = QByteArray();
    dataLoaded_ = false;
    motionRead_ = 0;
    framesHold_ = true;
    fileSize_ = 0;
}

}  // namespace zucore::solver
