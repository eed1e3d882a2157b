// Runs of every type built here, end to end through the dialog: the files, the main window
// during the run, the status and the player afterwards; failures named in one box.
#include "tests/app/export/dialog/export_helpers.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QDirIterator>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <future>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "app/export/custombvhconfigwidget.h"
#include "app/export/conversion_test.h"
#include "app/export/custombvhexporter.h"
#include "app/export/exportscratch.h"
#include "app/export/exporttypes.h"
#include "app/export/fileexportmodule.h"
#include "app/export/hpbvhmanager.h"
#include "app/shell/application/vexoapplication.h"
#include "external/fbxsdk/fbxsdk_test.h"
#include "external/kvlib/include/kvlib_test.h"
#include "app/shell/feedback/prompts.h"
#include "common/folders/ytfoldermanager.h"
#include "tests/app/export/fbxread.h"
#include "tests/support/filesizelimit/filesizelimit.h"
#include "tests/support/smallfs/smallfs.h"
#include "ui_custombvhexportconfig.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/outputsettings.h"
#include "zucore/solver/playcontroller.h"
#include "zucore/solver/rawplaycontroller.h"

using namespace exporttest;
using zucore::solver::BvhDataFormat;
using zucore::solver::OutputSettings;
using zucore::solver::PlayController;

namespace {

class ExportRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The solver's output format as the program set it; a case that changes it gets it
        // back in TearDown, whatever it asserted.
        const OutputSettings& s = OutputSettings::instance();
        format_ = s.bvhDataFormat();
        reference_ = s.withReference();
        ratio_ = s.dataOutputFrequencyRatio();
        exportenv::ensureRecordingOpen();
        ASSERT_TRUE(out_.isValid());
        runs_.reset(new RunsEnd);
    }
    void TearDown() override
    {
        // A run the case left going ends here, and its progress is handled within the case.
        if (runs_) {
            EXPECT_TRUE(runs_->end()) << "the progress of the case's run was not all handled";
        }
        runs_.reset();
        OutputSettings& s = OutputSettings::instance();
        s.setBvhDataFormat(format_.displacement, format_.rotationOrder);
        s.setBvhDataWithReference(reference_);
        s.setDataOutputFrequencyRatio(ratio_);
        exportenv::dialog()->hide();
        // What the interop script reads, when it asks for it.
        const QByteArray keep = qgetenv("VS_EXPORT_KEEP");
        if (!keep.isEmpty())
            for (const QString& f : filesIn(out_.path()))
                QFile::copy(QDir(out_.path()).filePath(f), QDir(QString::fromLocal8Bit(keep)).filePath(f));
    }
    // Opens the dialog on `type` over first..last into the test's folder.
    void prepare(const char* type, int first, int last)
    {
        openDialog();
        chooseType(QString::fromLatin1(type));
        form()->FileDir->setText(out_.path());
        setRange(first, last);
    }
    QString at(const QString& name) const { return QDir(out_.path()).filePath(name); }
    static zucore::solver::Actor* actor(int i) { return zucore::solver::ActorsManager::instance().actorAt(i); }
    // Files of the temporary folder that an export could have left (the targets' folder of
    // the test lies in it too and is not counted).
    QStringList exportLeftovers() const
    {
        QStringList out;
        QDirIterator it(
            QDir(exportenv::root()).filePath("tmp"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.startsWith(out_.path() + "/"))
                continue;
            if (f.endsWith(".bvh") || f.endsWith(".calc") || f.endsWith(".txt"))
                out << f;
        }
        return out;
    }

    // Runs the prepared export while another program writes `taken` as the first frame is
    // solved; every box is answered OK and kept in `ok`.
    static bool exportWhileAFileAppears(const QString& taken, OkToAll* ok, RunWatch* watch)
    {
        exportenv::Tap tap;
        std::atomic<bool> made{false};
        tap.onFrame = [&](int) {
            if (made.exchange(true))
                return;
            QFile f(taken);
            if (f.open(QIODevice::WriteOnly))
                f.write("made meanwhile");
        };
        const bool ran = exportAnswering(ok, watch);
        tap.onFrame = nullptr;
        return ran;
    }

    QTemporaryDir out_;
    std::unique_ptr<RunsEnd> runs_;
    BvhDataFormat format_;
    bool reference_ = false;
    int ratio_ = 1;
};

TEST_F(ExportRun, SolversBvhOfARange)
{
    prepare(exporttypes::kBiovisionBvh, 20, 120);
    RunWatch watch;
    ASSERT_TRUE(exportAndWait(&watch));
    EXPECT_TRUE(watch.disabledDuringRun);
    EXPECT_TRUE(watch.closeRefused);
    EXPECT_TRUE(exportenv::window()->isEnabled());
    EXPECT_TRUE(exportenv::window()->isVisible());
    EXPECT_TRUE(std::is_sorted(watch.progress.begin(), watch.progress.end()));
    EXPECT_FALSE(watch.progress.empty());
    EXPECT_EQ(watch.status, "Done.");
    EXPECT_EQ(filesIn(out_.path()), (QStringList{"Take_001Char00.bvh", "Take_001Char01.bvh"}));
    for (const QString& f : filesIn(out_.path())) {
        SCOPED_TRACE(f.toStdString());
        EXPECT_EQ(motionOf(at(f)).declared, 101);
        EXPECT_EQ(motionOf(at(f)).frames.size(), 101u);
        // Readable as any new file of the user's: the permissions follow the umask.
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(at(f)).constData(), &st), 0);
        const mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(QFile::encodeName(at(f)).toStdString(), 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mNumAnimations, 1u);
        EXPECT_EQ(scene->mAnimations[0]->mNumChannels, 59u);
        EXPECT_EQ(scene->mAnimations[0]->mChannels[0]->mNumRotationKeys, 101u);
    }
    EXPECT_EQ(PlayController::instance().playingPosition(), 250);
    EXPECT_EQ(zucore::solver::RawPlayController::instance().position(), 250);
    EXPECT_EQ(PlayController::instance().state(), PlayController::Paused);
    EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
}

TEST_F(ExportRun, ProcessedBvhWithTposeFramesHoldsTheFramesTheSolverSent)
{
    OutputSettings& s = OutputSettings::instance();
    s.setBvhDataFormat(true, 3);
    s.setBvhDataWithReference(true);
    const int hz = zucore::solver::ActorSolver::instance().getDataAcquisitionFrequency(actor(0));
    prepare(exporttypes::kProcessedBvh, 20, 119);
    auto* page = qobject_cast<CustomBvhConfigWidget*>(exportenv::dialog()->manager()->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->form()->mDisplacementCheck->isChecked());  // the solver's own
    EXPECT_EQ(page->form()->mRotation->currentText(), "YZX");
    page->form()->mDisplacementCheck->setChecked(false);
    page->form()->mRotation->setCurrentIndex(page->form()->mRotation->findText("ZXY"));
    page->form()->TPosPosition->setCurrentIndex(page->form()->TPosPosition->findText("Head And Tail"));
    exportenv::Tap tap;
    RunWatch watch;
    ASSERT_TRUE(exportAndWait(&watch));
    EXPECT_EQ(watch.status, "Done.");
    EXPECT_TRUE(watch.disabledDuringRun);
    EXPECT_TRUE(std::is_sorted(watch.progress.begin(), watch.progress.end())) << valuesOf(watch.progress);
    // the recording is open where it was, the solver's output back as it was
    EXPECT_EQ(
        QFile::decodeName(QByteArray::fromStdString(PlayController::instance().filePath())), exportenv::recording());
    EXPECT_EQ(PlayController::instance().playingPosition(), 250);
    EXPECT_TRUE(s.displacement());
    EXPECT_EQ(s.rotationOrder(), 3);
    EXPECT_TRUE(s.withReference());

    EXPECT_EQ(filesIn(out_.path()), (QStringList{"Take_001Char00.bvh", "Take_001Char01.bvh"}));
    for (int i = 0; i < 2; ++i) {
        const QString f = at(i ? "Take_001Char01.bvh" : "Take_001Char00.bvh");
        SCOPED_TRACE(f.toStdString());
        const BvhMotion m = motionOf(f);
        EXPECT_EQ(m.declared, 102);
        ASSERT_EQ(m.frames.size(), 102u);
        // T-pose lines first and last: the offsets of the joints with position channels, 0 else
        EXPECT_EQ(m.frames.front(), m.frames.back());
        EXPECT_NE(m.frames.front().find("0 0 0 "), std::string::npos);
        std::vector<std::string> seen;
        for (const std::vector<float>& v : tap.frames(actor(i)->avatarIndex()))
            seen.push_back(asText(v));
        const std::vector<std::string> motion(m.frames.begin() + 1, m.frames.end() - 1);
        EXPECT_TRUE(containsRun(seen, motion));
        // rotations in the chosen order
        EXPECT_NE(readText(f).find("CHANNELS 3 Zrotation Xrotation Yrotation"), std::string::npos);
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(QFile::encodeName(f).toStdString(), 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mNumAnimations, 1u);
        EXPECT_EQ(scene->mAnimations[0]->mNumChannels, 59u);
        EXPECT_EQ(scene->mAnimations[0]->mChannels[0]->mNumRotationKeys, 102u);
        const double frameTime = 1.0 / scene->mAnimations[0]->mTicksPerSecond;
        EXPECT_NEAR(frameTime, 1.0 / hz, 1e-7);
    }
    EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(" ").toStdString();
}

