// The biped conversion on a 59-joint, 2-frame file written by the solver's own export.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/export/bipedbvh.h"
#include "common/bvhtext/bvhdocument.h"
#include "tests/support/smallfs/smallfs.h"

namespace bipedbvh_test {

// Binary mode keeps the line ends as they are on disk, so a '\r' would reach the checks. A file
// that cannot be opened gives an empty string, not a failure.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Cuts at '\n' and drops it. A final newline adds no empty element, so "a\nb\n" gives two lines
// and lines.back() is the last real line.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// The inverse of linesOf, except that the last line gets a newline even where the text had none.
std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// The fixture's lines with frame values 1, 2, 3, ... (value i + 1 at field i) in both frames.
std::vector<std::string> fixture()
{
    std::vector<std::string> lines =
        linesOf(readFile(std::string(VS_SOURCE_DIR) + "/tests/app/export/fixtures/solver_two_frames.bvh"));
    for (size_t i = 0; i < lines.size(); ++i) {
        // With start position 0, rfind can match only at the very beginning of the line, so this
        // is a prefix test.
        if (lines[i].rfind("Frame Time", 0) != 0)
            continue;
        std::string frame;
        // 180 values are the root's 6 channels and 3 for each of the other 58 joints.
        for (int f = 0; f < 180; ++f)
            frame += std::to_string(f + 1) + " ";
        // Cuts off the file's own frames but keeps the Frame Time line. Two equal frames follow,
        // so the same expectations hold for both.
        lines.resize(i + 1);
        lines.push_back(frame);
        lines.push_back(frame);
        break;
    }
    return lines;
}

// A substring search whose first hit wins, npos if there is none. Callers add fixed offsets to the
// result: a joint's name and brace come first, so its OFFSET stands at + 2 and its CHANNELS at +
// 3.
size_t lineWith(const std::vector<std::string>& lines, const std::string& text, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return i;
    return std::string::npos;
}

struct Pass {
    bool ok;
    std::string text;
    std::string reason;
};

// Runs the pass in memory, without a file. The qualified call reaches the function under test,
// since the plain name is this helper. The text is taken after a failure too, so callers look at
// ok first.
Pass textPass(const std::vector<std::string>& lines)
{
    std::istringstream in(joined(lines));
    std::ostringstream out;
    Pass p;
    p.ok = bipedbvh::textPass(in, out, &p.reason);
    p.text = out.str();
    return p;
}

// Splits at runs of white space, so the blank that ends a frame line adds no empty field.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        f.push_back(w);
    return f;
}

TEST(BipedTextPass, HandChannelsAreWrittenWithXAndYExchanged)
{
    // The left text goes in, the right is expected. The names X and Y trade places while Z stays:
    // in "X Z Y" position 0 turns into Y and position 2 into X, giving "Y Z X". The six rows are
    // the six possible orders.
    const std::vector<std::pair<std::string, std::string>> orders = {
        {"Xrotation Yrotation Zrotation", "Yrotation Xrotation Zrotation"},
        {"Xrotation Zrotation Yrotation", "Yrotation Zrotation Xrotation"},
        {"Yrotation Xrotation Zrotation", "Xrotation Yrotation Zrotation"},
        {"Yrotation Zrotation Xrotation", "Xrotation Zrotation Yrotation"},
        {"Zrotation Xrotation Yrotation", "Zrotation Yrotation Xrotation"},
        {"Zrotation Yrotation Xrotation", "Zrotation Xrotation Yrotation"},
    };
    for (const auto& o : orders) {
        SCOPED_TRACE(o.first);
        std::vector<std::string> lines = fixture();
        const size_t block = lineWith(lines, "LeftForeArm");
        // Only the "CHANNELS 3" lines within these 118 lines are changed, and what stands before
        // the word keeps its indentation. The right arm's lines stay as the fixture has them.
        for (size_t i = block; i < block + 118; ++i) {
            const size_t at = lines[i].find("CHANNELS 3 ");
            if (at != std::string::npos)
                lines[i] = lines[i].substr(0, at) + "CHANNELS 3 " + o.first;
        }
        Pass p = textPass(lines);
        ASSERT_TRUE(p.ok) << p.reason;
        const std::vector<std::string> out = linesOf(p.text);
        // Indices found in the input are used on the output, so the pass must keep the hierarchy
        // line for line. Line + 3 is the block's first CHANNELS line and + 114 one near its end.
        EXPECT_EQ(out[block + 3], "\t\t\t\t\t\tCHANNELS 3 " + o.second);
        EXPECT_EQ(out[block + 114], "\t\t\t\t\t\tCHANNELS 3 " + o.second);
        // The right hand keeps the solver's order, so it is rewritten as Yrotation Xrotation Zrotation.
        EXPECT_EQ(out[lineWith(lines, "RightForeArm") + 3], "\t\t\t\t\t\tCHANNELS 3 Xrotation Yrotation Zrotation");
    }
}

