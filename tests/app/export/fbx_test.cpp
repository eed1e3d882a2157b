// The FBX conversion of a 59-joint, 2-frame file written by the solver's own export: the
// writers by type and index, and the files read back by independent readers (the binary FBX
// reader of tools/fbxcheck, Assimp for FBX ascii and Collada), rotations compared with the
// BVH text's own, composed in its channel order.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/export/ytfbxexporter.h"
#include "external/fbxsdk/fbxsdk_test.h"
#include "tests/app/export/fbxread.h"

namespace fbx_test {

const std::string kFixture = std::string(VS_SOURCE_DIR) + "/tests/app/export/fixtures/solver_two_frames.bvh";

class Fbx : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        bvh_ = fbxread::readBvh(kFixture);
        ASSERT_EQ(bvh_.joints.size(), 59u);
        ASSERT_EQ(bvh_.frames.size(), 2u);
        fbxsdk::testing::resetLastWriterIndex();
    }
    std::string at(const char* name) const { return QFile::encodeName(dir_.filePath(name)).toStdString(); }

    QTemporaryDir dir_;
    fbxread::BvhText bvh_;
};

TEST_F(Fbx, EachTypeNameReachesItsWriterAndOnlyThreeAreWritten)
{
    YTFbxExporter names;
    const std::vector<std::string> types = names.supportedFormats();
    ASSERT_EQ(types.size(), 10u);
    struct Case {
        std::string type;
        int writer;
        bool written;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 10; ++i)
        cases.push_back({types[static_cast<size_t>(i)], i, i == 0 || i == 1 || i == 6});
    cases.push_back({"Stanford PLY (*.ply)", 0, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        YTFbxExporter converter;
        const std::string out = at("out");
        EXPECT_EQ(converter.convert(kFixture, out, c.type), c.written);
        EXPECT_EQ(fbxsdk::testing::lastWriterIndex(), c.writer);
        EXPECT_EQ(QFile::exists(QString::fromStdString(out)), c.written);
        if (!c.written) {
            EXPECT_EQ(converter.error(),
                c.type +
                    " cannot be written here; available: FBX binary (*.fbx), FBX ascii (*.fbx), Collada DAE (*.dae)");
        }
        QFile::remove(QString::fromStdString(out));
    }
    // An index out of range: the first FBX ascii writer.
    YTFbxExporter converter;
    EXPECT_TRUE(converter.convertWith(kFixture, at("fallback.fbx"), 10));
    EXPECT_EQ(fbxsdk::testing::lastWriterIndex(), 1);
    EXPECT_EQ(converter.error(), "");
}

// The program's standard output is the user's terminal: a file written says nothing there.
TEST_F(Fbx, WritingAFileSaysNothingOnStandardOutput)
{
    for (const char* type : {"FBX binary (*.fbx)", "FBX ascii (*.fbx)", "Collada DAE (*.dae)"}) {
        SCOPED_TRACE(type);
        ::testing::internal::CaptureStdout();
        bool written = false;
        {
            YTFbxExporter converter;
            written = converter.convert(kFixture, at("quiet"), type);
        }
        std::fflush(stdout);
        const std::string said = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(written);
        EXPECT_EQ(said, "");
        QFile::remove(QString::fromStdString(at("quiet")));
    }
}

// The fixture cut in the middle of its last frame line.
std::string cutFrames()
{
    std::ifstream in(kFixture, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    return text.substr(0, text.size() - 200);
}

TEST_F(Fbx, InputThatIsNotBvhFailsWithTheReadersText)
{
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // part of the error
    };
    const std::vector<Case> cases = {
        {"missing.bvh", std::string(), "cannot open"},
        {"empty.bvh", "\n", "is not a BVH file"},
        {"mesh.bvh", "solid cube\nendsolid\n", "is not a BVH file"},
        {"cut.bvh", "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0 0", "is cut short"},
        {"cutframes.bvh", cutFrames(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.text.empty()) {
            std::ofstream(at(c.name)) << c.text;
        }
        YTFbxExporter converter;
        EXPECT_FALSE(converter.convert(at(c.name), at("out.fbx"), "FBX binary (*.fbx)"));
        EXPECT_FALSE(converter.error().empty());
        EXPECT_NE(converter.error().find(c.error), std::string::npos) << converter.error();
    }
}

// An output that cannot be made fails with its path and the system's reason, whichever FBX
// writer writes it.
TEST_F(Fbx, AnOutputThatCannotBeMadeFailsWithItsPath)
{
    for (const char* type : {"FBX binary (*.fbx)", "FBX ascii (*.fbx)"}) {
        SCOPED_TRACE(type);
        const std::string out = at("missing/out.fbx");
        YTFbxExporter converter;
        EXPECT_FALSE(converter.convert(kFixture, out, type));
        EXPECT_EQ(converter.error(), "cannot write " + out + ": " + std::strerror(ENOENT));
    }
}

// A stop asked for between the steps of a conversion ends it there: it fails as cancelled and
// the output is not written; the steps before the stop was asked for were taken.
TEST_F(Fbx, AConversionAskedToStopEndsAtItsNextStepAndWritesNothing)
{
    for (const char* type : {"FBX binary (*.fbx)", "FBX ascii (*.fbx)"}) {
        for (int stopAt : {1, 2}) {
            SCOPED_TRACE(std::string(type) + " stop at question " + std::to_string(stopAt));
            const std::string out = at("stopped.fbx");
            std::remove(out.c_str());
            int asked = 0;
            YTFbxExporter converter;
            converter.setStop([&] { return ++asked >= stopAt; });
            EXPECT_FALSE(converter.convert(kFixture, out, type));
            EXPECT_EQ(converter.error(), "the export was cancelled");
            EXPECT_EQ(asked, stopAt);
            std::ifstream written(out, std::ios::binary);
            EXPECT_TRUE(!written || written.peek() == std::ifstream::traits_type::eof()) << out;
        }
    }
    // Never asked to stop, it writes the file.
    const std::string out = at("whole.fbx");
    YTFbxExporter converter;
    converter.setStop([] { return false; });
    EXPECT_TRUE(converter.convert(kFixture, out, "FBX binary (*.fbx)")) << converter.error();
    std::ifstream written(out, std::ios::binary);
    EXPECT_TRUE(written && written.peek() != std::ifstream::traits_type::eof());
}

TEST_F(Fbx, BinaryFileHoldsEveryJointWithOneKeyPerFrame)
{
    const std::string out = at("two.fbx");
    YTFbxExporter converter;
    ASSERT_TRUE(converter.convert(kFixture, out, "FBX binary (*.fbx)")) << converter.error();
    std::string error;
    const fbxread::FbxBinary fbx = fbxread::readBinary(out, &error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(fbx.version, 7500);
    ASSERT_TRUE(fbx.modelOf.count("Hips"));
    EXPECT_EQ(fbx.parentOf.at(fbx.modelOf.at("Hips")), 0);

    // The frame time's eight decimals stand for 120 frames a second: keys on that rate's frames.
    const qint64 tick = std::llround(46186158000.0 / std::round(1.0 / bvh_.frameTime));
    for (size_t j = 0; j < bvh_.joints.size(); ++j) {
        const std::string& name = bvh_.joints[j].name;
        SCOPED_TRACE(name);
        std::vector<fbxread::Curve> xyz;
        ASSERT_TRUE(fbx.rotationCurves(name, &xyz));
        for (const fbxread::Curve& c : xyz) {
            ASSERT_EQ(c.times.size(), 2u);
            EXPECT_EQ(c.times[0], 0);
            EXPECT_EQ(c.times[1], tick);
        }
        for (size_t f = 0; f < 2; ++f)
            EXPECT_LT(fbxread::angleBetween(fbx.rotation(xyz, f), bvh_.rotation(j, f)), 0.01) << f;

        // A joint that does not move is one key at 0 holding its offset; the root's
        // position has a key per frame; scaling is one key of 1.
        std::vector<fbxread::Curve> t, s;
        ASSERT_TRUE(fbx.propertyCurves(name, "Lcl Translation", &t));
        // Assimp's writer links the scaling curves to "Lcl Scale".
        ASSERT_TRUE(fbx.propertyCurves(name, "Lcl Scaling", &s) || fbx.propertyCurves(name, "Lcl Scale", &s));
        const std::vector<int>& moves = bvh_.joints[j].positionColumns;
        for (size_t axis = 0; axis < 3; ++axis) {
            ASSERT_EQ(t[axis].times.size(), moves.empty() ? 1u : 2u);
            for (size_t f = 0; f < t[axis].times.size(); ++f) {
                EXPECT_EQ(t[axis].times[f], f == 0 ? 0 : tick);
                const double want =
                    moves.empty() ? bvh_.joints[j].offset[axis] : bvh_.frames[f][static_cast<size_t>(moves[axis])];
                EXPECT_NEAR(t[axis].values[f], want, 1e-4) << axis << ' ' << f;
            }
            ASSERT_EQ(s[axis].times.size(), 1u);
            EXPECT_EQ(s[axis].times[0], 0);
            EXPECT_EQ(s[axis].values[0], 1.0);
        }
    }
}

// Assimp resamples FBX keys as it reads them: rotations are compared at the frame times.
TEST_F(Fbx, AsciiAndColladaReadBackWithTheBvhsJointsAndRotations)
{
    for (const char* type : {"FBX ascii (*.fbx)", "Collada DAE (*.dae)"}) {
        SCOPED_TRACE(type);
        const std::string out = at(std::string(type).find("dae") != std::string::npos ? "two.dae" : "two.fbx");
        YTFbxExporter converter;
        ASSERT_TRUE(converter.convert(kFixture, out, type)) << converter.error();
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(out, 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mNumAnimations, 1u);
        const aiAnimation* anim = scene->mAnimations[0];
        const double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 1.0;
        EXPECT_NEAR(anim->mDuration / tps, bvh_.frameTime, bvh_.frameTime);
        std::map<std::string, const aiNodeAnim*> channels;
        for (unsigned c = 0; c < anim->mNumChannels; ++c)
            channels[anim->mChannels[c]->mNodeName.C_Str()] = anim->mChannels[c];
        for (size_t j = 0; j < bvh_.joints.size(); ++j) {
            SCOPED_TRACE(bvh_.joints[j].name);
            ASSERT_TRUE(channels.count(bvh_.joints[j].name));
            ASSERT_NE(scene->mRootNode->FindNode(bvh_.joints[j].name.c_str()), nullptr);
            const aiNodeAnim* ch = channels[bvh_.joints[j].name];
            ASSERT_GE(ch->mNumRotationKeys, 2u);
            for (size_t f = 0; f < 2; ++f) {
                // the key nearest the frame's time
                const double t = f * bvh_.frameTime * tps;
                unsigned best = 0;
                for (unsigned k = 0; k < ch->mNumRotationKeys; ++k)
                    if (std::fabs(ch->mRotationKeys[k].mTime - t) < std::fabs(ch->mRotationKeys[best].mTime - t))
                        best = k;
                EXPECT_LT(
                    fbxread::angleBetween(fbxread::Quat(ch->mRotationKeys[best].mValue), bvh_.rotation(j, f)), 0.01)
                    << f;
            }
        }
    }
}

// The fixture's hierarchy with `frames` frame lines (its two repeated) `1 / hz` seconds apart,
// as the solver writes the frame time.
std::string longerTake(int frames, double hz)
{
    std::ifstream in(kFixture, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t motion = text.find("MOTION");
    std::istringstream rest(text.substr(motion));
    std::vector<std::string> lines;
    for (std::string l; std::getline(rest, l);)
        if (!l.empty() && l[0] != 'M' && l[0] != 'F')
            lines.push_back(l);
    char time[64];
    std::snprintf(time, sizeof time, "%.8f", 1.0 / hz);
    std::string out =
        text.substr(0, motion) + "MOTION\nFrames: " + std::to_string(frames) + "\nFrame Time: " + time + "\n";
    for (int f = 0; f < frames; ++f)
        out += lines[static_cast<size_t>(f) % lines.size()] + "\n";
    return out;
}

// The take states the motion's frequency and its whole length: a reader keeps every key and
// plays it at the recorded speed (a 24-frame mode or a span of whole seconds would cut it),
// however the writer's text reaches the file (as the writer hands it over, a byte at a time,
// in pieces that end within lines).
TEST_F(Fbx, TheTakeStatesTheMotionsFrequencyAndItsWholeLength)
{
    struct SplitWrites {
        ~SplitWrites() { fbxsdk::testing::splitWrites(0); }
    } restore;
    struct Case {
        double hz;
        int frames;
        int mode;  // FBX time mode: 1 is 120 frames a second, 3 is 60, 14 custom
    };
    for (const Case c : {Case{120, 250, 1}, Case{60, 100, 3}, Case{90, 50, 14}}) {
        const std::string source = at("take.bvh");
        {
            std::ofstream(source, std::ios::binary) << longerTake(c.frames, c.hz);
        }
        const struct {
            const char* type;
            size_t piece;  // 0: as the writer hands the bytes over
        } writes[] = {
            {"FBX binary (*.fbx)", 0}, {"FBX ascii (*.fbx)", 0}, {"FBX ascii (*.fbx)", 1}, {"FBX ascii (*.fbx)", 4093}};
        for (const auto& w : writes) {
            SCOPED_TRACE(std::to_string(c.hz) + " Hz, " + w.type + ", pieces of " + std::to_string(w.piece));
            fbxsdk::testing::splitWrites(w.piece);
            const std::string out = at("take.fbx");
            YTFbxExporter converter;
            ASSERT_TRUE(converter.convert(source, out, w.type)) << converter.error();
            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFile(out, 0);
            ASSERT_NE(scene, nullptr) << importer.GetErrorString();
            ASSERT_NE(scene->mMetaData, nullptr);
            int32_t mode = -1;
            ASSERT_TRUE(scene->mMetaData->Get("FrameRate", mode));
            EXPECT_EQ(mode, c.mode);
            if (c.mode == 14) {
                float rate = 0;
                ASSERT_TRUE(scene->mMetaData->Get("CustomFrameRate", rate));
                EXPECT_NEAR(rate, c.hz, 1e-3);
            }
            // The reader keeps the keys inside the stack's span and makes the span the duration.
            const double length = (c.frames - 1) / c.hz;
            ASSERT_EQ(scene->mNumAnimations, 1u);
            const aiAnimation* anim = scene->mAnimations[0];
            const double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 1.0;
            EXPECT_NEAR(anim->mDuration / tps, length, 1e-4);
            for (unsigned ch = 0; ch < anim->mNumChannels; ++ch)
                ASSERT_EQ(anim->mChannels[ch]->mNumRotationKeys, static_cast<unsigned>(c.frames))
                    << anim->mChannels[ch]->mNodeName.C_Str();
        }
    }
}

}  // namespace fbx_test