TEST_F(ExportRun, CentreOfMassFilesHoldEachActorsValues)
{
    prepare(exporttypes::kCenterOfMass, 20, 119);
    exportenv::Tap tap;
    RunWatch watch;
    ASSERT_TRUE(exportAndWait(&watch));
    EXPECT_EQ(watch.status, "Done.");
    EXPECT_EQ(filesIn(out_.path()), (QStringList{"Take_001Char00.txt", "Take_001Char01.txt"}));
    for (int i = 0; i < 2; ++i) {
        const QString f = at(i ? "Take_001Char01.txt" : "Take_001Char00.txt");
        SCOPED_TRACE(f.toStdString());
        const std::string text = readText(f);
        std::vector<std::string> written = lines(text);
        if (!written.empty() && written.back().empty())
            written.pop_back();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 0);
        ASSERT_GE(written.size(), 100u);
        std::vector<std::string> seen;
        char line[128];
        for (const std::vector<float>& c : tap.centres(actor(i)->avatarIndex())) {
            std::snprintf(line, sizeof line, "%g %g %g", double(c[0]), double(c[1]), double(c[2]));
            seen.push_back(line);
        }
        EXPECT_TRUE(containsRun(seen, written));
        // and none of the other actor's
        std::vector<std::string> other;
        for (const std::vector<float>& c : tap.centres(actor(1 - i)->avatarIndex())) {
            std::snprintf(line, sizeof line, "%g %g %g", double(c[0]), double(c[1]), double(c[2]));
            other.push_back(line);
        }
        EXPECT_FALSE(containsRun(other, written));
    }
    EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(" ").toStdString();
}

TEST_F(ExportRun, CalculationFilesOfTheRange)
{
    prepare(exporttypes::kCalculation, 20, 119);
    RunWatch watch;
    ASSERT_TRUE(exportAndWait(&watch));
    EXPECT_EQ(watch.status, "Done.");
    EXPECT_EQ(filesIn(out_.path()), (QStringList{"Take_001Char00.calc", "Take_001Char01.calc"}));
    for (const QString& f : filesIn(out_.path())) {
        const std::vector<std::string> l = lines(readText(at(f)));
        ASSERT_GT(l.size(), 8u);
        EXPECT_EQ(l[0], "CALCULATION 1");
        int frames = -1;
        for (const std::string& x : l)
            if (x.rfind("Frames:", 0) == 0)
                frames = std::stoi(x.substr(7));
        EXPECT_EQ(frames, 100) << f.toStdString();
    }
    EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(" ").toStdString();
}

std::vector<double> valuesOf(const std::string& line)
{
    std::vector<double> v;
    std::istringstream in(line);
    for (double d; in >> d;)
        v.push_back(d);
    return v;
}

TEST_F(ExportRun, BipedFilesHoldTheSolversMotionWithTheHandsTurned)
{
    // The solver's own file of the same range, read independently.
    QTemporaryDir solverDir;
    prepare(exporttypes::kBiovisionBvh, 20, 119);
    form()->FileDir->setText(solverDir.path());
    ASSERT_TRUE(exportAndWait());
    const BvhMotion solver = motionOf(QDir(solverDir.path()).filePath("Take_001Char00.bvh"));
    ASSERT_EQ(solver.frames.size(), 100u);
    solverDir.remove();

    prepare(exporttypes::kBipedBvh, 20, 119);
    RunWatch watch;
    ASSERT_TRUE(exportAndWait(&watch));
    EXPECT_EQ(watch.status, "Done.");
    EXPECT_EQ(filesIn(out_.path()), (QStringList{"Take_001Char00_biped.bvh", "Take_001Char01_biped.bvh"}));
    for (const QString& f : filesIn(out_.path())) {
        SCOPED_TRACE(f.toStdString());
        const std::string text = readText(at(f));
        for (const char* name : {"JOINT LeftHip", "JOINT Chest2", "JOINT LeftCollar", "JOINT LeftShoulder",
                 "JOINT LeftElbow", "JOINT LeftWrist", "JOINT LeftFinger11"})
            EXPECT_NE(text.find(name), std::string::npos) << name;
        const BvhMotion m = motionOf(at(f));
        EXPECT_EQ(m.declared, 100);
        ASSERT_EQ(m.frames.size(), 100u);
        EXPECT_EQ(valuesOf(m.frames[0]).size(), 156u);
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(QFile::encodeName(at(f)).toStdString(), 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mNumAnimations, 1u);
        EXPECT_EQ(scene->mAnimations[0]->mNumChannels, 51u);
    }
    // The left forearm's values (the solver writes them Y X Z) come out X Y Z as -Y, X, Z.
    const BvhMotion biped = motionOf(at("Take_001Char00_biped.bvh"));
    for (size_t frame : {size_t(0), size_t(50), size_t(99)}) {
        const std::vector<double> s = valuesOf(solver.frames[frame]);
        const std::vector<double> b = valuesOf(biped.frames[frame]);
        // The solver's file may carry displacement (six values on every joint); the forearm is
        // joint 15 either way.
        ASSERT_TRUE(s.size() == 180u || s.size() == 354u) << s.size();
        ASSERT_EQ(b.size(), 156u);
        const size_t r = s.size() == 180u ? 48 : 6 * 15 + 3;
        EXPECT_NEAR(b[48], -s[r], 1e-3 * (1 + std::fabs(s[r])));
        EXPECT_NEAR(b[49], s[r + 1], 1e-3 * (1 + std::fabs(s[r + 1])));
        EXPECT_NEAR(b[50], s[r + 2], 1e-3 * (1 + std::fabs(s[r + 2])));
        EXPECT_NEAR(b[0], s[0], 1e-3 * (1 + std::fabs(s[0])));
    }
    EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
}

// A biped target taken during the run: that actor fails, and the solver's file is kept
// beside the target under a name of its own.
TEST_F(ExportRun, ABipedConversionThatCannotBePutInPlaceKeepsTheSolversFile)
{
    prepare(exporttypes::kBipedBvh, 20, 119);
    const QString taken = at("Take_001Char01_biped.bvh");
    OkToAll ok;
    RunWatch watch;
    ASSERT_TRUE(exportWhileAFileAppears(taken, &ok, &watch));
    ASSERT_EQ(ok.texts.size(), 1);
    EXPECT_TRUE(ok.texts[0].contains(taken + ": " + taken + " already exists")) << ok.texts[0].toStdString();
    EXPECT_TRUE(ok.texts[0].contains(at("Take_001Char01_source.bvh"))) << ok.texts[0].toStdString();
    EXPECT_FALSE(ok.texts[0].contains("Take_001Char00")) << ok.texts[0].toStdString();
    EXPECT_EQ(readText(taken), "made meanwhile");
    EXPECT_EQ(watch.status, "Error: Export failed.");
    EXPECT_EQ(filesIn(out_.path()),
        (QStringList{"Take_001Char00_biped.bvh", "Take_001Char01_biped.bvh", "Take_001Char01_source.bvh"}));
    EXPECT_EQ(motionOf(at("Take_001Char01_source.bvh")).frames.size(), 100u);
    EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
}

