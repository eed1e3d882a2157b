/*
 * Loads the avatar and font through the CharacterizationManager singleton and checks the result,
 * the loaded tables and the journalled texts. A test points the manager either at the build's own
 * data or at a DataDir, a throwaway tree that can lack a file or hold a wrong one. JournalLog must
 * be set up before the load whose texts it is to collect. The Assets fixture releases the manager
 * after each test, so that the next one loads from nothing.
 */
#include "fixture.h"
#include "stage/figurestage/internal/journal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <unistd.h>

namespace {

namespace fsys = std::filesystem;
using FigureStage::CharacterizationManager;

std::string lastError() { return FaultJournal::MotreelCommonErrorMsg::instance()->GetLastErrorMsg().text; }

// A scratch Data tree: avatar and font copied from the given files (empty: left out).
struct DataDir {
    fsys::path root;
    DataDir(const std::string& avatar, const std::string& font)
    {
        // mkdtemp writes the unique name over the X's, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/figdataXXXXXX";
        root = ::mkdtemp(tmpl);
        fsys::create_directories(root / "Data/IVE");
        fsys::create_directories(root / "Data/Font");
        if (!avatar.empty())
            fsys::copy_file(avatar, root / "Data/IVE/avatar.ive");
        if (!font.empty())
            fsys::copy_file(font, root / "Data/Font/arial.ttf");
    }
    ~DataDir() { fsys::remove_all(root); }
};

const std::string kAvatar = figtest::binDir() + "/Data/IVE/avatar.ive";
const std::string kFont = figtest::binDir() + "/Data/Font/arial.ttf";

struct Assets : ::testing::Test {
    // Without the release the next test would get the files already loaded here, as
    // LaterCallsNameTheFilesInUse shows.
    ~Assets() override { CharacterizationManager::releaseIns(); }
};

TEST_F(Assets, TheBuildsDataLoads)
{
    EXPECT_TRUE(CharacterizationManager::instance()->initalCharacterModel(figtest::binDir()));
    const auto& avatars = CharacterizationManager::instance()->avatars();
    ASSERT_EQ(avatars.size(), 1u);
    EXPECT_EQ(avatars.begin()->second.joints.count("LeftInHandRing"), 1u);
    EXPECT_GT(avatars.begin()->second.bones.at("Hips&LeftUpLeg").length, 0.f);
    EXPECT_GT(avatars.begin()->second.bones.at("LeftInHandRing&LeftHandRing1").length, 0.f);
    EXPECT_EQ(CharacterizationManager::instance()->fonts().size(), 1u);
}

// Every text journalled while the test runs, in order.
struct JournalLog {
    std::vector<std::string> texts;
    JournalLog()
    {
        // The spy captures this object, so the destructor must take it out again before the texts
        // vector is gone.
        FigureStage::setJournalSpy([this](const std::string& t) { texts.push_back(t); });
    }
    ~JournalLog() { FigureStage::setJournalSpy(nullptr); }
};

// Group 1 is the quoted message. A text without the file and line prefix, such as "Read file
// :...", does not match, and messageOf gives an empty string for it.
const std::regex kErrorForm("File Name: .+\t Line Number: [0-9]+ \"(.*)\"");

std::string messageOf(const std::string& record)
{
    std::smatch m;
    return std::regex_match(record, m, kErrorForm) ? m[1].str() : std::string();
}

TEST_F(Assets, AMissingAvatarFailsAndJournals)
{
    DataDir dir("", kFont);
    JournalLog log;
    CharacterizationManager* fs = CharacterizationManager::instance();
    EXPECT_FALSE(fs->initalCharacterModel(dir.root.string()));
    EXPECT_TRUE(fs->avatars().empty());
    EXPECT_EQ(fs->fonts().size(), 1u);
    const std::string base = dir.root.string();
    // The order is fixed: the reason for the avatar's failure, the avatar's result, then the
    // font's result. The font is still read after the avatar has failed.
    ASSERT_EQ(log.texts.size(), 3u);
    EXPECT_EQ(messageOf(log.texts[0]), "can not successfully load the ive file!");
    EXPECT_EQ(log.texts[1], "Read file :" + base + "/Data/IVE/avatar.ivefailed!");
    EXPECT_EQ(log.texts[2], "Read file :" + base + "/Data/Font/arial.ttfsuccessed!");
    EXPECT_EQ(lastError(), log.texts[2]);
}

TEST_F(Assets, ANonGroupModelFailsTheAnalysis)
{
    DataDir dir(figtest::fixture("not_group.ive"), kFont);
    JournalLog log;
    CharacterizationManager* fs = CharacterizationManager::instance();
    EXPECT_FALSE(fs->initalCharacterModel(dir.root.string()));
    EXPECT_TRUE(fs->avatars().empty());  // no entry without a successful analysis
    ASSERT_FALSE(log.texts.empty());
    EXPECT_EQ(messageOf(log.texts[0]), "can not successfully analysis the ive file!");
}

TEST_F(Assets, LaterCallsNameTheFilesInUse)
{
    CharacterizationManager* fs = CharacterizationManager::instance();
    ASSERT_TRUE(fs->initalCharacterModel(figtest::binDir()));
    // This tree has neither file, so a load that really read from it would fail. The call succeeds
    // and journals the paths of the first load instead.
    DataDir other("", "");
    JournalLog log;
    EXPECT_TRUE(fs->initalCharacterModel(other.root.string()));
    ASSERT_EQ(log.texts.size(), 2u);
    EXPECT_EQ(log.texts[0], "Read file :" + kAvatar + "successed!");
    EXPECT_EQ(log.texts[1], "Read file :" + kFont + "successed!");
}

TEST_F(Assets, AFiveBoneModelIsAnalysed)
{
    DataDir dir(figtest::fixture("five_bones.ive"), kFont);
    CharacterizationManager* fs = CharacterizationManager::instance();
    ASSERT_TRUE(fs->initalCharacterModel(dir.root.string()));
    const auto& avatar = fs->avatars().begin()->second;
    EXPECT_EQ(avatar.joints.size(), 5u);
    EXPECT_EQ(avatar.joints.at("Hips").pieces.size(), 2u);
    // Five joints in one tree have four parent-child links, and each link gives a bone keyed
    // "parent&child".
    EXPECT_EQ(avatar.bones.size(), 4u);
    EXPECT_FLOAT_EQ(avatar.bones.at("Hips&LeftUpLeg").length, 9.f);
}

TEST_F(Assets, ANonFontFileIsAFailure)
{
    DataDir dir(kAvatar, figtest::fixture("walk.bvh"));
    CharacterizationManager* fs = CharacterizationManager::instance();
    EXPECT_FALSE(fs->initalCharacterModel(dir.root.string()));
    EXPECT_TRUE(fs->fonts().empty());
    EXPECT_EQ(fs->avatars().size(), 1u);
}

TEST_F(Assets, AnEmptyDirectoryReadsUnderTheCurrentDirectory)
{
    // The current directory belongs to the whole process, so it is saved here and put back for the
    // tests that follow.
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(figtest::binDir().c_str()), 0);
    EXPECT_TRUE(CharacterizationManager::instance()->initalCharacterModel(""));
    ASSERT_EQ(::chdir(old), 0);
}

}  // namespace
