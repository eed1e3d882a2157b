#pragma once
// The firmware bundle "Firmware.fb": four zlib-compressed images (sensor application, sensor
// bootloader, hub application, hub bootloader) with their versions and a trailing entry
// table. Loading checks every range and inflates every image exactly; an image is
// enciphered (AES-128, block by block) only when a copy is made for one transfer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zucore/comm/internal/records.h"

namespace zucore::comm::kova {

// Progress record of a firmware update: the target (0xC0 the hub, else a sensor id) and
// the state code.
struct HWCP_UPDATE_PROGRESS {
    uint8_t target = 0;
    uint32_t state = 0;
};

// Allocates bytes without zeroing them: an image buffer is written whole by the inflate.
template <typename T> struct UninitializedAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U> UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using ImageBytes = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

// The loaded images and versions. Immutable once loaded; shared by the bundle handle and
// by every update that still uses them.
class FirmwareImages
{
public:
    // Image index of a target ('H' hub, 'S' sensor) and kind (0 bootloader, 1 application);
    // -1 when they address nothing.
    static int indexOf(int target, int kind);

    // Null when the target and kind address nothing.
    const ImageBytes* image(int target, int kind) const;
    size_t imageSize(int target, int kind) const;
    bool version(int target, int kind, HWCP_VERSION* out) const;
    // A copy of the image with every complete 16-byte block enciphered under the key; the
    // tail stays plain. Empty when the image does not exist or the key is not 16 bytes.
    std::vector<uint8_t> cipheredImage(const uint8_t* key, size_t keyLength, int target, int kind) const;

    // In file order: sensor application, sensor bootloader, hub application, hub bootloader.
    std::array<ImageBytes, 4> images;
    std::array<HWCP_VERSION, 4> versions{};
};

struct HWCP_FirmwareBundle {
public:
    enum Target : int { TargetHub = 'H', TargetSensor = 'S' };
    enum Kind : int { KindBootloader = 0, KindApplication = 1 };
    // Why the last load gave 0.
    enum LoadError : int {
        NoError = 0,
        AlreadyLoaded,
        CannotOpen,
        BadMagic,
        BadFormatVersion,
        BadCount,
        BadEntryRange,
        BadImageSize,
        BadInflate,
    };
    static constexpr uint32_t kMagic = 0x42465348;  // "HSFB" in file order
    static constexpr size_t kHeaderSize = 52;
    static constexpr size_t kEntrySize = 16;
    static constexpr uint32_t kImageCount = 4;
    static constexpr size_t kTailSize = 4 + kEntrySize * kImageCount;  // entry table and count
    static constexpr uint32_t kMaxImageSize = 16u << 20;

    HWCP_FirmwareBundle();
    ~HWCP_FirmwareBundle();
    HWCP_FirmwareBundle(const HWCP_FirmwareBundle&) = delete;
    HWCP_FirmwareBundle& operator=(const HWCP_FirmwareBundle&) = delete;

    // 1 when the file was read and every image checked; 0 when a bundle is already held or
    // the file cannot be opened or is not a valid bundle (nothing of it is kept).
    int load(const std::string& path);
    // The same from bytes in memory.
    int loadBytes(const uint8_t* data, size_t size);
    // Copies the image's 8-byte version into out; 0 when the image does not exist.
    int imageVersion(void* out, int target, int kind) const;
    // Unpacked size; 0 when the image does not exist.
    size_t imageSize(int target, int kind) const;
    // See FirmwareImages::cipheredImage; empty on an empty handle.
    std::vector<uint8_t> cipheredImage(const uint8_t* key, size_t keyLength, int target, int kind) const;

    bool isLoaded() const { return bool(images_); }
    // The loaded state, shared: it stays alive as long as any holder keeps it.
    std::shared_ptr<const FirmwareImages> images() const { return images_; }
    // Drops this handle's share; running updates keep theirs.
    void reset();

    LoadError lastError() const { return error_; }
    static const char* errorText(LoadError error);

private:
    std::shared_ptr<const FirmwareImages> images_;
    LoadError error_ = NoError;
};

}  // namespace zucore::comm::kova