TEST(BipedTextPass, HandOffsetsNamesAndFrameValues)
{
    std::vector<std::string> lines = fixture();
    const size_t left = lineWith(lines, "LeftForeArm");
    const size_t right = lineWith(lines, "RightForeArm");
    const std::string tabs8(8, '\t');
    // The two sides get mirrored x values. On the left (x, y, z) becomes (-y, -x, z), so (10, 2,
    // -1) gives (-2, -10, -1). On the right it becomes (-y, x, z), so (-10, 2, -1) gives the same
    // triple. The left rule used on the right would show as +10.
    lines[left + 2] = tabs8 + "OFFSET 10 2 -1";
    lines[right + 2] = tabs8 + "OFFSET -10 2 -1";
    lines[left + 22] = tabs8 + "OFFSET 3.5 0 0";
    lines[left + 6] = tabs8 + "OFFSET 7.25 0 0";
    Pass p = textPass(lines);
    ASSERT_TRUE(p.ok) << p.reason;
    const std::vector<std::string> out = linesOf(p.text);
    EXPECT_EQ(out[left + 2], tabs8 + "OFFSET -2 -10 -1");
    EXPECT_EQ(out[right + 2], tabs8 + "OFFSET -2 -10 -1");
    // The sign of a zero is part of the compared text: an input y of 0 gives a plain 0 here, but
    // -0 at + 6.
    EXPECT_EQ(out[left + 22], tabs8 + "OFFSET 0 -3.5 0");
    EXPECT_EQ(out[left + 6], tabs8 + "OFFSET -0 -7.25 0");  // a y of 0 is written as -0

    // The newline after "JOINT Chest" keeps that entry from being met by "JOINT Chest2".
    for (const char* name :
        {"JOINT LeftHip", "JOINT Chest2", "JOINT LeftCollar", "JOINT LeftShoulder", "JOINT LeftElbow",
            "JOINT LeftWrist", "JOINT LeftFinger11", "JOINT LeftFinger1Nub", "JOINT RightFinger4Nub", "JOINT Chest\n"})
        EXPECT_NE(p.text.find(name), std::string::npos) << name;
    // These are searched without "JOINT", so the solver's names must be gone from the whole text,
    // also as part of a longer name.
    for (const char* name : {"LeftUpLeg", "Spine", "LeftHandIndex3", "LeftForeArm", "LeftArm"})
        EXPECT_EQ(p.text.find(name), std::string::npos) << name;

    // Frame values: field i held i + 1; the solver's order is Y X Z (x = 1, y = 0, z = 2).
    const size_t frameAt = lineWith(out, "Frame Time") + 1;
    // Exactly two lines may follow Frame Time; the loop below relies on it, as it treats
    // everything from frameAt on as a frame.
    ASSERT_EQ(out.size(), frameAt + 2);
    for (size_t k = frameAt; k < out.size(); ++k) {
        const std::vector<std::string> f = fieldsOf(out[k]);
        ASSERT_EQ(f.size(), 180u);
        EXPECT_EQ(out[k].back(), ' ');
        EXPECT_EQ(f[45], "46");
        // Column 47 holds 48 and comes out as -42; column 116 holds 117 and comes out as 207. The
        // text is compared, so the numbers must be written without decimals.
        EXPECT_EQ(f[47], std::to_string(48 - 90));  // the left upper arm's Z, less 90
        EXPECT_EQ(f[116], std::to_string(117 + 90));  // the right upper arm's Z, plus 90
        EXPECT_EQ(f[48], "-49");  // first run: Y negated, X kept
        EXPECT_EQ(f[49], "50");
        EXPECT_EQ(f[50], "51");
        // Column 108 is 48 + 20 * 3, again the first value of a joint, so it is negated like
        // column 48.
        EXPECT_EQ(f[108], "-109");
        EXPECT_EQ(f[117], "118");  // second run: X negated, Y kept
        EXPECT_EQ(f[118], "-119");
        EXPECT_EQ(f[179], "180");
        EXPECT_EQ(f[0], "1");
    }
    EXPECT_EQ(p.text.back(), '\n');
    EXPECT_EQ(p.text.find('\r'), std::string::npos);
}