// The same range as the solver's BVH and as FBX binary and ascii: every joint with its name,
// one key per frame at its FBX time, the rotations of the BVH.
TEST_F(ExportRun, FbxFilesHoldTheSolversSkeletonWithOneKeyPerFrame)
{
    QTemporaryDir solverDir;
    prepare(exporttypes::kBiovisionBvh, 20, 119);
    form()->FileDir->setText(solverDir.path());
    ASSERT_TRUE(exportAndWait());
    std::vector<fbxread::BvhText> solver;
    for (const char* f : {"Take_001Char00.bvh", "Take_001Char01.bvh"})
        solver.push_back(fbxread::readBvh(QFile::encodeName(QDir(solverDir.path()).filePath(f)).toStdString()));
    solverDir.remove();
    for (const fbxread::BvhText& s : solver) {
        ASSERT_EQ(s.joints.size(), 59u);
        ASSERT_EQ(s.frames.size(), 100u);
    }
    const std::vector<size_t> sampled = {0, 50, 99};

    prepare(exporttypes::kFbxBinary, 20, 119);
    RunWatch watch;
    ASSERT_TRUE(exportAndWait(&watch));
    EXPECT_EQ(watch.status, "Done.");
    EXPECT_EQ(filesIn(out_.path()), (QStringList{"Take_001Char00.fbx", "Take_001Char01.fbx"}));
    EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
    for (size_t a = 0; a < 2; ++a) {
        const QString f = at(a ? "Take_001Char01.fbx" : "Take_001Char00.fbx");
        SCOPED_TRACE(f.toStdString());
        std::string error;
        const fbxread::FbxBinary fbx = fbxread::readBinary(QFile::encodeName(f).toStdString(), &error);
        ASSERT_TRUE(error.empty()) << error;
        EXPECT_EQ(fbx.version, 7500);
        ASSERT_TRUE(fbx.modelOf.count("Hips"));
        EXPECT_EQ(fbx.parentOf.at(fbx.modelOf.at("Hips")), 0);  // under the scene's root
        const fbxread::BvhText& s = solver[a];
        for (size_t j = 0; j < s.joints.size(); ++j) {
            SCOPED_TRACE(s.joints[j].name);
            std::vector<fbxread::Curve> xyz;
            ASSERT_TRUE(fbx.rotationCurves(s.joints[j].name, &xyz));
            for (const fbxread::Curve& c : xyz) {
                ASSERT_EQ(c.times.size(), 100u);
                for (size_t i = 0; i < c.times.size(); ++i)
                    ASSERT_EQ(c.times[i], std::llround(double(i) * 46186158000.0 / std::round(1.0 / s.frameTime))) << i;
            }
            for (size_t frame : sampled)
                EXPECT_LT(fbxread::angleBetween(fbxread::FbxBinary::rotation(xyz, frame), s.rotation(j, frame)), 0.01)
                    << frame;
        }
    }

    // Assimp resamples the keys of an FBX file it reads: rotations at the frame times.
    QTemporaryDir asciiDir;
    prepare(exporttypes::kFbxAscii, 20, 119);
    form()->FileDir->setText(asciiDir.path());
    ASSERT_TRUE(exportAndWait(&watch));
    EXPECT_EQ(watch.status, "Done.");
    EXPECT_EQ(filesIn(asciiDir.path()), (QStringList{"Take_001Char00.fbx", "Take_001Char01.fbx"}));
    Assimp::Importer importer;
    const aiScene* scene =
        importer.ReadFile(QFile::encodeName(QDir(asciiDir.path()).filePath("Take_001Char00.fbx")).toStdString(), 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumAnimations, 1u);
    const aiAnimation* anim = scene->mAnimations[0];
    const double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 1.0;
    const fbxread::BvhText& s = solver[0];
    EXPECT_NEAR(anim->mDuration / tps, 99 * s.frameTime, s.frameTime);
    std::map<std::string, const aiNodeAnim*> channels;
    for (unsigned c = 0; c < anim->mNumChannels; ++c)
        channels[anim->mChannels[c]->mNodeName.C_Str()] = anim->mChannels[c];
    for (size_t j = 0; j < s.joints.size(); ++j) {
        SCOPED_TRACE(s.joints[j].name);
        ASSERT_NE(scene->mRootNode->FindNode(s.joints[j].name.c_str()), nullptr);
        ASSERT_TRUE(channels.count(s.joints[j].name));
        const aiNodeAnim* ch = channels[s.joints[j].name];
        for (size_t frame : sampled) {
            const double t = double(frame) * s.frameTime * tps;
            unsigned best = 0;
            for (unsigned k = 0; k < ch->mNumRotationKeys; ++k)
                if (std::fabs(ch->mRotationKeys[k].mTime - t) < std::fabs(ch->mRotationKeys[best].mTime - t))
                    best = k;
            EXPECT_LT(fbxread::angleBetween(fbxread::Quat(ch->mRotationKeys[best].mValue), s.rotation(j, frame)), 0.01)
                << frame;
        }
    }
}

// One actor's file refused by the conversion layer: the other is delivered; the refused
// one's solver BVH, an intermediate of the run, goes with it, and the box names the target
// and no file of the run's own.
TEST_F(ExportRun, AConversionTheLayerRefusesLeavesNoIntermediateAndNamesNone)
{
    prepare(exporttypes::kFbxBinary, 20, 119);
    fbxsdk::testing::refuseImportOf("Take_001Char01");
    OkToAll ok;
    RunWatch watch;
    const bool ran = exportAnswering(&ok, &watch);
    fbxsdk::testing::refuseImportOf(std::string());
    ASSERT_TRUE(ran);
    EXPECT_EQ(watch.status, "Error: Export failed.");
    EXPECT_EQ(filesIn(out_.path()), (QStringList{"Take_001Char00.fbx"}));
    ASSERT_EQ(ok.texts.size(), 1);
    EXPECT_TRUE(ok.texts[0].contains(at("Take_001Char01.fbx") + ": ")) << ok.texts[0].toStdString();
    EXPECT_TRUE(ok.texts[0].contains("was refused")) << ok.texts[0].toStdString();
    for (const char* run : {".bvh", "_source", "vexo-export-", "kept"})
        EXPECT_FALSE(ok.texts[0].contains(run)) << run << ": " << ok.texts[0].toStdString();
    EXPECT_FALSE(ok.texts[0].contains("Take_001Char00")) << ok.texts[0].toStdString();
    EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
}

// A short hand CHANNELS line in one actor's solver file: that file fails with its reason and
// is kept, the other is delivered, and 1.0 reaches the dialog once, after the last actor.
TEST_F(ExportRun, AShortHandChannelsLineFailsThatFileAndTheRunEndsOnce)
{
    prepare(exporttypes::kBipedBvh, 20, 119);
    bvhconversion::testing::setBeforeConvert([](const std::string& source) {
        if (source.find("Take_001Char01") == std::string::npos)
            return;
        std::string text = readText(QString::fromStdString(source));
        const size_t hand = text.find("JOINT LeftHand\n");
        const size_t channels = text.find("CHANNELS 3 ", hand);
        const size_t end = text.find('\n', channels);
        if (hand == std::string::npos || channels == std::string::npos || end == std::string::npos)
            return;
        // The hand's first CHANNELS line without its last channel.
        std::istringstream words(text.substr(channels + 11, end - channels - 11));
        std::string first, second;
        words >> first >> second;
        text.replace(channels, end - channels, "CHANNELS 2 " + first + ' ' + second);
        std::ofstream(source, std::ios::binary | std::ios::trunc) << text;
    });
    QSignalSpy progress(exportenv::dialog()->manager(), &ConfigWidgetMgr::SigToNoitifyProcess);
    OkToAll ok;
    RunWatch watch;
    const bool ran = exportAnswering(&ok, &watch);
    bvhconversion::testing::setBeforeConvert(nullptr);
    ASSERT_TRUE(ran);
    EXPECT_EQ(watch.status, "Error: Export failed.");
    EXPECT_EQ(filesIn(out_.path()), (QStringList{"Take_001Char00_biped.bvh", "Take_001Char01_source.bvh"}));
    ASSERT_EQ(ok.texts.size(), 1);
    EXPECT_TRUE(ok.texts[0].contains(at("Take_001Char01_biped.bvh") + ": ")) << ok.texts[0].toStdString();
    EXPECT_TRUE(ok.texts[0].contains("a joint with 2 channels")) << ok.texts[0].toStdString();
    EXPECT_TRUE(ok.texts[0].contains(at("Take_001Char01_source.bvh"))) << ok.texts[0].toStdString();
    EXPECT_NE(readText(at("Take_001Char01_source.bvh")).find("CHANNELS 2 "), std::string::npos);
    std::vector<double> fractions;
    for (const QList<QVariant>& x : progress)
        fractions.push_back(x.at(0).toDouble());
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(std::count_if(fractions.begin(), fractions.end(), [](double f) { return f >= 1.0; }), 1)
        << ::testing::PrintToString(fractions);
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
}

