// An actor's BVH file from the solver's skeleton: read back by our parser and by Assimp;
// written under a temporary name beside its target, its frame count made true, put in place
// only where no file is.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/export/bvhskeletonwriter.h"
#include "tests/zucore/solver/actors/actors_fixture.h"
#include "zucore/solver/outputsettings.h"

using namespace actorstest;

namespace bvhskeletonwriter_test {

// Binary, because the frame count test compares two files byte for byte.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Lists hidden files too; without that flag a temporary file left beside the target would go
// unnoticed.
QStringList entries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST_F(ActorsTest, WritesTheActorsSkeletonAtItsFrequency)
{
    PlainActor* a = add();
    ASSERT_NE(a, nullptr);
    ActorSolver::instance().setDataAcquisitionFrequency(120, a);
    QTemporaryDir dir;
    const std::string path = dir.filePath("walk.bvh").toStdString();
    BvhSkeletonWriter w(a);
    w.setTposeMode(3);
    w.setFrameCount(5);
    ASSERT_TRUE(w.open(path));
    EXPECT_EQ(w.skeleton().jointCount(), 59u);
    EXPECT_EQ(w.skeleton().channelCount(), 180u);
    std::vector<float> frame(180, 0.0f);
    // T-pose mode 3 adds two lines of its own, so these three frames bring the file to the five
    // declared above.
    for (int i = 0; i < 3; ++i) {
        frame[1] = 90.0f + i;
        frame[4] = 10.0f * i;
        w.writeFrame(frame.data(), 180);
    }
    ASSERT_TRUE(w.close()) << w.reason();

    const std::string text = readFile(path);
    EXPECT_NE(text.find("Frame Time: 0.00833333\n"), std::string::npos);
    EXPECT_NE(text.find("Frames: 5\n"), std::string::npos);
    bvhtext::BvhStreamParser back;
    // Only the text before MOTION is fed, so this checks the hierarchy alone; the frames are left
    // to Assimp below.
    back.feed(text.data(), text.find("MOTION"));
    EXPECT_EQ(back.jointCount(), 59u);
    EXPECT_EQ(back.rootJoint()->name, "Hips");

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumAnimations, 1u);
    EXPECT_EQ(scene->mAnimations[0]->mNumChannels, 59u);
    const aiNodeAnim* hips = scene->mAnimations[0]->mChannels[0];
    ASSERT_EQ(hips->mNumPositionKeys, 5u);
    // Key 0 is a T-pose line and the frames follow as keys 1 to 3 with y = 90, 91 and 92, so key 2
    // holds 91.
    EXPECT_NEAR(hips->mPositionKeys[2].mValue.y, 91.0f, 1e-4);
}

TEST_F(ActorsTest, NothingIsAtTheTargetUntilTheFileIsComplete)
{
    PlainActor* a = add();
    ASSERT_NE(a, nullptr);
    QTemporaryDir dir;
    const std::string path = dir.filePath("take.bvh").toStdString();
    BvhSkeletonWriter w(a);
    w.setFrameCount(1);
    ASSERT_TRUE(w.open(path));
    const std::vector<float> frame(180, 1.0f);
    w.writeFrame(frame.data(), 180);
    // Checked while the writer is still open and a frame has already been written; only close()
    // may make the target appear.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    EXPECT_EQ(entries(dir).size(), 1);  // the temporary file, hidden, in the target's folder
    // Being in the target's own folder keeps both on one file system, where a finished file can be
    // put in place without copying.
    EXPECT_EQ(QFileInfo(QString::fromStdString(w.temporaryPath())).absolutePath(), QDir(dir.path()).absolutePath());
    ASSERT_TRUE(w.close()) << w.reason();
    EXPECT_EQ(entries(dir), QStringList{"take.bvh"});
}

