// The fwbundle program: its fixtures are the same bytes on every run and equal to those the
// build made; its reader and inverse cipher against what its writer made.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tools/fwbundle/fwbundle.h"

namespace fwbundletest {

// mkdtemp writes the chosen name over the X characters, so the template has to be a writable array
// and not a literal. Failure gives an empty string, and the caller must remove the directory.
std::string tempDir()
{
    char tmpl[] = "/tmp/vs_fwbundle_XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    return d ? d : "";
}

// Skips names that begin with a dot, which also drops the directory's own two entries. The sorted
// set makes two listings comparable whatever order readdir gives; a directory that can't be opened
// yields an empty set.
std::set<std::string> names(const std::string& dir)
{
    std::set<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                out.insert(e->d_name);
        ::closedir(d);
    }
    return out;
}

// A file that can't be opened reads as empty, so callers check for emptiness before they trust an
// equal comparison.
fwbundle::Bytes slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return fwbundle::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int runFixtures(const std::string& dir)
{
    const std::string cmd =
        "ASAN_OPTIONS=detect_leaks=0 " + std::string(VS_BINARY_DIR) + "/bin/fwbundle fixtures " + dir;
    // The result is the wait status from the shell, which is 0 when the program ran and exited
    // with 0.
    return std::system(cmd.c_str());
}

void removeDir(const std::string& dir)
{
    // Only the plain files that names() lists are unlinked. rmdir refuses a directory that still
    // holds something, so anything else stays on disk.
    for (const std::string& n : names(dir))
        ::unlink((dir + "/" + n).c_str());
    ::rmdir(dir.c_str());
}

TEST(Fwbundle, TwoRunsWriteTheSameBytesAsTheBuild)
{
    const std::string a = tempDir(), b = tempDir();
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(runFixtures(a), 0);
    ASSERT_EQ(runFixtures(b), 0);
    const auto files = names(a);
    // One intact bundle plus one file for each way of breaking it.
    EXPECT_EQ(files.size(), 1 + fwbundle::breakages().size());
    EXPECT_EQ(files, names(b));
    const std::string build = std::string(VS_BINARY_DIR) + "/fixtures/firmware";
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const auto bytes = slurp(a + "/" + f);
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, slurp(b + "/" + f));
        EXPECT_EQ(bytes, slurp(build + "/" + f));
    }
    removeDir(a);
    removeDir(b);
}

TEST(Fwbundle, ReaderTakesTheGoodAndRefusesEveryBreakage)
{
    const fwbundle::Contents c = fwbundle::fixtureContents();
    fwbundle::Contents back;
    const auto good = fwbundle::write(c);
    ASSERT_TRUE(fwbundle::read(good.data(), good.size(), back));
    for (int i = 0; i < fwbundle::kSlots; ++i) {
        EXPECT_EQ(back.images[size_t(i)], c.images[size_t(i)]);
        EXPECT_EQ(back.versions[size_t(i)], c.versions[size_t(i)]);
    }
    for (const auto& [name, breakage] : fwbundle::breakages()) {
        // The same contents are written again with a single breakage, so a refusal can only come
        // from that breakage, the unbroken form having just been read.
        const auto bytes = fwbundle::write(c, breakage);
        std::string why;
        EXPECT_FALSE(fwbundle::read(bytes.data(), bytes.size(), back, &why)) << name;
    }
}

TEST(Fwbundle, InverseCipherUndoesTheForwardOne)
{
    uint8_t key[16];
    // The values run 3, 20, 37 up to 241, and the last, 258, wraps to 2, so all sixteen key bytes
    // differ.
    for (int i = 0; i < 16; ++i)
        key[i] = uint8_t(17 * i + 3);
    fwbundle::Bytes data = fwbundle::seededImage(9, 100);
    const fwbundle::Bytes plain = data;
    // Of 100 bytes, the blocks at 0 to 80 are enciphered; at 96 a full block would need 112 bytes,
    // so the last four stay as they were.
    for (size_t at = 0; at + 16 <= data.size(); at += 16)
        fwbundle::encipherBlock(key, data.data() + at);
    EXPECT_NE(data, plain);
    EXPECT_TRUE(std::equal(data.begin() + 96, data.end(), plain.begin() + 96)) << "the tail stays plain";
    // The whole length is passed, tail included, so the comparison after it also shows that
    // deciphering leaves an incomplete last block alone.
    fwbundle::decipherBlocks(key, data.data(), data.size());
    EXPECT_EQ(data, plain);
}

}  // namespace fwbundletest
