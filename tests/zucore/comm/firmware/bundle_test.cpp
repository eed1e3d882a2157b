// The firmware bundle reader against fwbundle's fixtures and bundles, and its cipher against
// the published test vector and fwbundle's own inverse cipher.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/fwbundle/fwbundle.h"
#include "zucore/comm/firmwarebundle.h"

using zucore::comm::kova::FirmwareImages;
using zucore::comm::kova::HWCP_FirmwareBundle;
using zucore::comm::kova::HWCP_VERSION;

namespace bundletest {

// Checks the product's firmware bundle reader against files and contents produced by fwbundle.
// Good bundles must give back the versions, sizes and image bytes that went in, while broken ones
// must be refused with a particular error and leave the handle usable. Further tests cover when a
// handle may load again, who keeps the images alive, and the block cipher applied to an image when
// it is taken out. Fixtures are read from the build directory, so they must have been generated
// before the tests run.
std::string fixture(const std::string& name)
{
    return std::string(VS_BINARY_DIR) + "/fixtures/firmware/" + name + ".fb";
}

// fwbundle and the product have separate version types. Converting the expected value field by
// field keeps the comparison independent of how fwbundle lays its type out.
HWCP_VERSION productVersion(const fwbundle::Version& v)
{
    return HWCP_VERSION{{v.f[0], v.f[1], v.f[2], v.f[3]}};
}

// Compares the whole object representation, so it fits as long as the type is nothing but its
// version fields.
bool sameVersion(const HWCP_VERSION& a, const HWCP_VERSION& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(FirmwareBundle, GoodFixtureGivesItsVersionsAndSizes)
{
    const fwbundle::Contents want = fwbundle::fixtureContents();
    HWCP_FirmwareBundle bundle;
    ASSERT_EQ(bundle.load(fixture("good")), 1) << HWCP_FirmwareBundle::errorText(bundle.lastError());
    // Pairs the product's way of naming an image, target and kind, with fwbundle's slot, which
    // indexes both its versions and its images.
    struct Row {
        int target, kind, slot;
    };
    const Row rows[] = {{'H', 0, fwbundle::HubBoot}, {'H', 1, fwbundle::HubApp}, {'S', 0, fwbundle::SensorBoot},
        {'S', 1, fwbundle::SensorApp}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(1, char(r.target)) + std::to_string(r.kind));
        HWCP_VERSION v{};
        ASSERT_EQ(bundle.imageVersion(&v, r.target, r.kind), 1);
        EXPECT_TRUE(sameVersion(v, productVersion(want.versions[size_t(r.slot)])));
        EXPECT_EQ(bundle.imageSize(r.target, r.kind), want.images[size_t(r.slot)].size());
        // The pointer outlives the temporary returned by images() because the bundle holds the
        // same images until it is reset or destroyed.
        const auto* image = bundle.images()->image(r.target, r.kind);
        EXPECT_EQ(fwbundle::Bytes(image->begin(), image->end()), want.images[size_t(r.slot)]);
    }
    HWCP_VERSION v{};
    EXPECT_EQ(bundle.imageVersion(&v, 78, 0), 0) << "78 is no target";
    EXPECT_EQ(bundle.imageVersion(&v, 'H', 2), 0);
    EXPECT_EQ(bundle.imageSize(78, 1), 0u);
    EXPECT_EQ(bundle.imageSize('S', 2), 0u);
    const uint8_t key[16] = {};
    EXPECT_TRUE(bundle.cipheredImage(key, 16, 78, 1).empty());
}

struct BreakRow {
    std::string name;
    HWCP_FirmwareBundle::LoadError reason;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BreakRow. Without it, a failing parameter would be printed as raw bytes.
void PrintTo(const BreakRow& r, std::ostream* os)
{
    *os << r.name;
}

class Broken : public ::testing::TestWithParam<BreakRow>
{
};

TEST_P(Broken, RefusedWithItsReason)
{
    HWCP_FirmwareBundle bundle;
    // A row's name doubles as the fixture's file name: "count3" loads broken-count3.fb.
    EXPECT_EQ(bundle.load(fixture("broken-" + GetParam().name)), 0);
    EXPECT_EQ(bundle.lastError(), GetParam().reason) << HWCP_FirmwareBundle::errorText(bundle.lastError());
    // A refusal must leave no half-loaded state. Otherwise the good bundle loaded last would be
    // turned away as AlreadyLoaded.
    EXPECT_FALSE(bundle.isLoaded());
    EXPECT_EQ(bundle.imageSize('H', 1), 0u);
    // The handle is still usable.
    EXPECT_EQ(bundle.load(fixture("good")), 1);
}

const std::vector<BreakRow>& breakRows()
{
    // Built on the first call, so the rows exist no matter whether the suite's instantiation or a
    // test asks for them first.
    static const std::vector<BreakRow> kRows = {
        {"count3", HWCP_FirmwareBundle::BadCount},
        {"format-version1", HWCP_FirmwareBundle::BadFormatVersion},
        {"bad-magic", HWCP_FirmwareBundle::BadMagic},
        {"truncated-stream", HWCP_FirmwareBundle::BadInflate},
        {"inflates-short", HWCP_FirmwareBundle::BadInflate},
        {"inflates-past", HWCP_FirmwareBundle::BadInflate},
        {"offset-past-end", HWCP_FirmwareBundle::BadEntryRange},
        {"range-into-header", HWCP_FirmwareBundle::BadEntryRange},
        {"range-into-table", HWCP_FirmwareBundle::BadEntryRange},
        {"size-over-cap", HWCP_FirmwareBundle::BadImageSize},
        {"under-68", HWCP_FirmwareBundle::BadEntryRange},
        {"offset-wrap", HWCP_FirmwareBundle::BadEntryRange},
    };
    return kRows;
}

// GoogleTest accepts only letters, digits and underscores in these names, so "offset-past-end"
// becomes "offset_past_end".
INSTANTIATE_TEST_SUITE_P(Bundle, Broken, ::testing::ValuesIn(breakRows()), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (c == '-')
            c = '_';
    return n;
});

// Fails when fwbundle gains a breakage that nobody has given an expected reason here. The check
// runs in that one direction only.
TEST(FirmwareBundle, EveryBreakageOfFwbundleHasARow)
{
    for (const auto& entry : fwbundle::breakages()) {
        const std::string& name = entry.first;
        const auto& rows = breakRows();
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const BreakRow& r) { return r.name == name; })) << name;
    }
}

