/*
 * Reads a firmware bundle from a file or from memory, checks it, unpacks its four images and then
 * serves their sizes, versions and enciphered copies. parse() sees the bytes only through Source,
 * so both origins pass the same checks. The layout is a 52-byte header, the packed data, and a
 * 68-byte tail of four 16-byte entries and a count, with little-endian numbers. A load fills a new
 * FirmwareImages and puts it in the handle only when every check has passed. From then on it is
 * shared and constant, which lets a running update outlive a reset() of the handle.
 */
#include "zucore/comm/firmwarebundle.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "zucore/comm/internal/aes128.h"

namespace zucore::comm::kova {

namespace bundle_detail {

// Upper limit of one read of packed data; a single buffer of this size serves all four images in
// turn.
constexpr size_t kChunk = 64 * 1024;

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 48 53 46 42
// gives 0x42465348, the magic.
uint32_t rd32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Where the bundle's bytes come from: a file read piece by piece, or memory.
class Source
{
public:
    virtual ~Source() = default;
    virtual uint64_t size() const = 0;
    // Exactly len bytes at offset; false when they cannot be read.
    virtual bool read(uint64_t offset, void* out, size_t len) = 0;
};

class FileSource final : public Source
{
public:
    explicit FileSource(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st {
        };
        // Only a regular file has a dependable st_size and can be read at any offset. Anything
        // else, such as a directory, is closed again, so isOpen() is false and load() reports
        // CannotOpen.
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
            size_ = uint64_t(st.st_size);
        else if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileSource() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, void* out, size_t len) override
    {
        auto* p = static_cast<uint8_t*>(out);
        // pread may return fewer bytes than asked, so the loop goes on until all have arrived. A
        // return of 0, as from a file cut short since its size was taken, fails like an error.
        while (len) {
            const ssize_t n = ::pread(fd_, p, len, off_t(offset));
            if (n <= 0)
                return false;
            p += n;
            len -= size_t(n);
            offset += uint64_t(n);
        }
        return true;
    }

private:
    int fd_;
    uint64_t size_ = 0;
};

class MemorySource final : public Source
{
public:
    // Null data counts as size 0, which parse() then refuses as BadMagic. The bytes are not copied
    // and must last as long as this object.
    MemorySource(const uint8_t* data, size_t size)
        : data_(data)
        , size_(data ? size : 0)
    {}
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, void* out, size_t len) override
    {
        // Subtracting instead of adding avoids overflow. With size 100, offset 90 and len 20, the
        // test is 20 > 10 and the read is refused.
        if (offset > size_ || len > size_ - offset)
            return false;
        std::memcpy(out, data_ + offset, len);
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

// The file stores 32-bit numbers; holding them in 64 bits keeps offset + packed from wrapping in
// the range check.
struct Entry {
    uint64_t offset = 0;
    uint64_t packed = 0;
    uint64_t unpacked = 0;
};

// Inflates packed bytes at offset into exactly unpacked bytes; false when the stream does not
// end inside its packed size with exactly that many bytes.
bool inflateImage(Source& src, const Entry& e, std::vector<uint8_t>& chunk, ImageBytes& out)
{
    // One spare byte shows a stream that inflates past its size. Only what the inflate
    // wrote is kept.
    out.resize(size_t(e.unpacked) + 1);
    // Zeroed fields select zlib's own allocator and leave avail_in at 0, so the first pass of the
    // loop fetches input.
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_out = out.data();
    // Fits in uInt because parse() has already limited unpacked to 16 MiB.
    z.avail_out = uInt(out.size());
    uint64_t at = e.offset;
    uint64_t left = e.packed;
    bool ended = false;
    for (;;) {
        // Refills only when zlib has used up the chunk, and never reads beyond the packed size:
        // 150000 bytes come as 65536, 65536 and 18928.
        if (z.avail_in == 0 && left > 0) {
            const size_t n = size_t(std::min<uint64_t>(left, chunk.size()));
            if (!src.read(at, chunk.data(), n))
                break;
            at += n;
            left -= n;
            z.next_in = chunk.data();
            z.avail_in = uInt(n);
        }
        const int r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_STREAM_END) {
            ended = true;
            break;
        }
        // Z_OK always made progress; anything else (no input left, no room, a bad stream)
        // ends the image.
        if (r != Z_OK)
            break;
    }
    const uint64_t produced = z.total_out;
    // Every way out of the loop, a failed read included, comes through here, so zlib's state is
    // released.
    inflateEnd(&z);
    // Both tests are needed: a cut stream may have produced the right number of bytes without
    // reaching its end, and a complete one may hold too few or one too many. Packed bytes after
    // the stream's end are not looked at.
    if (!ended || produced != e.unpacked)
        return false;
    out.resize(size_t(e.unpacked));
    return true;
}

// The order of the checks decides which error is reported. A 100-byte input with a good magic and
// format version gives BadEntryRange, since header and tail alone need 52 + 68 = 120 bytes. On
// failure images may be partly filled, so the caller must discard it.
HWCP_FirmwareBundle::LoadError parse(Source& src, FirmwareImages& images)
{
    using B = HWCP_FirmwareBundle;
    const uint64_t size = src.size();
    uint8_t head[B::kHeaderSize];
    if (size < 8 || !src.read(0, head, 8) || rd32(head) != B::kMagic)
        return B::BadMagic;
    if (rd32(head + 4) != 0)
        return B::BadFormatVersion;
    // The header, the entry table and the count must all fit, apart.
    if (size < B::kHeaderSize + B::kTailSize || !src.read(0, head, sizeof head))
        return B::BadEntryRange;
    uint8_t tail[B::kTailSize];
    if (!src.read(size - B::kTailSize, tail, sizeof tail))
        return B::BadEntryRange;
    // The count is the last four bytes of the input, after the 64 bytes of entries.
    if (rd32(tail + B::kTailSize - 4) != B::kImageCount)
        return B::BadCount;
    const uint64_t tableStart = size - B::kTailSize;
    Entry entries[B::kImageCount];
    for (uint32_t i = 0; i < B::kImageCount; ++i) {
        const uint8_t* e = tail + i * B::kEntrySize;
        // The first four bytes of an entry are not read; its position in the table alone decides
        // which image it describes.
        entries[i].offset = rd32(e + 4);
        entries[i].packed = rd32(e + 8);
        entries[i].unpacked = rd32(e + 12);
    }
    // Every range is checked before anything is allocated.
    for (const Entry& e : entries)
        if (e.offset < B::kHeaderSize || e.offset + e.packed > tableStart)
            return B::BadEntryRange;
    // Bounds what a small input can make inflateImage() allocate: 16 MiB and a spare byte for each
    // image.
    for (const Entry& e : entries)
        if (e.unpacked > B::kMaxImageSize)
            return B::BadImageSize;
    for (size_t i = 0; i < 4; ++i) {
        // The versions start at 20, 28, 36 and 44, each with four 16-bit fields, so the last one
        // ends at 52, the header size. They stand in the same order as the images.
        const uint8_t* v = head + 20 + 8 * i;
        for (int f = 0; f < 4; ++f)
            images.versions[i].field[f] = uint16_t(v[2 * f] | v[2 * f + 1] << 8);
    }
    std::vector<uint8_t> chunk(kChunk);
    for (uint32_t i = 0; i < B::kImageCount; ++i)
        if (!inflateImage(src, entries[i], chunk, images.images[i]))
            return B::BadInflate;
    return B::NoError;
}

}  // namespace bundle_detail

using namespace bundle_detail;

// ---- images ----

int FirmwareImages::indexOf(int target, int kind)
{
    // The kind is checked first because the code below treats whatever is not an application as a
    // bootloader. Within each target the application comes first, against the order of the Kind
    // values: 'H' with kind 1 gives 2, with kind 0 gives 3.
    if (kind != HWCP_FirmwareBundle::KindBootloader && kind != HWCP_FirmwareBundle::KindApplication)
        return -1;
    const bool app = kind == HWCP_FirmwareBundle::KindApplication;
    if (target == HWCP_FirmwareBundle::TargetHub)
        return app ? 2 : 3;
    if (target == HWCP_FirmwareBundle::TargetSensor)
        return app ? 0 : 1;
    return -1;
}

const ImageBytes* FirmwareImages::image(int target, int kind) const
{
    const int i = indexOf(target, kind);
    return i < 0 ? nullptr : &images[size_t(i)];
}

size_t FirmwareImages::imageSize(int target, int kind) const
{
    const auto* img = image(target, kind);
    return img ? img->size() : 0;
}

bool FirmwareImages::version(int target, int kind, HWCP_VERSION* out) const
{
    const int i = indexOf(target, kind);
    if (i < 0)
        return false;
    // A null out only asks whether the image exists.
    if (out)
        *out = versions[size_t(i)];
    return true;
}

std::vector<uint8_t> FirmwareImages::cipheredImage(const uint8_t* key, size_t keyLength, int target, int kind) const
{
    const auto* img = image(target, kind);
    if (!img || !key || keyLength != Aes128::kKeySize)
        return {};
    // The loaded image is shared and must stay plain, so the cipher works on a copy. Each transfer
    // can thus use its own key.
    std::vector<uint8_t> copy(img->begin(), img->end());
    const Aes128 cipher(key);  // wipes its round keys when it goes
    cipher.encryptBlocks(copy.data(), copy.size());
    return copy;
}

// ---- the handle ----

HWCP_FirmwareBundle::HWCP_FirmwareBundle() = default;
HWCP_FirmwareBundle::~HWCP_FirmwareBundle() = default;

namespace {
// Parses into a local object and fills slot only on success; after a failure the partly filled
// images are freed here and slot is left as it was.
int loadFrom(Source& src, std::shared_ptr<const FirmwareImages>& slot, HWCP_FirmwareBundle::LoadError& error)
{
    auto images = std::make_shared<FirmwareImages>();
    error = parse(src, *images);
    if (error != HWCP_FirmwareBundle::NoError)
        return 0;
    slot = std::move(images);
    return 1;
}
}  // namespace

int HWCP_FirmwareBundle::load(const std::string& path)
{
    // A held bundle is never replaced: the call fails, the old images stay usable, and reset()
    // must come before another load.
    if (images_) {
        error_ = AlreadyLoaded;
        return 0;
    }
    FileSource src(path);
    if (!src.isOpen()) {
        error_ = CannotOpen;
        return 0;
    }
    return loadFrom(src, images_, error_);
}

int HWCP_FirmwareBundle::loadBytes(const uint8_t* data, size_t size)
{
    if (images_) {
        error_ = AlreadyLoaded;
        return 0;
    }
    // The images are inflated into memory of their own, so data is needed only until this call
    // returns.
    MemorySource src(data, size);
    return loadFrom(src, images_, error_);
}

int HWCP_FirmwareBundle::imageVersion(void* out, int target, int kind) const
{
    HWCP_VERSION v{};
    if (!images_ || !images_->version(target, kind, &v))
        return 0;
    // Copied as bytes because out is untyped and need not be aligned. It is left untouched when
    // the image does not exist.
    if (out)
        std::memcpy(out, &v, sizeof v);
    return 1;
}

size_t HWCP_FirmwareBundle::imageSize(int target, int kind) const
{
    return images_ ? images_->imageSize(target, kind) : 0;
}

std::vector<uint8_t> HWCP_FirmwareBundle::cipheredImage(
    const uint8_t* key, size_t keyLength, int target, int kind) const
{
    return images_ ? images_->cipheredImage(key, keyLength, target, kind) : std::vector<uint8_t>();
}

void HWCP_FirmwareBundle::reset()
{
    // Frees the images only if no one else holds them. The handle can then load again.
    images_.reset();
    error_ = NoError;
}

const char* HWCP_FirmwareBundle::errorText(LoadError error)
{
    switch (error) {
    case NoError:
        return "no error";
    case AlreadyLoaded:
        return "a bundle is already loaded";
    case CannotOpen:
        return "the file cannot be opened";
    case BadMagic:
        return "not a firmware bundle (magic)";
    case BadFormatVersion:
        return "unknown format version";
    case BadCount:
        return "image count is not 4";
    case BadEntryRange:
        return "an image lies outside the data area";
    case BadImageSize:
        return "an image is too large";
    case BadInflate:
        return "an image does not inflate to its size";
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return "unknown";
}

}  // namespace zucore::comm::kova