// A recording whose actor holds a prop written as a joint of its BVH (60 joints): the biped
// type fails with its reason and keeps the solver's file.
// A prop joint is no part of the biped: the file holds the biped without it.
TEST_F(ExportRun, ABipedRunOnARecordingWithAPropJointLeavesThePropOut)
{
    const QString take = QDir(exportenv::root()).filePath(QStringLiteral("takes/Take_002.raw"));
    QProcess maker;
    maker.start(QStringLiteral(VS_SAMPLEREC),
        {QStringLiteral("--output"), take, QStringLiteral("--names"), QStringLiteral("Prop00"),
            QStringLiteral("--seconds"), QStringLiteral("1"), QStringLiteral("--prop")});
    ASSERT_TRUE(maker.waitForFinished(120000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
    PlayController& pc = PlayController::instance();
    ASSERT_TRUE(pc.openFile(QFile::encodeName(take).toStdString(), true));
    pc.pause(true);

    prepare(exporttypes::kBipedBvh, 0, 59);
    OkToAll ok;
    RunWatch watch;
    const bool ran = exportAnswering(&ok, &watch);
    ASSERT_TRUE(ran);
    EXPECT_EQ(watch.status, "Done.");
    EXPECT_TRUE(ok.texts.isEmpty()) << ok.texts.join(' ').toStdString();
    EXPECT_EQ(filesIn(out_.path()), (QStringList{"Take_002Prop00_biped.bvh"}));
    const std::string kept = readText(at("Take_002Prop00_biped.bvh"));
    EXPECT_EQ(kept.find("Props"), std::string::npos);
    EXPECT_EQ(motionOf(at("Take_002Prop00_biped.bvh")).frames.size(), 60u);
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(QFile::encodeName(at("Take_002Prop00_biped.bvh")).toStdString(), 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumAnimations, 1u);
    EXPECT_EQ(scene->mAnimations[0]->mNumChannels, 51u);
    EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
}

// The target folder replaced by a plain file during the run: neither actor can be written
// nor kept there; both are reported and the private folder is gone.
TEST_F(ExportRun, ATargetFolderReplacedByAFileDuringTheRunFailsBothActors)
{
    for (const char* type : {exporttypes::kFbxBinary, exporttypes::kBipedBvh}) {
        SCOPED_TRACE(type);
        QTemporaryDir parent;
        const QString folder = QDir(parent.path()).filePath("out");
        ASSERT_TRUE(QDir().mkpath(folder));
        prepare(type, 20, 119);
        form()->FileDir->setText(folder);
        exportenv::Tap tap;
        std::atomic<bool> swapped{false};
        tap.onFrame = [&](int) {
            if (swapped.exchange(true))
                return;
            QDir(parent.path()).rename("out", "moved");
            QFile f(folder);
            if (f.open(QIODevice::WriteOnly))
                f.write("a file now");
        };
        OkToAll ok;
        RunWatch watch;
        const bool ran = exportAnswering(&ok, &watch);
        tap.onFrame = nullptr;
        ASSERT_TRUE(ran);
        EXPECT_EQ(watch.status, "Error: Export failed.");
        EXPECT_EQ(readText(folder), "a file now");
        EXPECT_TRUE(filesIn(QDir(parent.path()).filePath("moved")).isEmpty());
        const ExportOutcomes outcomes = exportenv::dialog()->lastOutcomes();
        ASSERT_EQ(outcomes.size(), 2);
        for (const ExportOutcome& o : outcomes) {
            EXPECT_FALSE(o.delivered) << o.file.toStdString();
            EXPECT_FALSE(o.reason.contains("kept")) << o.reason.toStdString();
            EXPECT_FALSE(o.reason.contains("vexo-export-")) << o.reason.toStdString();
        }
        ASSERT_EQ(ok.texts.size(), 1);
        EXPECT_TRUE(ok.texts[0].contains("Take_001Char00")) << ok.texts[0].toStdString();
        EXPECT_TRUE(ok.texts[0].contains("Take_001Char01")) << ok.texts[0].toStdString();
        EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
    }
}

// A converting run cut short converts nothing: no target, no solver file, no private folder.
TEST_F(ExportRun, ACancelledConvertingRunLeavesNoFile)
{
    for (const char* type : {exporttypes::kBipedBvh, exporttypes::kFbxBinary}) {
        SCOPED_TRACE(type);
        prepare(type, 0, 299);
        exportenv::Tap tap;
        tap.onFrame = [](int) { QThread::msleep(20); };
        FileExportDlg* d = exportenv::dialog();
        QSignalSpy started(d, &FileExportDlg::SigToStartExport);
        form()->Export->click();
        ASSERT_EQ(started.size(), 1);
        exportenv::waitFor([] { return false; }, 200);
        ASSERT_TRUE(d->manager()->isRunning());
        d->ReleaseExport();
        tap.onFrame = nullptr;
        EXPECT_FALSE(d->manager()->currentExporter()->isRunning());
        EXPECT_TRUE(exportenv::window()->isEnabled());
        EXPECT_TRUE(filesIn(out_.path()).isEmpty()) << filesIn(out_.path()).join(' ').toStdString();
        EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
        for (const auto& r : d->manager()->currentExporter()->results()) {
            EXPECT_FALSE(r.delivered);
            EXPECT_EQ(r.reason, "the export was cancelled");
        }
    }
}

// Cancel while the files are converted after the replay (the bar at 99 %): the file in hand
// is not put in place, no other is converted, and the status bar says the files were removed
// only once nothing more is written.
TEST_F(ExportRun, CancelDuringTheConversionStopsItAndNothingIsWrittenAfterwards)
{
    for (const char* type : {exporttypes::kFbxBinary, exporttypes::kBipedBvh}) {
        SCOPED_TRACE(type);
        prepare(type, 20, 119);
        std::atomic<int> converting{0};
        std::atomic<bool> clicked{false};
        bvhconversion::testing::setBeforeConvert([&](const std::string&) {
            if (converting.fetch_add(1) > 0)
                return;
            // The first file waits (at most 20 s) until Cancel was pressed.
            for (int i = 0; i < 2000 && !clicked.load(); ++i)
                QThread::msleep(10);
        });
        FileExportDlg* d = exportenv::dialog();
        QSignalSpy started(d, &FileExportDlg::SigToStartExport);
        form()->Export->click();
        ASSERT_EQ(started.size(), 1);
        ASSERT_TRUE(exportenv::waitFor([&] { return converting.load() > 0; }, 60000));
        QDialog* progress = d->progressWindow();
        ASSERT_NE(progress, nullptr);
        auto* cancel = progress->findChild<QPushButton*>("exportCancelButton");
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        clicked.store(true);
        // Told once the run is over.
        ASSERT_TRUE(exportenv::waitFor([&] { return !d->isExporting(); }, 60000));
        const QString told = statusBar()->currentText();
        const QStringList atTheMoment = filesIn(out_.path());
        // Whatever the conversion would still write comes within this wait.
        exportenv::waitFor([] { return false; }, 2000);
        bvhconversion::testing::setBeforeConvert(nullptr);
        EXPECT_TRUE(told.contains("Export cancelled; the files of this export were removed.")) << told.toStdString();
        EXPECT_TRUE(atTheMoment.isEmpty()) << atTheMoment.join(' ').toStdString();
        EXPECT_TRUE(filesIn(out_.path()).isEmpty()) << filesIn(out_.path()).join(' ').toStdString();
        EXPECT_EQ(converting.load(), 1);
        EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
        EXPECT_TRUE(exportenv::window()->isEnabled());
        EXPECT_EQ(d->progressWindow(), nullptr);
        EXPECT_FALSE(d->manager()->isRunning());
    }
}

// A folder of its own for one case of a table, inside the test's folder.
class CaseFolder
{
public:
    CaseFolder(const QString& in, const QString& name)
        : path_(QDir(in).filePath(QString::number(qHash(name))))
    {
        QDir().mkpath(path_);
    }
    QString path() const { return path_; }

private:
    QString path_;
};

// Files of the user's beside an export's target whose names look like the export's own.
QStringList decoysBeside(const QString& target)
{
    const QFileInfo t(target);
    QStringList out;
    for (const char* tail : {".backup", ".part01", ".draft1", ".a1B2c3", ".partQ7x9Zk", ".notes"})
        out << t.dir().filePath("." + t.fileName() + tail);
    return out;
}

bool makeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The target a row of the dialog writes with `type`.
QString targetOf(int row, const char* type)
{
    const QString suffix = exporttypes::suffixOf(QString::fromLatin1(type));
    QString name = cell(row) + suffix;
    if (QLatin1String(type) == QLatin1String(exporttypes::kBipedBvh))
        name.insert(name.size() - 4, QStringLiteral("_biped"));
    return QDir(form()->FileDir->text()).filePath(name);
}

// An ordinary run, of each kind of exporter, beside the user's files named like the run's
// hidden ones: they are all there afterwards, and of the run only its targets.
TEST_F(ExportRun, TheEndOfARunRemovesWhatItMadeAndNoFileOfTheUsers)
{
    for (const char* type :
        {exporttypes::kBiovisionBvh, exporttypes::kFbxBinary, exporttypes::kBipedBvh, exporttypes::kProcessedBvh}) {
        SCOPED_TRACE(type);
        const CaseFolder folder(out_.path(), type);
        prepare(type, 20, 119);
        form()->FileDir->setText(folder.path());
        QStringList targets, decoys;
        for (int row = 0; row < form()->ActorsTable->rowCount(); ++row) {
            targets << targetOf(row, type);
            decoys << decoysBeside(targets.last());
        }
        for (const QString& d : decoys)
            ASSERT_TRUE(makeFile(d, "the user's")) << d.toStdString();
        ASSERT_TRUE(exportAndWait());
        QStringList expected;
        for (const QString& f : targets + decoys)
            expected << QFileInfo(f).fileName();
        expected.sort();
        QStringList present = filesIn(folder.path());
        present.sort();
        EXPECT_EQ(present.join(' ').toStdString(), expected.join(' ').toStdString());
        for (const QString& d : decoys)
            EXPECT_EQ(readText(d), "the user's") << d.toStdString();
        EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(exportscratch::notePath()));
    }
}

// The program is ended (as by kill -9) in the middle of a conversion: what the run then had
// on disk (the note, the hidden files beside the target, the private folder with the
// solver's files) is put back as the ended program left it, beside the user's files of like
// names; the next start removes all of the run's and none of the user's.
TEST_F(ExportRun, WhatARunCutShortLeftIsRemovedAtTheNextStart)
{
    struct Case {
        const char* type;
        const char* where;  // the point of the conversion where the program ends
    };
    const Case cases[] = {
        {exporttypes::kFbxBinary, "before the conversion"},
        {exporttypes::kBipedBvh, "before the conversion"},
        {exporttypes::kBipedBvh, "before the finished biped file replaces the first pass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + ", " + c.where);
        const CaseFolder folder(out_.path(), QString::fromLatin1(c.type) + c.where);
        QTemporaryDir copies;
        ASSERT_TRUE(copies.isValid());
        prepare(c.type, 20, 119);
        form()->FileDir->setText(folder.path());
        QStringList decoys;
        for (int row = 0; row < form()->ActorsTable->rowCount(); ++row)
            decoys << decoysBeside(targetOf(row, c.type));
        for (const QString& d : decoys)
            ASSERT_TRUE(makeFile(d, "the user's")) << d.toStdString();

        std::atomic<bool> held{false};
        QString note;
        QStringList left;  // what the run had on disk, as files relative to "/"
        QString privateFolder;  // the folder of the solver's files being converted
        const auto endHere = [&](const std::string&) {
            if (held.exchange(true))
                return;
            // The program ends here: keep a copy of everything the run had, to put it back.
            note = exportscratch::notePath();
            QStringList sources = {note, privateFolder};
            for (const QString& f : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
                if (!decoys.contains(QDir(folder.path()).filePath(f)))
                    sources << QDir(folder.path()).filePath(f);
            for (const QString& from : sources) {
                QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                QStringList files = QFileInfo(from).isDir() ? QStringList() : QStringList{from};
                while (it.hasNext())
                    files << it.next();
                for (const QString& f : files) {
                    const QString copy = copies.path() + f;
                    QDir().mkpath(QFileInfo(copy).absolutePath());
                    QFile::copy(f, copy);
                    left << f;
                }
            }
        };
        const bool beforeConversion = QLatin1String(c.where) == QLatin1String("before the conversion");
        bvhconversion::testing::setBeforeConvert([&](const std::string& source) {
            if (privateFolder.isEmpty())
                privateFolder = QFileInfo(QString::fromStdString(source)).absolutePath();
            if (beforeConversion)
                endHere(source);
        });
        if (!beforeConversion)
            bipedbvh::testing::setBeforeFinalRename(endHere);
        // The hooks refer to this case's variables: off when the case ends, also at a failure.
        const auto hooksOff = qScopeGuard([] {
            bvhconversion::testing::setBeforeConvert(nullptr);
            bipedbvh::testing::setBeforeFinalRename(nullptr);
        });
        FileExportDlg* d = exportenv::dialog();
        form()->Export->click();
        ASSERT_TRUE(exportenv::waitFor([&] { return held.load(); }, 60000));
        d->progressWindow()->findChild<QPushButton*>("exportCancelButton")->click();
        ASSERT_TRUE(exportenv::waitFor([&] { return !d->isExporting(); }, 60000));

        // Put back as the ended program left it.
        QStringList hidden, inPrivate;
        for (const QString& f : left) {
            QDir().mkpath(QFileInfo(f).absolutePath());
            ASSERT_TRUE(QFile::copy(copies.path() + f, f)) << f.toStdString();
            if (QFileInfo(f).absolutePath() == folder.path())
                hidden << QFileInfo(f).fileName();
            else if (f != note)
                inPrivate << f;
        }
        ASSERT_TRUE(left.contains(note));
        ASSERT_FALSE(hidden.isEmpty());
        for (const QString& h : hidden)
            EXPECT_TRUE(h.startsWith(".Take_001Char0")) << h.toStdString();
        if (!beforeConversion) {
            EXPECT_TRUE(std::any_of(hidden.begin(), hidden.end(), [](const QString& h) { return h.endsWith(".nubs"); }))
                << hidden.join(' ').toStdString();
        }
        ASSERT_FALSE(inPrivate.isEmpty());

        EXPECT_GT(exportscratch::sweep(), 0);
        for (const QString& f : left)
            EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
        EXPECT_FALSE(QFileInfo::exists(privateFolder)) << privateFolder.toStdString();
        QStringList expected;
        for (const QString& f : decoys)
            expected << QFileInfo(f).fileName();
        expected.sort();
        QStringList present = filesIn(folder.path());
        present.sort();
        EXPECT_EQ(present.join(' ').toStdString(), expected.join(' ').toStdString());
        EXPECT_EQ(exportscratch::sweep(), 0);
    }
}

// A run's end reaches the dialog as a queued notice after its exporter has finished. A Cancel
// taken in between ends that run at once while the notice is still on its way: arriving after
// the next run has begun, it must not end that run (its window, its files).
TEST_F(ExportRun, AnEndStillQueuedFromTheRunBeforeLeavesTheNextRunGoing)
{
    prepare(exporttypes::kFbxBinary, 20, 119);
    auto converting = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    bvhconversion::testing::setBeforeConvert([converting, release](const std::string&) {
        converting->store(true);
        while (!release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const auto hooksOff = qScopeGuard([release] {
        release->store(true);
        bvhconversion::testing::setBeforeConvert(nullptr);
    });
    FileExportDlg* d = exportenv::dialog();
    form()->Export->click();
    ASSERT_TRUE(exportenv::waitFor([&] { return converting->load(); }, 60000));
    // What the run before this one still had queued.
    emit d->manager()->SigToNoitifyProcess(1.0);
    EXPECT_TRUE(d->isExporting());
    EXPECT_NE(d->progressWindow(), nullptr);
    release->store(true);
    ASSERT_TRUE(exportenv::waitFor([&] { return !d->isExporting(); }, 60000));
    for (int row = 0; row < form()->ActorsTable->rowCount(); ++row)
        EXPECT_TRUE(QFileInfo::exists(targetOf(row, exporttypes::kFbxBinary))) << row;
    EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
}

// A note that is no regular file, or larger than any note, is not read: the start goes on at
// once and removes nothing. A note of the earlier form (targets and patterns around them)
// removes nothing either.
TEST_F(ExportRun, ANoteThatCannotBeOneOfOursRemovesNothing)
{
    const QString note = exportscratch::notePath();
    ASSERT_FALSE(note.isEmpty());
    QDir().mkpath(QFileInfo(note).absolutePath());
    const QString target = at("Take_001Char00.fbx");
    const QStringList users = decoysBeside(target) << at("bvh_0_20260101_120000_0.bvh");
    const QString usersFolder = at("vexo-export-mine");

    const auto jsonOf = [](const QJsonObject& o, qint64 size) {
        QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
        text.chop(1);  // the closing brace, after the padding
        text += ",\"pad\":\"";
        text += QByteArray(std::max<qint64>(0, size - text.size() - 2), ' ');
        text += "\"}";
        return text;
    };
    QJsonObject earlier;
    earlier.insert("targets", QJsonArray{target});
    earlier.insert("scratch", QJsonArray{usersFolder, at("bvh_0_20260101_120000_0.bvh")});
    QJsonArray made;
    for (const QString& u : users)
        made.append(QJsonObject{{"path", u}});
    const QJsonObject current{{"made", made}};

    struct Case {
        const char* what;
        std::function<bool()> make;
        bool noteStays;
    };
    const Case cases[] = {
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(note).constData(), 0600) == 0; }, true},
        {"a note of the earlier form", [&] { return makeFile(note, QJsonDocument(earlier).toJson()); }, false},
        {"an earlier note of 1 MiB", [&] { return makeFile(note, jsonOf(earlier, 1 << 20)); }, true},
        {"a note of 1 MiB", [&] { return makeFile(note, jsonOf(current, 1 << 20)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& u : users)
            ASSERT_TRUE(makeFile(u, "the user's"));
        ASSERT_TRUE(QDir().mkpath(usersFolder));
        ASSERT_TRUE(makeFile(QDir(usersFolder).filePath("keep.txt"), "the user's"));
        ::unlink(QFile::encodeName(note).constData());
        ASSERT_TRUE(c.make());

        auto swept = std::async(std::launch::async, [] { return exportscratch::sweep(); });
        const bool returned = swept.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (!returned) {
            // Let a reader that waits on the FIFO go.
            const int fd = ::open(QFile::encodeName(note).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        EXPECT_TRUE(returned);
        EXPECT_EQ(swept.get(), 0);
        for (const QString& u : users)
            EXPECT_TRUE(QFile::exists(u)) << u.toStdString();
        EXPECT_TRUE(QFile::exists(QDir(usersFolder).filePath("keep.txt")));
        EXPECT_EQ(QFileInfo::exists(note), c.noteStays);
    }
    ::unlink(QFile::encodeName(note).constData());
}

// A note altered or damaged to name the user's files, a file behind a linked folder or the
// user's empty folder removes none of them; what a run makes, where it makes it and by the
// name it gives it, beside them, is removed.
TEST_F(ExportRun, ANoteRemovesOnlyWhatARunMakesWhereItMakesIt)
{
    const QString note = exportscratch::notePath();
    ASSERT_FALSE(note.isEmpty());
    QDir().mkpath(QFileInfo(note).absolutePath());
    const QString privateFolder = QDir(QDir::tempPath()).filePath("vexo-export-Ab12Cd");
    const QString solverTmp = YTFolderManager::userAppDataFolder() + "/CoreSolver/tmp";
    ASSERT_TRUE(QDir().mkpath(privateFolder));
    ASSERT_TRUE(QDir().mkpath(solverTmp));
    ASSERT_TRUE(QDir().mkpath(at("real")));
    ASSERT_EQ(::symlink(QFile::encodeName(at("real")).constData(), QFile::encodeName(at("linked")).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(at("empty")));
    const QStringList ours = {QDir(privateFolder).filePath("0-Take_001Char00.fbx.bvh"),
        solverTmp + "/bvh_0_20260101_120000_0.bvh", at(".Take_001Char00.fbx.Xy12Zw"),
        at(".Take_001Char00.bvh.partQ1w2E3.nubs")};
    const QStringList users = {QDir::homePath() + "/.bashrc", at("Take_001.raw"), at("Take_001Char00.fbx"),
        solverTmp + "/Take_20260101.raw", at("vexo-export-Ab12Cd")};
    // Named in the note only through the linked folder.
    const QString behindLink = at("real/.Take_001Char00.fbx.Xy12Zw");
    for (const QString& f : ours + users + QStringList{behindLink})
        ASSERT_TRUE(makeFile(f, "kept?")) << f.toStdString();
    QJsonArray made;
    for (const QString& f : ours + users)
        made.append(QJsonObject{{"path", f}});
    made.append(QJsonObject{{"path", at("linked/.Take_001Char00.fbx.Xy12Zw")}});
    made.append(QJsonObject{{"path", at("empty")}, {"folder", true}});
    made.append(QJsonObject{{"path", privateFolder}, {"folder", true}});
    ASSERT_TRUE(makeFile(note, QJsonDocument(QJsonObject{{"made", made}}).toJson()));

    EXPECT_EQ(exportscratch::sweep(), ours.size() + 1);
    for (const QString& f : ours)
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    EXPECT_FALSE(QFileInfo::exists(privateFolder));
    for (const QString& f : users + QStringList{behindLink})
        EXPECT_EQ(readText(f), "kept?") << f.toStdString();
    EXPECT_TRUE(QFileInfo(at("empty")).isDir());
    EXPECT_FALSE(QFileInfo::exists(note));
    QFile::remove(QDir::homePath() + "/.bashrc");
    QFile::remove(solverTmp + "/Take_20260101.raw");
}

// The note of a run of another copy of the program that still runs is left with the run's
// files; once that process has ended, the next sweep removes them.
TEST_F(ExportRun, TheRunOfAnotherLiveProcessIsLeftAlone)
{
    const QString note = exportscratch::notePath();
    ASSERT_FALSE(note.isEmpty());
    QDir().mkpath(QFileInfo(note).absolutePath());
    QProcess other;
    other.start("sleep", {"60"});
    ASSERT_TRUE(other.waitForStarted(30000));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(other.processId()));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
    ASSERT_GT(fields.size(), 19);
    const QString privateFolder = QDir(QDir::tempPath()).filePath("vexo-export-Li7eRn");
    const QString file = QDir(privateFolder).filePath("0-Take_001Char00.fbx.bvh");
    ASSERT_TRUE(QDir().mkpath(privateFolder));
    ASSERT_TRUE(makeFile(file, "being converted"));
    const QJsonObject process{{"pid", other.processId()}, {"started", fields.at(19).toLongLong()}};
    const QJsonArray made{QJsonObject{{"path", privateFolder}, {"folder", true}}, QJsonObject{{"path", file}}};
    ASSERT_TRUE(makeFile(note, QJsonDocument(QJsonObject{{"made", made}, {"process", process}}).toJson()));

    EXPECT_EQ(exportscratch::sweep(), 0);
    EXPECT_EQ(readText(file), "being converted");
    EXPECT_TRUE(QFileInfo::exists(note));
    other.kill();
    ASSERT_TRUE(other.waitForFinished(30000));
    EXPECT_EQ(exportscratch::sweep(), 2);
    EXPECT_FALSE(QFileInfo::exists(privateFolder));
    EXPECT_FALSE(QFileInfo::exists(note));
}

// Quitting while the files are converted (the module shut down, or the program ended by a
// signal): the conversion in hand stops as Cancel stops it, the windows are painted while the
// quit waits for it, and no target is left as if complete.
TEST_F(ExportRun, QuittingDuringTheConversionPaintsTheWindowAndLeavesNoTarget)
{
    struct Painted : QObject {
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && releasing)
                painted.store(true);
            return QObject::eventFilter(o, e);
        }
        bool releasing = false;
        std::atomic<bool> painted{false};
    };
    struct Case {
        const char* type;
        const char* quit;
    };
    const Case cases[] = {
        {exporttypes::kFbxBinary, "the module is shut down"},
        {exporttypes::kBipedBvh, "the module is shut down"},
        {exporttypes::kFbxBinary, "a signal ends the program"},
    };
    for (const Case& c : cases) {
        const char* type = c.type;
        SCOPED_TRACE(std::string(type) + ", " + c.quit);
        const CaseFolder folder(out_.path(), QString::fromLatin1(type) + c.quit);
        prepare(type, 20, 119);
        form()->FileDir->setText(folder.path());
        FileExportDlg* d = exportenv::dialog();
        Painted watch;
        std::atomic<int> converting{0};
        bvhconversion::testing::setBeforeConvert([&](const std::string&) {
            if (converting.fetch_add(1) > 0)
                return;
            // The first file is in hand until the quit has asked it to stop and a window was
            // painted meanwhile (at most a minute each).
            zucore::solver::BaseExporter* e = d->manager()->currentExporter();
            for (int i = 0; i < 6000 && !e->cancelRequested(); ++i)
                QThread::msleep(10);
            for (int i = 0; i < 6000 && !watch.painted.load(); ++i)
                QThread::msleep(10);
        });
        form()->Export->click();
        ASSERT_TRUE(exportenv::waitFor([&] { return converting.load() > 0; }, 60000));
        QPointer<QDialog> progress = d->progressWindow();
        ASSERT_NE(progress, nullptr);
        progress->installEventFilter(&watch);
        progress->update();
        watch.releasing = true;
        if (QLatin1String(c.quit) == QLatin1String("the module is shut down")) {
            exportenv::module()->shutdown();
        } else {
            // The window's close that a signal asks for goes through once the run is over.
            Prompts::setEnding(true);
            QCloseEvent close;
            EXPECT_FALSE(d->eventFilter(exportenv::window(), &close));
            Prompts::setEnding(false);
        }
        watch.releasing = false;
        bvhconversion::testing::setBeforeConvert(nullptr);
        EXPECT_TRUE(watch.painted.load());
        EXPECT_EQ(converting.load(), 1);
        EXPECT_FALSE(d->isExporting());
        EXPECT_FALSE(d->manager()->currentExporter()->isFinishing());
        EXPECT_TRUE(exportenv::window()->isEnabled());
        for (const auto& r : d->manager()->currentExporter()->results()) {
            EXPECT_FALSE(r.delivered);
            EXPECT_EQ(r.reason, "the export was cancelled");
        }
        EXPECT_TRUE(filesIn(folder.path()).isEmpty()) << filesIn(folder.path()).join(' ').toStdString();
        EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
        // The end of the run that comes queued afterwards says nothing more.
        exportenv::waitFor([] { return false; }, 200);
        EXPECT_FALSE(d->isExporting());
    }
}

// A long run shows a progress window that keeps painting and takes Cancel while the main
// window is disabled; Cancel stops the run, removes the files it left unfinished, keeps a
// file of an earlier finished run, and gives the window back.
TEST_F(ExportRun, CancelInTheProgressWindowStopsTheRunAndRemovesWhatIsUnfinished)
{
    // An earlier, finished run's file in the same folder.
    const QString earlier = QDir(out_.path()).filePath("earlier.bvh");
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("HIERARCHY\n");
    }
    for (const char* type : {exporttypes::kProcessedBvh, exporttypes::kFbxBinary}) {
        SCOPED_TRACE(type);
        prepare(type, 0, 299);
        exportenv::Tap tap;
        tap.onFrame = [](int) { QThread::msleep(20); };
        FileExportDlg* d = exportenv::dialog();
        QSignalSpy started(d, &FileExportDlg::SigToStartExport);
        form()->Export->click();
        ASSERT_EQ(started.size(), 1);
        EXPECT_FALSE(exportenv::window()->isEnabled());
        QDialog* progress = d->progressWindow();
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->isVisible());
        EXPECT_TRUE(progress->isEnabled());
        auto* cancel = progress->findChild<QPushButton*>("exportCancelButton");
        ASSERT_NE(cancel, nullptr);
        EXPECT_TRUE(cancel->isEnabled());
        // The bar moves while the run goes on (each frame is held 20 ms: the run outlasts this).
        QProgressBar* bar = progress->findChild<QProgressBar*>("exportProgressBar");
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(exportenv::waitFor([bar] { return bar->value() > 0; }));
        ASSERT_TRUE(d->manager()->isRunning());
        cancel->click();
        tap.onFrame = nullptr;
        EXPECT_FALSE(d->manager()->isRunning());
        EXPECT_FALSE(d->manager()->currentExporter()->isRunning());
        EXPECT_FALSE(d->isExporting());
        EXPECT_TRUE(exportenv::window()->isEnabled());
        EXPECT_EQ(d->progressWindow(), nullptr);
        EXPECT_EQ(filesIn(out_.path()), QStringList{"earlier.bvh"}) << filesIn(out_.path()).join(' ').toStdString();
        EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
    }
}

TEST_F(ExportRun, AnActorTheSolverWroteNoFileForIsNamedInTheErrorBox)
{
    prepare(exporttypes::kBiovisionBvh, 20, 60);
    KVTestFailNext(KV_TEST_FAIL_EXPORT_PATH);
    RunWatch watch;
    struct Grab : PromptHandler {
        PromptAnswer answer(const PromptRequest& r) override
        {
            shown.push_back(r);
            PromptAnswer a;
            a.button = QMessageBox::Ok;
            return a;
        }
        std::vector<PromptRequest> shown;
    } grab;
    PromptHandler* previous = Prompts::setHandler(&grab);
    const bool ran = exportAndWait(&watch);
    Prompts::setHandler(previous);
    ASSERT_TRUE(ran);
    EXPECT_EQ(watch.status, "Error: Export failed.");
    EXPECT_EQ(watch.statusType, 2);
    const ExportOutcomes outcomes = exportenv::dialog()->lastOutcomes();
    ASSERT_EQ(outcomes.size(), 2);
    int failed = -1;
    for (int i = 0; i < 2; ++i)
        if (outcomes[i].failed())
            failed = i;
    ASSERT_GE(failed, 0);
    const ExportOutcome& bad = outcomes[failed];
    const ExportOutcome& good = outcomes[1 - failed];
    EXPECT_TRUE(good.delivered);
    EXPECT_TRUE(QFile::exists(good.file));
    EXPECT_FALSE(QFile::exists(bad.file));
    ASSERT_EQ(grab.shown.size(), 1u);
    EXPECT_EQ(grab.shown[0].title, "Export Files");
    EXPECT_EQ(grab.shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(grab.shown[0].text, "These files could not be written:\n" + bad.file + ": " + bad.reason);
    EXPECT_FALSE(bad.reason.isEmpty());
}

TEST_F(ExportRun, ProcessedAtOneFramePerTwoStepsCountsTheLinesItWrote)
{
    OutputSettings::instance().setDataOutputFrequencyRatio(2);
    prepare(exporttypes::kProcessedBvh, 20, 119);
    RunWatch watch;
    const bool ran = exportAndWait(&watch);
    OutputSettings::instance().setDataOutputFrequencyRatio(1);
    ASSERT_TRUE(ran);
    EXPECT_EQ(watch.status, "Done.");
    for (const QString& f : filesIn(out_.path())) {
        SCOPED_TRACE(f.toStdString());
        const BvhMotion m = motionOf(at(f));
        EXPECT_EQ(m.frameTime, "0.01666667");
        EXPECT_EQ(m.declared, static_cast<int>(m.frames.size()));
        EXPECT_GE(m.frames.size(), 49u);
        EXPECT_LE(m.frames.size(), 51u);
    }
}

// A file that appears at a target while the run writes stays untouched: that actor is
// reported, the other one delivered.
TEST_F(ExportRun, FilesThatAppearAtTheTargetsDuringTheRunStay)
{
    for (const char* type : {exporttypes::kProcessedBvh, exporttypes::kBiovisionBvh}) {
        SCOPED_TRACE(type);
        QTemporaryDir out;
        prepare(type, 20, 119);
        form()->FileDir->setText(out.path());
        const QString taken = QDir(out.path()).filePath("Take_001Char01.bvh");
        OkToAll ok;
        RunWatch watch;
        ASSERT_TRUE(exportWhileAFileAppears(taken, &ok, &watch));
        EXPECT_EQ(readText(taken), "made meanwhile");
        EXPECT_EQ(watch.status, "Error: Export failed.");
        ASSERT_EQ(ok.texts.size(), 1);
        EXPECT_TRUE(ok.texts[0].contains(taken + ": " + taken + " already exists")) << ok.texts[0].toStdString();
        EXPECT_FALSE(ok.texts[0].contains("Take_001Char00")) << ok.texts[0].toStdString();
        EXPECT_EQ(motionOf(QDir(out.path()).filePath("Take_001Char00.bvh")).frames.size(), 100u);
    }
}

// A run slowed by a subscriber that takes its time, long enough to shut the module down in
// the middle: the run is cancelled and the window given back.
TEST_F(ExportRun, ShutdownDuringARunCancelsItAndGivesTheWindowBack)
{
    prepare(exporttypes::kProcessedBvh, 0, 299);
    exportenv::Tap tap;
    tap.onFrame = [](int) { QThread::msleep(20); };
    FileExportDlg* d = exportenv::dialog();
    QSignalSpy started(d, &FileExportDlg::SigToStartExport);
    form()->Export->click();
    ASSERT_EQ(started.size(), 1);
    EXPECT_FALSE(exportenv::window()->isEnabled());
    exportenv::waitFor([] { return false; }, 200);
    ASSERT_TRUE(d->manager()->isRunning());
    exportenv::module()->shutdown();
    tap.onFrame = nullptr;
    EXPECT_FALSE(d->manager()->isRunning());
    EXPECT_FALSE(d->manager()->currentExporter()->isRunning());
    EXPECT_TRUE(exportenv::window()->isEnabled());
    EXPECT_FALSE(d->isExporting());
    EXPECT_EQ(PlayController::instance().playingPosition(), 250);
    // The cut-short files are complete where they are.
    for (const QString& f : filesIn(out_.path())) {
        const BvhMotion m = motionOf(at(f));
        EXPECT_EQ(m.declared, static_cast<int>(m.frames.size())) << f.toStdString();
    }
}

// The processed exporter's own fractions: below 1 divided by 1.1; the first fraction of 1 or
// more closes the writers and passes 1.0, once.
TEST_F(ExportRun, ProcessedProgressEndsOnceAtTheFirstFractionOfOneOrMore)
{
    // Only the fractions the test hands over on its own thread go through; the replay's own
    // (on the player's thread) are dropped.
    struct Handed : CustomBvhExporter {
        void onProgress(double f) override
        {
            if (std::this_thread::get_id() == gui)
                CustomBvhExporter::onProgress(f);
        }
        void hand(double f) { onProgress(f); }
        const std::thread::id gui = std::this_thread::get_id();
    };
    static Handed* handed = nullptr;
    ConfigWidgetMgr* m = exportenv::dialog()->manager();
    if (!handed) {
        handed = new Handed;
        ASSERT_TRUE(m->addExporter("Handed (*.bvh)", nullptr, handed));
    }
    for (double end : {1.0, 1.05, 1.2}) {
        SCOPED_TRACE(end);
        QTemporaryDir out;
        const zucore::solver::BaseExporter::Targets targets = {
            {actor(0), QDir(out.path()).filePath("a.bvh").toStdString()},
            {actor(1), QDir(out.path()).filePath("b.bvh").toStdString()}};
        m->pageFor("Handed (*.bvh)");
        QSignalSpy spy(m, &ConfigWidgetMgr::SigToNoitifyProcess);
        ASSERT_TRUE(m->startExport(targets, "Handed (*.bvh)", 20, 60));
        handed->hand(0.55);
        handed->hand(end);
        handed->hand(end);
        handed->hand(1.0);
        std::vector<double> got;
        for (const QList<QVariant>& x : spy)
            got.push_back(x.at(0).toDouble());
        ASSERT_EQ(got.size(), 2u) << ::testing::PrintToString(got);
        EXPECT_NEAR(got[0], 0.5, 1e-7);
        EXPECT_EQ(got[1], 1.0);
        EXPECT_EQ(handed->results().size(), 2u);  // the writers closed once
        EXPECT_EQ(filesIn(out.path()), (QStringList{"a.bvh", "b.bvh"}));
        EXPECT_FALSE(handed->isRunning());
        exportenv::waitFor([] { return false; }, 50);
    }
}

// Frames the writers cannot take are dropped, counted and reported with their file: another
// avatar's (counted only), a value count other than the skeleton's, a frame cut short.
TEST_F(ExportRun, FramesTheWritersCannotTakeAreReportedWithTheirFile)
{
    // The skeleton of 180 channels: no displacement.
    OutputSettings& s = OutputSettings::instance();
    const BvhDataFormat saved = s.bvhDataFormat();
    s.setBvhDataFormat(false, 1);
    HPBVHManager manager;
    const QString target = at("one.bvh");
    manager.openWriters({{actor(0), QFile::encodeName(target).toStdString()}}, 3);
    manager.attach();
    const int avatar = actor(0)->avatarIndex();
    auto frame = [](int avatarIndex, int32_t count, size_t values) {
        std::vector<uint8_t> f(64 + 4 * values, 0);
        const uint32_t layout = 0x01000003u;
        std::memcpy(f.data() + 2, &layout, 4);
        std::memcpy(f.data() + 6, &count, 4);
        std::memcpy(f.data() + 18, &avatarIndex, 4);
        return f;
    };
    const std::vector<std::vector<uint8_t>> frames = {frame(avatar, 180, 180), frame(avatar + 7, 180, 180),
        frame(avatar, 186, 186), frame(avatar, 180, 100), frame(avatar, 180, 180)};
    for (const auto& f : frames)
        manager.onBvhFrame(f.data(), static_cast<int>(f.size()));
    EXPECT_EQ(manager.router().otherAvatars(), 1u);
    const auto results = manager.finish();
    s.setBvhDataFormat(saved.displacement, saved.rotationOrder);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].delivered);
    EXPECT_EQ(results[0].reason,
        "1 frames were dropped for their value count (186 where the skeleton has 180 channels); "
        "1 frames were dropped as cut short");
    const BvhMotion m = motionOf(target);
    EXPECT_EQ(m.declared, 2);
    EXPECT_EQ(m.frames.size(), 2u);
}

}  // namespace

// The solver's folder full, or a file-size limit met while the solver writes its files: for
// the solver's BVH and the two conversions of it, no target is made, the error box names each
// file with the system's reason, and nothing of the run is left in the solver's folder; the
// files that were in the target folder before stay as they were.
TEST_F(ExportRun, AFailedWriteOfTheSolversFileDeliversNothingAndIsToldWithTheSystemsReason)
{
    const QString solverTmp = QDir(exportenv::app()->solverDataFolder()).filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(solverTmp));
    const struct {
        const char* what;
        bool fullDisk;
        int error;
    } limits[] = {{"a full solver folder", true, ENOSPC}, {"a file-size limit", false, EFBIG}};
    for (const auto& l : limits) {
        for (const char* type : {exporttypes::kBiovisionBvh, exporttypes::kBipedBvh, exporttypes::kFbxBinary}) {
            SCOPED_TRACE(std::string(l.what) + ", " + type);
            std::unique_ptr<testsupport::SmallFs> fs;
            if (l.fullDisk) {
                fs = std::make_unique<testsupport::SmallFs>(
                    QFile::encodeName(solverTmp).toStdString(), 96 * 1024, testsupport::SmallFs::WholeProcess);
                if (!fs->ok()) {
                    std::printf("skipped %s: %s\n", l.what, fs->why().c_str());
                    break;
                }
            }
            const QString earlierPath = at(QStringLiteral("earlier.bvh"));
            {
                QFile earlier(earlierPath);
                ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
                earlier.write("the user's");
            }
            const QStringList solverFiles = filesIn(solverTmp);
            prepare(type, 20, 119);  // some 180 KiB of BVH text an actor
            std::optional<testsupport::FileSizeLimit> limit;
            if (!l.fullDisk) {
                limit.emplace(64 * 1024);
                ASSERT_TRUE(limit->ok());
            }
            OkToAll ok;
            RunWatch watch;
            const bool ran = exportAnswering(&ok, &watch);
            limit.reset();
            ASSERT_TRUE(ran);

            EXPECT_EQ(watch.status, "Error: Export failed.");
            const QString reason = QStringLiteral("the solver's file could not be written: ") +
                QString::fromLocal8Bit(std::strerror(l.error));
            const ExportOutcomes outcomes = exportenv::dialog()->lastOutcomes();
            ASSERT_EQ(outcomes.size(), 2);
            QStringList told;
            for (const ExportOutcome& o : outcomes) {
                EXPECT_FALSE(o.delivered) << o.file.toStdString();
                EXPECT_EQ(o.reason, reason);
                told << o.file + ": " + reason;
            }
            ASSERT_EQ(ok.texts.size(), 1);
            EXPECT_EQ(ok.texts[0], "These files could not be written:\n" + told.join('\n'));
            EXPECT_EQ(filesIn(out_.path()), QStringList{"earlier.bvh"}) << filesIn(out_.path()).join(' ').toStdString();
            {
                QFile earlier(earlierPath);
                ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
                EXPECT_EQ(earlier.readAll(), QByteArray("the user's"));
            }
            EXPECT_EQ(filesIn(solverTmp), solverFiles) << filesIn(solverTmp).join(' ').toStdString();
            EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
            for (const QString& f : filesIn(out_.path()))
                QFile::remove(at(f));
        }
    }
}