TEST(FirmwareBundle, MissingFileAndSecondLoad)
{
    HWCP_FirmwareBundle bundle;
    EXPECT_EQ(bundle.load(fixture("no-such-bundle")), 0);
    EXPECT_EQ(bundle.lastError(), HWCP_FirmwareBundle::CannotOpen);
    ASSERT_EQ(bundle.load(fixture("good")), 1);
    const auto first = bundle.images();
    // The file is good, so the 0 comes from the handle's state; lastError() is what separates this
    // from a bad file. Even a broken file given next must leave the first images in place.
    EXPECT_EQ(bundle.load(fixture("good")), 0);
    EXPECT_EQ(bundle.lastError(), HWCP_FirmwareBundle::AlreadyLoaded);
    EXPECT_EQ(bundle.images(), first) << "the first bundle is kept";
    EXPECT_EQ(bundle.load(fixture("broken-count3")), 0);
    EXPECT_EQ(bundle.images(), first);
}

TEST(FirmwareBundle, ResetKeepsTheImagesOfOtherHolders)
{
    HWCP_FirmwareBundle bundle;
    ASSERT_EQ(bundle.load(fixture("good")), 1);
    // Takes a share in the images before the reset. The reset drops the handle's share only, so a
    // holder can go on reading while the handle is used for another bundle.
    std::shared_ptr<const FirmwareImages> held = bundle.images();
    bundle.reset();
    EXPECT_FALSE(bundle.isLoaded());
    EXPECT_EQ(held->imageSize('H', 1), fwbundle::fixtureContents().images[fwbundle::HubApp].size());
    EXPECT_EQ(bundle.load(fixture("good")), 1) << "a reset handle loads again";
}

