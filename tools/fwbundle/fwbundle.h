#pragma once
// Test-side firmware bundles: a writer of good and deliberately broken "Firmware.fb" files,
// a reader that inflates the plain images, and the AES-128 inverse cipher a hub uses on the
// blocks it receives. Written from the file format alone; nothing here calls product code.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fwbundle {

using Bytes = std::vector<uint8_t>;

struct Version {
    uint16_t f[4] = {0, 0, 0, 0};
};
bool operator==(const Version& a, const Version& b);
inline bool operator!=(const Version& a, const Version& b)
{
    return !(a == b);
}
bool parseVersion(const std::string& text, Version& out);  // "1.0.3.5"
std::string versionText(const Version& v);

// Images in file order.
enum Slot { SensorApp = 0, SensorBoot = 1, HubApp = 2, HubBoot = 3 };
constexpr int kSlots = 4;
// "sensor-app", "sensor-boot", "hub-app", "hub-boot".
const char* slotName(int slot);
bool parseSlot(const std::string& text, int& slot);
// Slot of a target ('H' or 'S') and kind (0 bootloader, 1 application); -1 otherwise.
int slotOf(int target, int kind);

struct Contents {
    std::array<Bytes, kSlots> images;
    std::array<Version, kSlots> versions;
};

// Firmware-like bytes: runs of seeded noise between repeated words, so they compress some.
Bytes seededImage(uint64_t seed, size_t size);
Contents seededContents(
    uint64_t seed, const std::array<size_t, kSlots>& sizes, const std::array<Version, kSlots>& versions);
// What the build's fixtures hold (seed 27): sizes 3000, 1200, 5000, 2100 and versions
// 2.1.0.9, 1.1.0.3, 1.0.3.5, 1.0.1.2 in file order.
Contents fixtureContents();

enum class Breakage {
    None,
    Count3,  // count field 3
    FormatVersion1,  // format version 1
    BadMagic,  // "HSFC"
    TruncatedStream,  // the hub application's stream cut in half, its packed size too
    InflatesShort,  // a stream ends before its unpacked size
    InflatesPast,  // a stream goes on past its unpacked size
    OffsetPastEnd,  // an offset beyond the file
    RangeIntoHeader,  // an image that starts inside the header
    RangeIntoTable,  // an image that reaches into the entry table
    SizeOverCap,  // an unpacked size of 16 MiB + 1
    Under68,  // the first 60 bytes of a good bundle
    OffsetWrap,  // offset + packed size wraps around 32 bits to a small value
};
// Every breakage with its name ("count3", "format-version1", ...), None left out.
const std::vector<std::pair<std::string, Breakage>>& breakages();

// The bundle file; zlib level 9, so the same contents always give the same bytes.
Bytes write(const Contents& contents, Breakage breakage = Breakage::None);

// Reads a bundle and inflates every image exactly; false with the reason otherwise.
bool read(const uint8_t* data, size_t size, Contents& out, std::string* error = nullptr);
bool readFile(const std::string& path, Contents& out, std::string* error = nullptr);
bool writeFile(const std::string& path, const Bytes& bytes);

// AES-128 inverse cipher of every complete 16-byte block; a shorter tail stays as it is.
void decipherBlocks(const uint8_t key[16], uint8_t* data, size_t size);
// The forward cipher of one block, for checks of the inverse.
void encipherBlock(const uint8_t key[16], uint8_t block[16]);

}  // namespace fwbundle