// The target folder's disk full while the files are written beside their targets (the
// conversions of the solver's file, and the files the program writes from the solver's
// frames): no target and no hidden file beside it is left, the file there before stays, and
// the error box names each target with the system's reason.
TEST_F(ExportRun, AConversionOntoAFullTargetDiskLeavesNothingThereAndIsToldWithTheSystemsReason)
{
    for (const char* type :
        {exporttypes::kBipedBvh, exporttypes::kFbxBinary, exporttypes::kFbxAscii, exporttypes::kProcessedBvh}) {
        SCOPED_TRACE(type);
        testsupport::SmallFs fs(
            QFile::encodeName(out_.path()).toStdString(), 12 * 1024, testsupport::SmallFs::WholeProcess);
        if (!fs.ok())
            GTEST_SKIP() << fs.why();
        const QString earlierPath = at(QStringLiteral("earlier.bvh"));
        {
            QFile earlier(earlierPath);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("the user's");
        }
        prepare(type, 20, 119);
        OkToAll ok;
        RunWatch watch;
        const bool ran = exportAnswering(&ok, &watch);
        ASSERT_TRUE(ran);

        EXPECT_EQ(watch.status, "Error: Export failed.");
        const ExportOutcomes outcomes = exportenv::dialog()->lastOutcomes();
        ASSERT_EQ(outcomes.size(), 2);
        QStringList told;
        for (const ExportOutcome& o : outcomes) {
            EXPECT_FALSE(o.delivered) << o.file.toStdString();
            EXPECT_EQ(o.reason, "cannot write " + o.file + ": " + QString::fromLocal8Bit(std::strerror(ENOSPC)));
            told << o.file + ": " + o.reason;
        }
        ASSERT_EQ(ok.texts.size(), 1);
        EXPECT_EQ(ok.texts[0], "These files could not be written:\n" + told.join('\n'));
        EXPECT_EQ(filesIn(out_.path()), QStringList{"earlier.bvh"}) << filesIn(out_.path()).join(' ').toStdString();
        QFile earlier(earlierPath);
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        EXPECT_EQ(earlier.readAll(), QByteArray("the user's"));
        EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
    }
}

