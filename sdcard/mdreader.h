#pragma once
// One motion-data file of an SD-card recording ("T-POSE.bin", "A-POSE.bin", "S-POSE.bin",
// "SteadyPose.bin", "CaptureData.bin"): a 28-byte header, an equipment-info section of
// device frames when the header's flag 2 is set, then the motion-data frames up to the end.
// All values are little-endian.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace zucore::solver {

// The 28-byte file header: length word, "HMD" signature, "ZU", "KV", a reserved word and the
// flags word.
class MDHeader
{
public:
    static constexpr size_t kSize = 28;
    static constexpr uint32_t kFlagEquipInfo = 2;

    MDHeader();
    virtual ~MDHeader();

    // Copies `length` bytes over the start of the header; false for more than 28.
    virtual bool fromBytes(const uint8_t* bytes, size_t length);
    virtual size_t size() const;
    // Copies header bytes [offset, offset + length) to `destination`; 0 when that range
    // passes the header's end, else length.
    virtual int toBytes(uint8_t* destination, size_t length, size_t offset) const;
    // Reads size() bytes from the device; false when fewer arrive.
    virtual bool readFrom(QIODevice* source);

    bool hasFlag(uint32_t bits) const;
    // When `flag` is set: clears it and lowers the length word by `size`.
    void removeExtension(uint32_t flag, uint32_t size);
    uint32_t lengthWord() const;
    uint32_t flags() const;

private:
    uint8_t bytes_[kSize];
};

// One 26-byte sensor entry: id, 9-byte identity, bootloader and application versions
// (four 16-bit fields each, most significant first).
struct MDSensorEntry {
    static constexpr size_t kSize = 26;
    uint8_t bytes[kSize] = {};

    uint8_t id() const { return bytes[0]; }
    QString identityText() const;
    // Field i (0-3) of the bootloader or application version.
    uint16_t bootVersion(int field) const;
    uint16_t appVersion(int field) const;
};

// The equipment information of a capture file: a 33-byte block (data frequency, hub
// identity, hub versions, entry count) and the sensor entries. Byte form: the block, then
// the entries.
class MDExKovaEquipInfo
{
public:
    static constexpr size_t kBlockSize = 33;
    static constexpr uint32_t kMaxEntries = 255;

    MDExKovaEquipInfo();
    virtual ~MDExKovaEquipInfo();

    // Takes the block and the entries it announces, replacing the entries. Refuses fewer
    // than 33 bytes, a count over 255 and fewer bytes than 33 + 26 x count.
    virtual bool fromBytes(const uint8_t* bytes, size_t length);
    virtual size_t size() const;
    // Only with offset 0 and length == size(): writes the byte form and returns length.
    virtual int toBytes(uint8_t* destination, size_t length, size_t offset) const;
    virtual bool readFrom(QIODevice* source);
    virtual int kind() const;

    uint32_t count() const;
    // False (and *out untouched) for an index at or past count().
    bool entry(uint32_t index, MDSensorEntry* out) const;
    const std::vector<MDSensorEntry>& entries() const { return entries_; }
    // False when 255 entries are held already.
    bool addEntry(const MDSensorEntry& entry);

    void setHubVersions(const uint8_t versions[16]);
    void setHubIdentity(const uint8_t identity[9]);
    void setDataFrequency(uint32_t hz);
    uint32_t dataFrequency() const;
    QString hubIdentityText() const;
    // The block as stored (count included).
    QByteArray block() const;

    // "%c%c%c%c%c%.6d": five characters, then the serial number.
    static QString identityText(const uint8_t identity[9]);

private:
    uint8_t block_[kBlockSize];
    std::vector<MDSensorEntry> entries_;
};

// Reader of one motion-data file. Belongs to one thread at a time.
class MDReader
{
public:
    // Why the last Open failed.
    enum class Failure {
        None,
        CannotOpen,
        ShortFile,  // fewer than 28 bytes
        NoMotionData,  // a flagged file that ends before its first motion frame
        SectionTooLarge,  // no motion frame within the first 64 KiB after the header
        BadRecord,  // an equipment message whose counts do not fit its frame
        TooLarge  // a motion part of 2 GiB or more
    };

    static constexpr int64_t kMaxSection = 64 * 1024;
    static constexpr int kFrameBytes = 37;  // one motion frame

    MDReader();
    ~MDReader();
    MDReader(const MDReader&) = delete;
    MDReader& operator=(const MDReader&) = delete;

    // Path in the local 8-bit encoding. Opens the file, reads the header and, for a flagged
    // file, its equipment-info section; false when the file cannot be opened or read.
    bool Open(const char* path);
    bool Open(const QString& path);

    // The header (null before Open).
    const MDHeader* header() const;
    // The equipment information; null for a file without flag 2.
    const MDExKovaEquipInfo* equipInfo() const;
    // The motion bytes from dataOffset() to the end of the file, a cut-off last frame
    // included (read whole, it is left out; see cutTailBytes()).
    int64_t motionSize() const;
    // Reads the next motion bytes into `destination`, in whole frames: every byte left when
    // they fit in `capacity`, else as many whole frames as fit (capacity must hold one).
    // The count read; 0 at the end, -1 when the file cannot be read or capacity holds no
    // frame. A motion frame cut off by the end of the file is left out, as by data().
    // Memory stays what the caller gives, whatever the file's size.
    int64_t readMotion(char* destination, int64_t capacity);
    // motionSize() less the zeros the file ends with (a capture padded to a larger size) and
    // less a cut-off last frame before them; -1 when the file cannot be read. Holes of a
    // sparse file are passed over unread, and only the zeros are read besides one frame.
    int64_t wholeMotionSize();
    // The motion-data bytes, read whole on first call.
    const char* data();
    int dataSize();
    // Hands the motion-data bytes over (read first when needed); data() is empty afterwards.
    QByteArray takeData();
    void close();

    Failure failure() const { return failure_; }
    static const char* describe(Failure failure);
    // Offset of the first motion-data byte in the file.
    int64_t dataOffset() const { return dataOffset_; }
    // What the section held besides the messages that were kept.
    uint64_t unknownMessages() const { return unknownMessages_; }
    uint64_t noiseBytes() const { return noiseBytes_; }
    uint64_t badFrames() const { return badFrames_; }
    // Bytes of a motion frame cut off by the end of the file, left out of the data.
    int64_t cutTailBytes() const { return cutTail_; }

private:
    struct File;
    bool fail(Failure why);
    bool readSection();
    bool loadData();
    // The end of the last byte other than zero from dataOffset() on (dataOffset() when
    // there is none); -1 when the file cannot be read.
    int64_t contentEnd();

    std::unique_ptr<File> file_;
    std::unique_ptr<MDHeader> header_;
    std::unique_ptr<MDExKovaEquipInfo> equip_;
    QByteArray data_;
    bool dataLoaded_ = false;
    int64_t motionRead_ = 0;  // motion bytes handed out by readMotion
    bool framesHold_ = true;  // every whole frame read so far has the motion frame's form
    Failure failure_ = Failure::None;
    int64_t dataOffset_ = 0;
    int64_t fileSize_ = 0;
    int64_t cutTail_ = 0;
    uint64_t unknownMessages_ = 0;
    uint64_t noiseBytes_ = 0;
    uint64_t badFrames_ = 0;
};

}  // namespace zucore::solver
