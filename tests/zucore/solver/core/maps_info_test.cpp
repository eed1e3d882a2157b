// Joint sensor map files, bone names and raw-recording information.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/bonenames/bonenames.h"
#include "zucore/solver/bonename.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/joinsensormap.h"
#include "zucore/solver/rawfileinfo.h"

using namespace zucore::solver;

namespace {

// Binary mode keeps line ends as they are on disk, so files can be compared byte for byte.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream is closed when the function returns, so the text is complete on disk before a test
// loads the file.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The opening lines shared by the handwritten files. The count of 3 is fixed and need not match
// the entries that follow: a file with six entries under this head still loads.
const char* const kMapHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VexoBoneSensorMap version=\"1.0\">\n    <JoinSensorMap count=\"3\">\n";

}  // namespace

// Each test gets a temporary directory of its own, removed with the fixture, so file names can be
// reused between tests.
class MapFiles : public ::testing::Test {
protected:
    std::string path(const char* name) { return dir.filePath(name).toStdString(); }
    QTemporaryDir dir;
};

TEST_F(MapFiles, LegacyBuiltInSavesItsSeventeenEntries) {
    JoinSensorMap legacy = CoreSolver::builtInLegacyMap();
    ASSERT_TRUE(legacy.save(path("LegacyJoinSensorMap.xml")));
    std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VexoBoneSensorMap version=\"1.0\">\n"
        "    <JoinSensorMap count=\"17\">\n";
    // Joints 0 to 18 without 16 and 17 make 17 entries. Sensor ids run without a gap: joint 15 has
    // id 16, and joint 18 takes 17 rather than 19.
    for (int j = 0; j <= 18; ++j) {
        if (j == 16 || j == 17) continue;
        const int id = j == 18 ? 17 : j + 1;
        expected += "        <Join name=\"" + std::string(bonenames::boneName(j)) + "\" tag=\"" + std::to_string(j) +
                    "\">" + std::to_string(id) + "</Join>\n";
    }
    expected += "    </JoinSensorMap>\n</VexoBoneSensorMap>\n";
    // Compares the whole file, which fixes indentation, attribute order, entry order by tag and
    // the final newline as part of the format.
    EXPECT_EQ(readText(path("LegacyJoinSensorMap.xml")), expected);

    JoinSensorMap back;
    ASSERT_TRUE(back.load(path("LegacyJoinSensorMap.xml")));
    EXPECT_EQ(back.jointMap(), legacy.jointMap());
    EXPECT_EQ(back.skippedEntries(), 0);
}

TEST_F(MapFiles, LaterJoinForATagWins) {
    writeText(path("m.xml"), std::string(kMapHead) +
                                 "        <Join name=\"LeftUpLeg\" tag=\"5\">7</Join>\n"
                                 "        <Join tag=\"5\">9</Join>\n"
                                 "        <Join tag=\"6\"/>\n"
                                 "    </JoinSensorMap>\n</VexoBoneSensorMap>\n");
    JoinSensorMap m;
    ASSERT_TRUE(m.load(path("m.xml")));
    // Tag 5 appears twice and ends as 9, and the entry without a name is accepted. The empty
    // element for tag 6 is kept with the id 0 and is not skipped.
    EXPECT_EQ(m.jointMap(), (JoinSensorMap::JointMap{{5, 9}, {6, 0}}));
    // Loading fills the joint-to-sensor direction and leaves the opposite map empty.
    EXPECT_TRUE(m.sensorMap().empty());
}

TEST_F(MapFiles, SensorDirectionOnlySavesTheRebuiltJointDirection) {
    JoinSensorMap m;
    // Only the sensor-to-joint map is filled. Saving has to turn it round, so sensor 0x10 on joint
    // 3 is written as tag 3 with the value 16.
    m.sensorMap() = {{0x10, 3}, {0x11, 4}};
    ASSERT_TRUE(m.save(path("s.xml")));
    JoinSensorMap back(path("s.xml"));
    EXPECT_EQ(back.jointMap(), (JoinSensorMap::JointMap{{3, 0x10}, {4, 0x11}}));
    EXPECT_NE(readText(path("s.xml")).find("count=\"2\""), std::string::npos);
}

TEST_F(MapFiles, DamagedFileChangesNothing) {
    JoinSensorMap legacy = CoreSolver::builtInLegacyMap();
    ASSERT_TRUE(legacy.save(path("full.xml")));
    const std::string full = readText(path("full.xml"));
    // cut in the middle of the entries, and a few other damaged forms
    const std::string damaged[] = {
        full.substr(0, full.size() / 2),
        full.substr(0, full.find("</JoinSensorMap>")),
        std::string(kMapHead) + "        <Join tag=\"1\">5</Jion>\n",
        "not xml at all",
    };
    for (const std::string& text : damaged) {
        writeText(path("cut.xml"), text);
        // Starts from a filled map, because an empty one could not show whether a failed load had
        // cleared it or merged part of the file into it.
        JoinSensorMap m = CoreSolver::builtInKovaMap();
        EXPECT_FALSE(m.load(path("cut.xml"))) << text;
        EXPECT_EQ(m.jointMap(), CoreSolver::builtInKovaMap().jointMap());
    }
    JoinSensorMap missing = CoreSolver::builtInKovaMap();
    EXPECT_FALSE(missing.load(path("nope.xml")));
    EXPECT_EQ(missing.jointMap().size(), 39u);
}