// The file-size limit met while the program writes its own files from the solver's frames:
// no target is made, and each is named with the system's reason.
TEST_F(ExportRun, AFileSizeLimitMetByTheProgramsOwnFilesIsToldWithTheSystemsReason)
{
    for (const char* type : {exporttypes::kCenterOfMass, exporttypes::kProcessedBvh}) {
        SCOPED_TRACE(type);
        prepare(type, 20, 119);
        testsupport::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.ok());
        OkToAll ok;
        RunWatch watch;
        const bool ran = exportAnswering(&ok, &watch);
        limit.restore();
        ASSERT_TRUE(ran);

        EXPECT_EQ(watch.status, "Error: Export failed.");
        const ExportOutcomes outcomes = exportenv::dialog()->lastOutcomes();
        ASSERT_EQ(outcomes.size(), 2);
        for (const ExportOutcome& o : outcomes) {
            EXPECT_FALSE(o.delivered) << o.file.toStdString();
            EXPECT_EQ(o.reason, "cannot write " + o.file + ": " + QString::fromLocal8Bit(std::strerror(EFBIG)));
        }
        EXPECT_EQ(ok.texts.size(), 1);
        EXPECT_TRUE(filesIn(out_.path()).isEmpty()) << filesIn(out_.path()).join(' ').toStdString();
        EXPECT_TRUE(exportLeftovers().isEmpty()) << exportLeftovers().join(' ').toStdString();
    }
}
