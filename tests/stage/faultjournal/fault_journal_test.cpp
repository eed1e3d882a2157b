/*
 * Exercises a single shared journal object that remembers the last error in memory and writes
 * lines to a dated text file below Data/Log. The object outlives a test unless it is released, so
 * the fixture releases it before and after each one and gives each test its own temporary folder.
 * A test normally sets the root folder first, writes, and then reads the files back from disk.
 * Without a root the current directory is used. A write that fails is reported only through the
 * last error.
 */
#include "stage/faultjournal/fault_journal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace fs = std::filesystem;
using FaultJournal::MotreelCommonErrorMsg;

namespace {

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/journal_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Drops the root folder and last error a previous test may have left.
        MotreelCommonErrorMsg::ReleaseIns();
    }
    void TearDown() override
    {
        // Released before its folder is deleted.
        MotreelCommonErrorMsg::ReleaseIns();
        std::error_code ec;
        // The overload with an error code does not throw, so a failed removal cannot break the
        // teardown.
        fs::remove_all(dir, ec);
    }
    // Files in Data/Log, with their contents.
    std::vector<std::pair<std::string, std::string>> logFiles(const fs::path& root) const
    {
        std::vector<std::pair<std::string, std::string>> files;
        const fs::path log = root / "Data" / "Log";
        if (!fs::is_directory(log))
            return files;
        for (const auto& e : fs::directory_iterator(log)) {
            std::ifstream in(e.path());
            files.emplace_back(e.path().filename().string(),
                               std::string(std::istreambuf_iterator<char>(in), {}));
        }
        return files;
    }
    fs::path dir;
};

TEST_F(JournalTest, LastErrorStartsEmptyAndKeepsTheLatest)
{
    auto* j = MotreelCommonErrorMsg::instance();
    EXPECT_EQ(j->GetLastErrorMsg().code, 0);
    EXPECT_EQ(j->GetLastErrorMsg().text, "");
    j->SetLastErrorMsg(FaultJournal::SErrorMsg{7, "avatar model missing"});
    EXPECT_EQ(j->GetLastErrorMsg().code, 7);
    // Text alone resets the code to 0, so the 7 from before does not stick to the new message.
    j->SetLastErrorMsg(std::string("no skeleton node"));
    EXPECT_EQ(j->GetLastErrorMsg().code, 0);
    EXPECT_EQ(j->GetLastErrorMsg().text, "no skeleton node");
}

TEST_F(JournalTest, WriteCreatesDailyFileUnderExecDir)
{
    auto* j = MotreelCommonErrorMsg::instance();
    EXPECT_TRUE(j->InitalExecDir(dir.string()));
    // Taken before writing, for comparison with the date in the file name. Only year and month are
    // compared.
    const std::time_t before = std::time(nullptr);
    j->WriteToFile("first line");
    j->WriteToFile("second line");
    auto files = logFiles(dir);
    // Both lines go to the same file, although the name carries hour and minute.
    ASSERT_EQ(files.size(), 1u);
    std::smatch mt;
    const std::regex pattern(R"(DailyLog_(\d{4})-(\d{2})-(\d{2})_(\d{2})-(\d{2})\.txt)");
    ASSERT_TRUE(std::regex_match(files[0].first, mt, pattern)) << files[0].first;
    std::tm local{};
    localtime_r(&before, &local);
    // tm_year counts from 1900 and tm_mon from 0.
    EXPECT_EQ(std::stoi(mt[1]), local.tm_year + 1900);
    EXPECT_EQ(std::stoi(mt[2]), local.tm_mon + 1);
    EXPECT_NE(files[0].second.find("first line"), std::string::npos);
    EXPECT_NE(files[0].second.find("second line"), std::string::npos);
    EXPECT_NE(files[0].second.find("Motreel:"), std::string::npos);
    EXPECT_EQ(j->GetLastErrorMsg().text, "");
}

TEST_F(JournalTest, FileNamePattern)
{
    // The stamp goes between the base name and the extension, with each part padded to two digits:
    // month 3 becomes 03.
    EXPECT_EQ(FaultJournal::dailyLogFileName("/a/b/DailyLog.txt", 2026, 3, 4, 5, 6),
              "/a/b/DailyLog_2026-03-04_05-06.txt");
}

TEST_F(JournalTest, WithoutExecDirWritesBelowCurrentDirectory)
{
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    MotreelCommonErrorMsg::instance()->WriteToFile("here");
    // The current directory belongs to the whole process, so it is put back before anything is
    // checked.
    fs::current_path(old);
    EXPECT_EQ(logFiles(dir).size(), 1u);
}

TEST_F(JournalTest, BlockedFolderReportsAndRetries)
{
    // A plain file named Log takes the place of the folder, so the folder cannot be created.
    fs::create_directories(dir / "Data");
    { std::ofstream block(dir / "Data" / "Log"); block << "not a folder"; }
    auto* j = MotreelCommonErrorMsg::instance();
    j->InitalExecDir(dir.string());
    j->WriteToFile("lost");
    EXPECT_EQ(j->GetLastErrorMsg().code, 0);
    EXPECT_EQ(j->GetLastErrorMsg().text, "Can not create the log !");
    // With the obstacle gone, the next write must try again instead of remembering the failure.
    fs::remove(dir / "Data" / "Log");
    j->WriteToFile("kept");
    auto files = logFiles(dir);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].second.find("kept"), std::string::npos);
    // The failed line is dropped, not saved up for the next successful write.
    EXPECT_EQ(files[0].second.find("lost"), std::string::npos);
}

TEST_F(JournalTest, LogInfoWritesNothing)
{
    auto* j = MotreelCommonErrorMsg::instance();
    j->InitalExecDir(dir.string());
    j->LogInfo("ignored");
    // Not even the Data folder may appear, so setting the root creates nothing either.
    EXPECT_FALSE(fs::exists(dir / "Data"));
}

}  // namespace