// Tags must lie in 0 to 166 and ids in 0 to 255. Five of the six entries break this or are not
// numbers; they are dropped one by one while the load itself still succeeds.
TEST_F(MapFiles, EntriesOutOfRangeAreSkippedAndCounted) {
    writeText(path("r.xml"), std::string(kMapHead) +
                                 "        <Join tag=\"167\">3</Join>\n"
                                 "        <Join tag=\"-1\">3</Join>\n"
                                 "        <Join tag=\"4\">256</Join>\n"
                                 "        <Join tag=\"x\">3</Join>\n"
                                 "        <Join tag=\"4\">-2</Join>\n"
                                 "        <Join tag=\"166\">255</Join>\n"
                                 "    </JoinSensorMap>\n</VexoBoneSensorMap>\n");
    JoinSensorMap m;
    ASSERT_TRUE(m.load(path("r.xml")));
    EXPECT_EQ(m.jointMap(), (JoinSensorMap::JointMap{{166, 255}}));
    EXPECT_EQ(m.skippedEntries(), 5);
}

TEST_F(MapFiles, FailedSaveKeepsThePreviousFile) {
    JoinSensorMap legacy = CoreSolver::builtInLegacyMap();
    EXPECT_FALSE(legacy.save(path("no/such/dir/m.xml")));
    // the target is written through a temporary file: a directory in its place refuses it
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.xml"));
    EXPECT_FALSE(legacy.save(path("taken.xml")));
    ASSERT_TRUE(legacy.save(path("keep.xml")));
    const std::string before = readText(path("keep.xml"));
    // A second, different map shows that saving over an existing file does replace it, so the
    // refusals above come from the target path and not from the file being there.
    JoinSensorMap other = CoreSolver::builtInKovaMap();
    ASSERT_TRUE(other.save(path("keep.xml")));
    EXPECT_NE(readText(path("keep.xml")), before);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).contains("keep.xml"));
    // The directory made above is not counted, since only files are listed. A leftover temporary
    // would make this 2.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);  // no temporary left behind
}

TEST(BoneNames, LookUpsOverTheOneTable) {
    EXPECT_EQ(boneIndexFromName("LeftHand"), 14);
    EXPECT_EQ(boneIndexFromName("lefthand"), -1);
    // The string is 10 bytes long with a NUL after the bone name. A comparison that stopped at the
    // NUL would find "LeftHand" and return 14, so the full length has to take part.
    EXPECT_EQ(boneIndexFromName(std::string("LeftHand\0x", 10)), -1);
    EXPECT_EQ(boneNameFromIndex(166), "LeftShoulderExtra");
    EXPECT_EQ(boneNameFromIndex(23), "RightFingerBase");
    EXPECT_EQ(boneNameFromIndex(85), "RightInFootThumb");
    EXPECT_EQ(boneNameFromIndex(167), "");
    EXPECT_EQ(boneNameFromIndex(-1), "");
    // The round trip holds only if no two bones share a name, since a name lookup can return one
    // index.
    for (int i = 0; i < kBoneCount; ++i) EXPECT_EQ(boneIndexFromName(boneNameFromIndex(i)), i);
}

namespace {

// The library's record: 36-byte header, pointer at 36, then its character array.
struct LibraryRecord {
    // 36 bytes of fields plus room for an 8-byte pointer make 44. The pointer at offset 36 is not
    // aligned for its type, which is why it is written with memcpy.
    uint8_t header[44] = {};
    // Owns the memory the header's raw pointer refers to, so the record must stay alive, uncopied
    // and unresized while it is being read.
    std::vector<uint8_t> chars;
    // The count is set apart from the array, so a test can claim more characters than are there.
    void setCount(int32_t c) { std::memcpy(header + 32, &c, 4); }
    void setChars(int n) {
        // A character takes 1432 bytes: 96 bytes of leading fields, then two tables of 167
        // four-byte entries. 96 + 668 = 764 is the start of the second table and 764 + 668 = 1432
        // is the end. Calling this again zeroes everything written before.
        chars.assign(static_cast<size_t>(n) * 1432, 0);
        const uint8_t* p = chars.data();
        std::memcpy(header + 36, &p, sizeof p);
    }
    void setI32(size_t off, int32_t v) { std::memcpy(header + off, &v, 4); }
    void setChar32(int c, size_t off, int32_t v) { std::memcpy(chars.data() + c * 1432 + off, &v, 4); }
};

}  // namespace