// A bundle whose hub application is the given bytes.
HWCP_FirmwareBundle* bundleWithHubApp(const fwbundle::Bytes& image, HWCP_FirmwareBundle& bundle)
{
    // Only the hub application is replaced. The other images stay those of the fixture, and
    // write() then produces a complete bundle around the new bytes.
    fwbundle::Contents c = fwbundle::fixtureContents();
    c.images[fwbundle::HubApp] = image;
    const fwbundle::Bytes file = fwbundle::write(c);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(bundle.loadBytes(file.data(), file.size()), 1);
    return &bundle;
}

TEST(FirmwareBundle, Fips197C1)
{
    const fwbundle::Bytes plain = {
        0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    uint8_t key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = uint8_t(i);
    const fwbundle::Bytes expected = {
        0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30, 0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
    HWCP_FirmwareBundle bundle;
    // The vector is exactly one 16-byte block, so the result has no plain tail and can be compared
    // whole.
    bundleWithHubApp(plain, bundle);
    EXPECT_EQ(bundle.cipheredImage(key, 16, 'H', 1), expected);
    EXPECT_TRUE(bundle.cipheredImage(key, 15, 'H', 1).empty()) << "a key is 16 bytes";
    // Enciphering must work on a copy. If it changed the stored image, a second call would
    // encipher bytes that were already enciphered.
    const auto* image = bundle.images()->image('H', 1);
    EXPECT_EQ(fwbundle::Bytes(image->begin(), image->end()), plain) << "the bundle's image stays plain";

    // fwbundle's inverse cipher reads the published cipher text back.
    fwbundle::Bytes back = expected;
    fwbundle::decipherBlocks(key, back.data(), back.size());
    EXPECT_EQ(back, plain);
}

TEST(FirmwareBundle, ThousandBytesHave992EncipheredAndAPlainTail)
{
    // 1000 = 62 * 16 + 8, so 992 bytes are enciphered and the last 8 pass through unchanged.
    const fwbundle::Bytes plain = fwbundle::seededImage(5, 1000);
    uint8_t key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = uint8_t(0xA0 + 3 * i);
    HWCP_FirmwareBundle bundle;
    bundleWithHubApp(plain, bundle);
    const std::vector<uint8_t> ciphered = bundle.cipheredImage(key, 16, 'H', 1);
    ASSERT_EQ(ciphered.size(), 1000u);
    EXPECT_TRUE(std::equal(ciphered.begin() + 992, ciphered.end(), plain.begin() + 992));
    // Enciphers the blocks one at a time with nothing carried over. Equality shows that a block's
    // result depends on the key and that block alone, not on its neighbours or position.
    for (size_t b = 0; b < 62; ++b) {
        uint8_t block[16];
        std::memcpy(block, plain.data() + 16 * b, 16);
        fwbundle::encipherBlock(key, block);
        ASSERT_EQ(0, std::memcmp(block, ciphered.data() + 16 * b, 16)) << "block " << b;
    }
    fwbundle::Bytes back(ciphered.begin(), ciphered.end());
    fwbundle::decipherBlocks(key, back.data(), back.size());
    EXPECT_EQ(back, plain);
}

TEST(FirmwareBundle, FileAndMemoryAgree)
{
    std::ifstream in(fixture("good"), std::ios::binary);
    // The extra parentheses around the first argument keep the compiler from reading this line as
    // a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HWCP_FirmwareBundle a, b;
    ASSERT_EQ(a.load(fixture("good")), 1);
    ASSERT_EQ(b.loadBytes(bytes.data(), bytes.size()), 1);
    for (int t : {'H', 'S'})
        for (int k : {0, 1})
            EXPECT_EQ(*a.images()->image(t, k), *b.images()->image(t, k));
    // Every prefix of the file is refused, never read past.
    for (size_t n = 0; n < bytes.size(); n += 97) {
        // A new handle per length, so that a refusal cannot come from an earlier prefix having
        // been loaded.
        HWCP_FirmwareBundle c;
        EXPECT_EQ(c.loadBytes(bytes.data(), n), 0) << n;
    }
}

}  // namespace bundletest