// The "Frames:" count is made true at close: the file then equals one written with the true
// count from the start, byte for byte.
TEST_F(ActorsTest, TheFrameCountIsMadeTrueAtClose)
{
    PlainActor* a = add();
    ASSERT_NE(a, nullptr);
    struct Case {
        int declared, written, tpose;
    };
    // The cases make the count's text keep its length, grow and shrink: 5 becomes 3 or stays 5, 5
    // becomes 12 + 2 = 14, 9999 becomes 4 + 1 = 5, and 2 becomes 1000 + 1 = 1001. Where the length
    // changes, everything behind the count has to move.
    for (const Case c : {Case{5, 3, 0}, Case{5, 5, 0}, Case{5, 12, 3}, Case{9999, 4, 1}, Case{2, 1000, 2}}) {
        SCOPED_TRACE(::testing::Message() << c.declared << " " << c.written << " " << c.tpose);
        // Mode 3 writes two T-pose lines, modes 1 and 2 write one, mode 0 none.
        const int tposeLines = c.tpose == 3 ? 2 : (c.tpose ? 1 : 0);
        QTemporaryDir dir;
        // Writes the same frames for either count, so the declared number is the only difference
        // between two calls.
        auto write = [&](const std::string& path, int declared) {
            BvhSkeletonWriter w(a);
            w.setTposeMode(c.tpose);
            w.setFrameCount(declared);
            EXPECT_TRUE(w.open(path));
            std::vector<float> frame(180, 0.5f);
            for (int i = 0; i < c.written; ++i) {
                // Makes the frames differ, so a lost or repeated line would show when the files
                // are compared.
                frame[7] = static_cast<float>(i);
                w.writeFrame(frame.data(), 180);
            }
            EXPECT_TRUE(w.close()) << w.reason();
            EXPECT_EQ(w.linesWritten(), c.written + tposeLines);
        };
        const std::string made = dir.filePath("made.bvh").toStdString();
        const std::string right = dir.filePath("right.bvh").toStdString();
        write(made, c.declared);
        // Declared with the final number from the start, so this file needs no correction and
        // serves as the model.
        write(right, c.written + tposeLines);
        const std::string text = readFile(made);
        EXPECT_NE(text.find("\nFrames: " + std::to_string(c.written + tposeLines) + "\n"), std::string::npos);
        EXPECT_EQ(text, readFile(right));
        EXPECT_EQ(entries(dir), (QStringList{"made.bvh", "right.bvh"}));
    }
}

TEST_F(ActorsTest, AFileAtTheTargetIsNeverReplaced)
{
    PlainActor* a = add();
    ASSERT_NE(a, nullptr);
    QTemporaryDir dir;
    const QString target = dir.filePath("taken.bvh");
    BvhSkeletonWriter w(a);
    w.setFrameCount(0);
    // The target is still free here. The other file appears only after open(), so the check has to
    // be made at close().
    ASSERT_TRUE(w.open(target.toStdString()));
    {
        // The inner block closes this file, so its text is on disk before the writer tries to take
        // the name.
        QFile other(target);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("the user's own file\n");
    }
    EXPECT_FALSE(w.close());
    EXPECT_EQ(readFile(target.toStdString()), "the user's own file\n");
    EXPECT_NE(w.reason().find(target.toStdString() + " already exists"), std::string::npos) << w.reason();
    // the hidden file written beside it goes, and the reason names no file but the target
    EXPECT_EQ(w.reason(), target.toStdString() + " already exists");
    EXPECT_EQ(entries(dir), QStringList{"taken.bvh"});
}

TEST_F(ActorsTest, AFolderThatTakesNoFileGivesAWriterWithAReason)
{
    PlainActor* a = add();
    ASSERT_NE(a, nullptr);
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    BvhSkeletonWriter w(a);
    // "plain" is a file, so no path below it can be created, not even by a user with full rights.
    EXPECT_FALSE(w.open(dir.filePath("plain/x.bvh").toStdString()));
    EXPECT_FALSE(w.reason().empty());
    const std::vector<float> frame(180, 0.0f);
    // Writing after a failed open must do no harm, and close() must still fail with a reason.
    w.writeFrame(frame.data(), 180);
    EXPECT_FALSE(w.close());
    EXPECT_FALSE(w.reason().empty());
}

// One output frame per r solved steps: each frame line stands for r steps.
TEST_F(ActorsTest, TheFrameTimeFollowsTheOutputRatio)
{
    PlainActor* a = add();
    ASSERT_NE(a, nullptr);
    ActorSolver::instance().setDataAcquisitionFrequency(120, a);
    OutputSettings& s = OutputSettings::instance();
    struct Case {
        int ratio;
        const char* line;
    };
    // The order matters: ratio 0 is refused and so shows the 4 set just before. The last digit
    // comes from single precision: the float nearest to 1/120 is about 0.00833333377, and four
    // times that rounds to 0.03333334, not 0.03333333.
    for (const Case c :
        {Case{1, "Frame Time: 0.00833333\n"}, Case{2, "Frame Time: 0.01666667\n"}, Case{4, "Frame Time: 0.03333334\n"},
            Case{0, "Frame Time: 0.03333334\n"}}) {  // a refused ratio leaves the last one
        SCOPED_TRACE(c.ratio);
        s.setDataOutputFrequencyRatio(c.ratio);
        QTemporaryDir dir;
        const std::string path = dir.filePath("r.bvh").toStdString();
        BvhSkeletonWriter w(a);
        ASSERT_TRUE(w.open(path));
        ASSERT_TRUE(w.close()) << w.reason();
        EXPECT_NE(readFile(path).find(c.line), std::string::npos);
    }
    // The settings are one shared instance, so the ratio goes back to 1 for the tests that follow.
    s.setDataOutputFrequencyRatio(1);
    EXPECT_EQ(s.dataOutputFrequencyRatio(), 1);
}

}  // namespace bvhskeletonwriter_test