TEST(RawFileInfo, CopiesHeaderAndCharacters) {
    LibraryRecord r;
    // Every byte has its own value, so two fields read from swapped offsets would show up below.
    r.header[1] = 5, r.header[2] = 6, r.header[3] = 7, r.header[4] = 8, r.header[5] = 9;
    const uint16_t year = 2026, ver[4] = {1, 2, 3, 4};
    std::memcpy(r.header + 6, &year, 2);
    std::memcpy(r.header + 8, ver, 8);
    r.setI32(16, 1);
    r.setI32(20, 120);
    r.setI32(24, 600);
    r.setI32(28, 5);
    r.setCount(2);
    r.setChars(2);
    // Offset 1432 is the start of the second character, number 1.
    std::memcpy(r.chars.data() + 1432, "Char01", 6);
    std::memset(r.chars.data(), 'n', 32);  // a name without NUL stops at 32 bytes
    r.setChar32(1, 32, 2);
    const float dims[12] = {0.2f, 0.1f, 0.5f, 0.4f, 0.3f, 0.25f, 0.1f, 0.3f, 0.45f, 0.45f, 0.08f, 0.25f};
    // Twelve floats from offset 48 end at 96, where the table of bound bones begins.
    std::memcpy(r.chars.data() + 1432 + 48, dims, sizeof dims);
    // Bones 0, 14 and 166 are marked, which covers the first and last table entries. The last one
    // holds 7 to show that a nonzero value other than 1 also counts as bound.
    r.setChar32(1, 96 + 4 * 0, 1);
    r.setChar32(1, 96 + 4 * 14, 1);
    r.setChar32(1, 96 + 4 * 166, 7);
    // Range codes per bone: 1 gives 16 and 2 gives 24, and bone 2 keeps the code 0 that stands for
    // 8. The codes 7 and -1 have no range and give 0.
    r.setChar32(1, 764 + 4 * 0, 1);
    r.setChar32(1, 764 + 4 * 1, 2);
    r.setChar32(1, 764 + 4 * 3, 7);
    r.setChar32(1, 764 + 4 * 4, -1);

    const RawFileInfo info = RawFileInfo::fromLibraryRecord(r.header);
    ASSERT_FALSE(info.isEmpty());
    // 36 header bytes plus 2 * 1432 for the characters; the pointer itself is not counted.
    EXPECT_EQ(info.byteSize(), 2900u);
    EXPECT_EQ(info.characterCount(), 2);
    EXPECT_EQ(info.creationSecond(), 5);
    EXPECT_EQ(info.creationMonth(), 9);
    EXPECT_EQ(info.creationYear(), 2026);
    EXPECT_EQ(info.engineVersion(), (std::array<uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(info.sensorType(), 1);
    EXPECT_EQ(info.frequency(), 120);
    EXPECT_EQ(info.totalFrames(), 600);
    EXPECT_EQ(info.totalTime(), 5);
    EXPECT_EQ(info.characterInfo(0).name(), std::string(32, 'n'));
    const RawFileCharacterInfo c = info.characterInfo(1);
    EXPECT_EQ(c.name(), "Char01");
    EXPECT_EQ(c.combinationMode(), 2);
    EXPECT_EQ(c.bodyDimensions()[8], 0.45f);
    EXPECT_EQ(c.boundBones(), (std::vector<int>{0, 14, 166}));
    EXPECT_EQ(c.accelerometerRange(0), 16);
    EXPECT_EQ(c.accelerometerRange(1), 24);
    EXPECT_EQ(c.accelerometerRange(2), 8);
    EXPECT_EQ(c.accelerometerRange(3), 0);  // code 7: unknown
    EXPECT_EQ(c.accelerometerRange(4), 0);
    // 167 is one past the last bone. It gives 0 like an unknown code, so the caller cannot tell
    // the two apart.
    EXPECT_EQ(c.accelerometerRange(167), 0);
    EXPECT_FALSE(info.characterInfo(2).isValid());
    EXPECT_FALSE(info.characterInfo(-1).isValid());
}

TEST(RawFileInfo, BadCountsLeaveItEmpty) {
    // Only one character is allocated behind each of these counts, so the count has to be rejected
    // before it is used to read the array. With 1 << 30, the product with 1432 would also overflow
    // 32 bits.
    for (int32_t count : {-1, 17, 1 << 30}) {
        LibraryRecord r;
        r.setCount(count);
        r.setChars(1);
        const RawFileInfo info = RawFileInfo::fromLibraryRecord(r.header);
        EXPECT_TRUE(info.isEmpty()) << count;
        EXPECT_EQ(info.characterCount(), 0);
        EXPECT_FALSE(info.characterInfo(0).isValid());
    }
    EXPECT_TRUE(RawFileInfo::fromLibraryRecord(nullptr).isEmpty());
    // A count of 0 with a null array pointer is a good record that holds no characters. That is
    // why it is not empty and has the size of its header, unlike a failed read.
    LibraryRecord none;
    none.setCount(0);
    const RawFileInfo empty = RawFileInfo::fromLibraryRecord(none.header);
    EXPECT_FALSE(empty.isEmpty());
    EXPECT_EQ(empty.byteSize(), 36u);
    // a file the library cannot read
    EXPECT_TRUE(RawFileInfo("/nonexistent/take.raw").isEmpty());
}