// A prop joint under the right hand, as the solver writes it (three channels, no End Site),
// is left out: the biped file is the one of the same motion without the prop.
TEST(BipedTextPass, APropJointIsLeftOutWithItsChannels)
{
    const std::vector<std::string> plain = fixture();
    std::vector<std::string> lines = plain;
    const size_t leftShoulder = lineWith(lines, "JOINT LeftShoulder");
    // Unlike the joint added in the test of failing layouts, this one has no End Site. That one is
    // refused, this one is dropped.
    lines.insert(lines.begin() + static_cast<long>(leftShoulder),
        {"\t\t\t\t\t\t\t\t\tJOINT Props0", "\t\t\t\t\t\t\t\t\t{", "\t\t\t\t\t\t\t\t\t\tOFFSET 0 -5 0",
            "\t\t\t\t\t\t\t\t\t\tCHANNELS 3 Yrotation Xrotation Zrotation", "\t\t\t\t\t\t\t\t\t}"});
    // The prop's three values stand before the left shoulder's (joint 36 of the solver's list).
    const size_t propColumn = 6 + 35 * 3;
    for (size_t i = lineWith(lines, "Frame Time") + 1; i < lines.size(); ++i) {
        std::vector<std::string> f = fieldsOf(lines[i]);
        // The column is 6 + 35 * 3 = 111, after the root's 6 values and 35 joints of 3. The
        // frame's own values run from 1 to 180 and reach at most 270 after the shift by 90, so a
        // 777 among the frame values can only be the prop's.
        f.insert(f.begin() + static_cast<long>(propColumn), {"777", "888", "999"});
        lines[i].clear();
        for (const std::string& v : f)
            lines[i] += v + " ";
    }
    const Pass withProp = textPass(lines);
    ASSERT_TRUE(withProp.ok) << withProp.reason;
    const Pass without = textPass(plain);
    ASSERT_TRUE(without.ok) << without.reason;
    // Comparing the whole texts also covers the values behind the prop: had its three columns
    // stayed, or had others gone instead, the later joints would be shifted.
    EXPECT_EQ(withProp.text, without.text);
    EXPECT_EQ(withProp.text.find("Props0"), std::string::npos);
    EXPECT_EQ(withProp.text.find("777"), std::string::npos);
}

TEST(BipedTextPass, LayoutsThatDoNotFitFailWithTheirReason)
{
    // Each change spoils a fresh copy of the fixture in one place. The reason is only a part of
    // the expected message.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::string>&)> change;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a joint the biped does not have",
            [](std::vector<std::string>& l) {
                const size_t head = lineWith(l, "JOINT Head");
                // 59 joints and this one make 60. The frame lines still hold 180 values, yet the
                // message must be about the joints.
                l.insert(l.begin() + static_cast<long>(head),
                    {"\t\t\t\tJOINT Tail", "\t\t\t\t{", "\t\t\t\t\tOFFSET 0 1 0",
                        "\t\t\t\t\tCHANNELS 3 Yrotation Xrotation Zrotation", "\t\t\t\t\tEnd Site", "\t\t\t\t\t{",
                        "\t\t\t\t\t\tOFFSET 0 1 0", "\t\t\t\t\t}", "\t\t\t\t}"});
            },
            "60 joints"},
        {"displacement",
            [](std::vector<std::string>& l) {
                // The search starts at the first Spine joint, so the CHANNELS line found is that
                // joint's own and not one further up.
                const size_t at = lineWith(l, "CHANNELS 3", lineWith(l, "JOINT Spine"));
                l[at] = "\t\tCHANNELS 6 Xposition Yposition Zposition Yrotation Xrotation Zrotation";
            },
            "6 channels"},
        {"a frame line cut short", [](std::vector<std::string>& l) { l.back().resize(l.back().size() / 2); },
            "frame 2 holds"},
        {"a short hand CHANNELS line",
            [](std::vector<std::string>& l) {
                // A joint's head takes four lines, so + 7 is the CHANNELS line of the joint nested
                // directly in the forearm.
                l[lineWith(l, "RightForeArm") + 7] = "\t\t\t\t\t\t\t\t\tCHANNELS 3 Yrotation";
            },
            "rotation channels"},
        {"a word in a rewritten field",
            [](std::vector<std::string>& l) {
                std::vector<std::string> f = fieldsOf(l.back());
                // Index 48 is reported as value 49, counted from 1. It is a column whose sign is
                // changed, so the pass has to read it as a number.
                f[48] = "x";
                l.back().clear();
                for (const std::string& v : f)
                    l.back() += v + " ";
            },
            "value 49 is not a number"},
        {"no frame time", [](std::vector<std::string>& l) { l.resize(lineWith(l, "Frame Time")); }, "no Frame Time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = fixture();
        c.change(lines);
        Pass p = textPass(lines);
        EXPECT_FALSE(p.ok);
        EXPECT_NE(p.reason.find(c.reason), std::string::npos) << p.reason;
    }
}

TEST(BipedConversion, FingerTipsBecomeEndSitesAfterTheTextPass)
{
    const std::string source = std::string(VS_BINARY_DIR) + "/bipedbvh_test_source.bvh";
    const std::string output = std::string(VS_BINARY_DIR) + "/bipedbvh_test_biped.bvh";
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the conversion reads it.
        std::ofstream(source, std::ios::binary) << joined(fixture());
    }
    std::string reason;
    ASSERT_EQ(bipedbvh::convertFile(source, output, &reason), bipedbvh::Outcome::Converted) << reason;
    const std::string text = readFile(output);
    EXPECT_NE(text.find("End Site"), std::string::npos);
    EXPECT_EQ(text.find("JOINT LeftFinger1Nub"), std::string::npos);
    EXPECT_NE(text.find("JOINT LeftFinger12"), std::string::npos);
    EXPECT_NE(text.find("Frames: 2\n"), std::string::npos);
    const std::vector<std::string> lines = linesOf(text);
    // 59 joints less 8 finger tips leave 51: 6 values for the root and 50 * 3 for the others, 156
    // in a line.
    EXPECT_EQ(fieldsOf(lines.back()).size(), 6u + 50u * 3u);

    // An independent reader: 51 joints, the eight finger tips gone into End Sites.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(output, 0);
    // ReadFile returns null on failure, so this must stop the test before the scene is used.
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumAnimations, 1u);
    EXPECT_EQ(scene->mAnimations[0]->mNumChannels, 51u);
    EXPECT_EQ(scene->mAnimations[0]->mChannels[0]->mNumRotationKeys, 2u);

    // A source that does not fit leaves the reason.
    {
        // Opening for writing truncates, so the source now holds these two lines only, while the
        // output of the first conversion is still there.
        std::ofstream(source, std::ios::binary) << "HIERARCHY\nROOT Hips\n";
    }
    EXPECT_EQ(bipedbvh::convertFile(source, output, &reason), bipedbvh::Outcome::Failed);
    EXPECT_FALSE(reason.empty());
    std::remove(source.c_str());
    std::remove(output.c_str());
}

// The disk fills between the two passes (the renamed file fits, the file with the End Sites
// does not): the conversion fails with the system's reason and leaves no staged file.
TEST(BipedConversion, AFullDiskBetweenThePassesFailsWithTheSystemsReason)
{
    const std::string source = std::string(VS_BINARY_DIR) + "/bipedbvh_test_full_source.bvh";
    {
        std::ofstream(source, std::ios::binary) << joined(fixture());
    }
    std::string renamed;
    {
        // Running the text pass in memory gives the exact size of the first file, so the size of
        // the disk below follows the fixture.
        std::istringstream in(joined(fixture()));
        std::ostringstream out;
        std::string why;
        ASSERT_TRUE(bipedbvh::textPass(in, out, &why)) << why;
        renamed = out.str();
    }
    const std::string folder = std::string(VS_BINARY_DIR) + "/bipedbvh_test_full";
    // A folder left over from an earlier run will do as well.
    ASSERT_TRUE(::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) << std::strerror(errno);
    // The size is rounded up to whole pages: 5000 bytes would give (5000 + 4095) / 4096 * 4096 =
    // 8192. Less than one page is left spare.
    const size_t page = 4096;
    {
        // Room for the renamed file's pages, none for the second file.
        testsupport::SmallFs fs(folder, (renamed.size() + page - 1) / page * page);
        if (!fs.ok()) {
            // GTEST_SKIP leaves the test at once, so the source has to be removed before it.
            std::remove(source.c_str());
            GTEST_SKIP() << fs.why();
        }
        const std::string output = folder + "/biped.bvh";
        std::string reason;
        EXPECT_EQ(bipedbvh::convertFile(source, output, &reason), bipedbvh::Outcome::Failed);
        // The message must name the file the caller asked for, not the staged one, and end in the
        // system's text for ENOSPC.
        EXPECT_EQ(reason, "cannot write " + output + ": " + std::strerror(ENOSPC));
        // Opening for reading creates nothing, so a null stream shows that no staged file was
        // left.
        std::FILE* staged = std::fopen((output + ".nubs").c_str(), "rb");
        EXPECT_EQ(staged, nullptr);
        if (staged)
            std::fclose(staged);
    }
    std::remove(source.c_str());
    ::rmdir(folder.c_str());
}

}  // namespace bipedbvh_test
