// Every file type the dialog writes, read back by a reader that is not ours (Assimp for BVH
// and FBX; a strict reading of the text where no outside reader exists) and compared with
// what the solver sent during the run: joints, frame count, frame time and the values of the
// first, middle and last frame. One table: each type on a plain recording at 120 Hz, one with
// a prop, two actors, a range that ends on the last frame and a recording at 60 Hz.
#include "tests/app/export/dialog/export_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/export/exporttypes.h"
#include "app/shell/feedback/prompts.h"
#include "tests/app/export/fbxread.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/playcontroller.h"

using namespace exporttest;
using zucore::solver::ActorsManager;
using zucore::solver::ActorSolver;
using zucore::solver::PlayController;

namespace {

// Tolerances of the comparison: files hold six significant digits.
constexpr double kDegrees = 0.05;
constexpr double kCentimetres = 0.01;

// A recording of the table, made once by the sample tool (the env's own for two actors).
struct Recording {
    const char* name;
    QStringList arguments;  // for the sample tool; empty: the env's two-actor recording
    int hz;
    QString given;  // a recording made elsewhere, in place of both
};

const Recording kPlain = {"Solo_120", {"--names", "Solo", "--seconds", "1.25"}, 120, QString()};
const Recording kProp = {"Prop_120", {"--names", "Holder", "--seconds", "1.25", "--prop"}, 120, QString()};
const Recording kTwo = {"Take_001", {}, 120, QString()};
const Recording kSlow = {"Slow_060", {"--names", "Slow", "--seconds", "1.5", "--frequency", "60"}, 60, QString()};

QString pathOf(const Recording& r)
{
    if (!r.given.isEmpty())
        return r.given;
    if (r.arguments.isEmpty())
        return exportenv::recording();
    return QDir(exportenv::root()).filePath(QStringLiteral("readback/%1.raw").arg(QLatin1String(r.name)));
}

bool make(const Recording& r, std::string* why)
{
    const QString path = pathOf(r);
    if (!r.given.isEmpty() || r.arguments.isEmpty() || QFileInfo::exists(path))
        return QFileInfo::exists(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess maker;
    maker.start(QStringLiteral(VS_SAMPLEREC), QStringList{QStringLiteral("--output"), path} + r.arguments);
    if (!maker.waitForFinished(120000) || maker.exitCode() != 0) {
        *why = maker.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// One joint of the solver's skeleton as its frames lay out its values.
struct Joint {
    std::string name;
    double offset[3] = {0, 0, 0};
    std::vector<int> channels;  // codes 0-5
    size_t first = 0;  // its first value in a frame
};

std::vector<Joint> jointsOf(const zucore::solver::SkeletonNode* root)
{
    std::vector<Joint> out;
    size_t column = 0;
    std::vector<const zucore::solver::SkeletonNode*> work{root};
    while (!work.empty()) {
        const zucore::solver::SkeletonNode* n = work.back();
        work.pop_back();
        Joint j;
        j.name = n->name;
        for (size_t i = 0; i < 3 && i < n->offset.size(); ++i)
            j.offset[i] = n->offset[i];
        j.channels = n->channels;
        j.first = column;
        column += j.channels.size();
        out.push_back(j);
        for (size_t i = n->children.size(); i-- > 0;)
            work.push_back(n->children[i].get());
    }
    return out;
}

// The rotation and position of `j` in a frame the solver sent, composed in channel order.
fbxread::Quat rotationOf(const Joint& j, const std::vector<float>& frame)
{
    fbxread::Quat q;
    for (size_t k = 0; k < j.channels.size(); ++k)
        if (j.channels[k] >= 3)
            q = q * fbxread::Quat::about(char('X' + (j.channels[k] - 3)), frame.at(j.first + k));
    return q;
}

aiVector3D positionOf(const Joint& j, const std::vector<float>& frame)
{
    aiVector3D p(float(j.offset[0]), float(j.offset[1]), float(j.offset[2]));
    for (size_t k = 0; k < j.channels.size(); ++k)
        if (j.channels[k] < 3)
            p[unsigned(j.channels[k])] = frame.at(j.first + k);
    return p;
}

// A read-back animation channel's key nearest to `seconds`.
template <typename Key> const Key& nearest(const Key* keys, unsigned count, double ticks)
{
    unsigned best = 0;
    for (unsigned k = 0; k < count; ++k)
        if (std::fabs(keys[k].mTime - ticks) < std::fabs(keys[best].mTime - ticks))
            best = k;
    return keys[best];
}

struct ReadBack {
    const aiScene* scene = nullptr;
    std::map<std::string, const aiNodeAnim*> channels;
    double ticksPerFrame = 1;  // key time of one frame
};

// Whether the file's frame `f` holds the tap's frame `t` for `joints` (those the file has).
bool sameFrame(
    const ReadBack& r, const std::vector<Joint>& joints, size_t f, const std::vector<float>& t, std::string* mismatch)
{
    const double ticks = double(f) * r.ticksPerFrame;
    for (const Joint& j : joints) {
        const auto c = r.channels.find(j.name);
        if (c == r.channels.end())
            continue;
        const aiNodeAnim* ch = c->second;
        if (ch->mNumRotationKeys == 0)
            return false;
        const double angle = fbxread::angleBetween(
            fbxread::Quat(nearest(ch->mRotationKeys, ch->mNumRotationKeys, ticks).mValue), rotationOf(j, t));
        const aiVector3D want = positionOf(j, t);
        const aiVector3D got = nearest(ch->mPositionKeys, ch->mNumPositionKeys, ticks).mValue;
        const double off = std::max({std::fabs(got.x - want.x), std::fabs(got.y - want.y), std::fabs(got.z - want.z)});
        if (angle > kDegrees || off > kCentimetres + 1e-5 * std::fabs(want.Length())) {
            if (mismatch)
                *mismatch = j.name + ": " + std::to_string(angle) + " degrees, " + std::to_string(off) + " cm";
            return false;
        }
    }
    return true;
}

// The first, middle and last frame of the file against the run of frames the solver sent.
void expectTheSolversFrames(
    const ReadBack& r, const std::vector<Joint>& joints, size_t frames, const std::vector<std::vector<float>>& sent)
{
    ASSERT_GE(sent.size(), frames);
    size_t at = sent.size();
    for (size_t o = 0; o + frames <= sent.size() && at == sent.size(); ++o)
        if (sameFrame(r, joints, 0, sent[o], nullptr) &&
            sameFrame(r, joints, frames - 1, sent[o + frames - 1], nullptr))
            at = o;
    std::string first;
    if (at == sent.size())
        for (size_t o = 0; o < 3 && o < sent.size(); ++o) {
            std::string m;
            sameFrame(r, joints, 0, sent[o], &m);
            first += " [" + std::to_string(o) + "] " + m;
        }
    ASSERT_LT(at, sent.size()) << "no run of " << frames << " frames the solver sent matches the file;" << first;
    for (size_t f : {size_t(0), frames / 2, frames - 1}) {
        std::string mismatch;
        EXPECT_TRUE(sameFrame(r, joints, f, sent[at + f], &mismatch)) << "frame " << f << ": " << mismatch;
    }
}

struct Row {
    const Recording* recording;
    int first;  // -1: as far before the end as `last` says
    int last;  // with first -1: frames before the end (0: the whole recording)
    const char* what;
};

class ReadBackTable : public ::testing::Test
{
protected:
    void TearDown() override
    {
        exportenv::dialog()->hide();
        exportenv::ensureRecordingOpen();
    }
    void run(const Row& row, const char* type);

    QTemporaryDir out_;
};

// The types of the table, in its order.
const QLatin1String kTypeOrder[] = {QLatin1String(exporttypes::kBiovisionBvh), QLatin1String(exporttypes::kBipedBvh),
    QLatin1String(exporttypes::kProcessedBvh), QLatin1String(exporttypes::kCalculation),
    QLatin1String(exporttypes::kCenterOfMass), QLatin1String(exporttypes::kFbxBinary),
    QLatin1String(exporttypes::kFbxAscii)};

// File name suffix per type, after the take's and the actor's names.
QString suffixFor(const char* type)
{
    const QString t = QLatin1String(type);
    if (t == QLatin1String(exporttypes::kBipedBvh))
        return QStringLiteral("_biped.bvh");
    return exporttypes::suffixOf(t);
}

void ReadBackTable::run(const Row& row, const char* type)
{
    const Recording& rec = *row.recording;
    std::string why;
    ASSERT_TRUE(make(rec, &why)) << why;
    PlayController& pc = PlayController::instance();
    const QString path = pathOf(rec);
    if (QFile::decodeName(QByteArray::fromStdString(pc.filePath())) != path) {
        ASSERT_TRUE(pc.openFile(QFile::encodeName(path).toStdString(), true));
    }
    pc.pause(true);
    const int total = pc.totalFrames();
    ASSERT_GT(total, 0);
    const int first = row.first >= 0 ? row.first : row.last > 0 ? total - row.last : 0;
    const int last = row.first >= 0 ? row.last : total - 1;
    const size_t frames = size_t(last - first + 1);

    ActorsManager& list = ActorsManager::instance();
    struct Expected {
        zucore::solver::Actor* actor;
        std::vector<Joint> joints;
        QString file;
    };
    std::vector<Expected> actors;
    QStringList files;
    for (int i = 0; i < list.actorCount(); ++i) {
        zucore::solver::Actor* a = list.actorAt(i);
        ASSERT_EQ(ActorSolver::instance().getDataAcquisitionFrequency(a), rec.hz);
        std::unique_ptr<zucore::solver::ActorSkeletonInfo> info(ActorSolver::instance().createSkeletonInfo(a));
        ASSERT_TRUE(info && info->root);
        const QString file = QFileInfo(path).completeBaseName() + QString::fromStdString(a->name()) + suffixFor(type);
        actors.push_back({a, jointsOf(info->root.get()), file});
        files << file;
    }
    files.sort();

    openDialog();
    chooseType(QString::fromLatin1(type));
    form()->FileDir->setText(out_.path());
    setRange(first, last);
    exportenv::Tap tap;
    RunWatch watch;
    OkToAll boxes;  // a failed run shows one
    PromptHandler* previous = Prompts::setHandler(&boxes);
    const bool ran = exportAndWait(&watch);
    Prompts::setHandler(previous);
    ASSERT_TRUE(ran);
    EXPECT_EQ(watch.status, "Done.");
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(filesIn(out_.path()), files);

    // What the interop script reads, when it asks for it: "<hz>_<first>-<last>_<type index>_<file>".
    const QByteArray keep = qgetenv("VS_EXPORT_KEEP");
    if (!keep.isEmpty())
        for (const QString& f : filesIn(out_.path()))
            QFile::copy(QDir(out_.path()).filePath(f),
                QDir(QString::fromLocal8Bit(keep))
                    .filePath(QStringLiteral("%1_%2-%3_%4_%5")
                                  .arg(rec.hz)
                                  .arg(first)
                                  .arg(last)
                                  .arg(std::find(std::begin(kTypeOrder), std::end(kTypeOrder), QLatin1String(type)) -
                                      std::begin(kTypeOrder))
                                  .arg(f)));

    const QString t = QLatin1String(type);
    for (const Expected& e : actors) {
        SCOPED_TRACE(e.file.toStdString());
        const std::string file = QFile::encodeName(QDir(out_.path()).filePath(e.file)).toStdString();
        const std::vector<std::vector<float>> sent = tap.frames(e.actor->avatarIndex());
        const bool hasProp =
            std::any_of(e.joints.begin(), e.joints.end(), [](const Joint& j) { return j.name.rfind("Props", 0) == 0; });
        EXPECT_EQ(hasProp, row.recording == &kProp);

        if (t == QLatin1String(exporttypes::kCalculation)) {
            // No outside reader knows this text: each line as its header states it.
            const std::vector<std::string> l = lines(readText(QString::fromStdString(file)));
            ASSERT_GT(l.size(), 7u);
            EXPECT_EQ(l[0], "CALCULATION 1");
            EXPECT_EQ(l[1], "Avatar: " + e.actor->name());
            EXPECT_EQ(l[2], "Joints: 59");
            EXPECT_EQ(l[3], "Values: 946");
            EXPECT_EQ(l[4].rfind("Types: ", 0), 0u);
            EXPECT_EQ(std::stoi(l[5].substr(7)), int(frames)) << l[5];
            ASSERT_EQ(l[6].rfind("Frame Time: ", 0), 0u);
            EXPECT_NEAR(std::stod(l[6].substr(12)), 1.0 / rec.hz, 1e-8);
            size_t lines = 0;
            for (size_t i = 7; i < l.size(); ++i) {
                if (l[i].empty())
                    continue;
                ++lines;
                std::istringstream in(l[i]);
                size_t values = 0;
                for (double v; in >> v; ++values)
                    ASSERT_TRUE(std::isfinite(v));
                EXPECT_TRUE(in.eof()) << "line " << i;
                EXPECT_EQ(values, 946u) << "line " << i;
            }
            EXPECT_EQ(lines, frames);
            continue;
        }
        if (t == QLatin1String(exporttypes::kCenterOfMass)) {
            std::vector<std::string> written = lines(readText(QString::fromStdString(file)));
            while (!written.empty() && written.back().empty())
                written.pop_back();
            EXPECT_EQ(written.size(), frames);
            std::vector<std::string> seen;
            char line[128];
            for (const std::vector<float>& c : tap.centres(e.actor->avatarIndex())) {
                std::snprintf(line, sizeof line, "%g %g %g", double(c[0]), double(c[1]), double(c[2]));
                seen.push_back(line);
            }
            EXPECT_TRUE(containsRun(seen, written));
            continue;
        }

        Assimp::Importer importer;
        ReadBack r;
        r.scene = importer.ReadFile(file, 0);
        ASSERT_NE(r.scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(r.scene->mNumAnimations, 1u);
        const aiAnimation* anim = r.scene->mAnimations[0];
        for (unsigned c = 0; c < anim->mNumChannels; ++c)
            r.channels[anim->mChannels[c]->mNodeName.C_Str()] = anim->mChannels[c];
        const double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 1.0;
        std::set<std::string> names;
        for (const Joint& j : e.joints)
            names.insert(j.name);

        if (t == QLatin1String(exporttypes::kBipedBvh)) {
            // The biped: 51 joints of its own names (the prop left out), the solver's hips and spine.
            EXPECT_EQ(r.channels.size(), 51u);
            for (const char* name : {"Hips", "Chest", "LeftHip", "RightWrist", "LeftFinger11", "Head"})
                EXPECT_TRUE(r.channels.count(name)) << name;
            for (const auto& c : r.channels)
                EXPECT_NE(c.first.rfind("Props", 0), 0u) << c.first;
            r.ticksPerFrame = tps / rec.hz;
            EXPECT_NEAR(1.0 / tps, 1.0 / rec.hz, 1e-7);
            for (const auto& c : r.channels)
                EXPECT_EQ(c.second->mNumRotationKeys, unsigned(frames)) << c.first;
            // The root as the solver sent it (the biped's other offsets are its own).
            std::vector<Joint> unchanged;
            for (const Joint& j : e.joints)
                if (j.name == "Hips")
                    unchanged.push_back(j);
            expectTheSolversFrames(r, unchanged, frames, sent);
            continue;
        }

        const bool fbx = exporttypes::suffixOf(t) == QLatin1String(".fbx");
        // Every joint the solver sent, by its name (FBX adds nodes for the End Sites).
        for (const std::string& n : names)
            EXPECT_TRUE(r.channels.count(n)) << n;
        if (!fbx) {
            EXPECT_EQ(r.channels.size(), e.joints.size());
            // Assimp keeps the frame time as a rate: the file's must be the recording's.
            EXPECT_NEAR(1.0 / tps, 1.0 / rec.hz, 1e-7);
            r.ticksPerFrame = 1;
        } else {
            int32_t mode = -1;
            ASSERT_TRUE(r.scene->mMetaData && r.scene->mMetaData->Get("FrameRate", mode));
            EXPECT_EQ(mode, rec.hz == 120 ? 1 : 3);  // the time modes of 120 and 60 frames a second
            EXPECT_NEAR(tps, rec.hz, 1e-3);
            EXPECT_NEAR(anim->mDuration / tps, double(frames - 1) / rec.hz, 1e-4);
            r.ticksPerFrame = tps / rec.hz;
        }
        for (const std::string& n : names) {
            if (!r.channels.count(n))
                continue;
            const aiNodeAnim* ch = r.channels[n];
            if (!fbx) {
                EXPECT_EQ(ch->mNumRotationKeys, unsigned(frames)) << n;
                continue;
            }
            // Assimp adds keys between two frames whose Euler angles turn past 180 degrees (a
            // turning walk's yaw); the keys still start on the first frame and end on the last.
            ASSERT_GE(ch->mNumRotationKeys, unsigned(frames)) << n;
            EXPECT_NEAR(ch->mRotationKeys[0].mTime, 0.0, 1e-3 * r.ticksPerFrame) << n;
            EXPECT_NEAR(ch->mRotationKeys[ch->mNumRotationKeys - 1].mTime, double(frames - 1) * r.ticksPerFrame,
                1e-3 * r.ticksPerFrame)
                << n;
        }
        expectTheSolversFrames(r, e.joints, frames, sent);
    }
}

const Row kRows[] = {
    {&kPlain, 10, 99, "a plain recording at 120 Hz"},
    {&kProp, 10, 99, "a recording with a prop"},
    {&kTwo, 20, 119, "two actors"},
    {&kPlain, -1, 60, "a range that ends on the last frame"},
    {&kSlow, 5, 64, "a recording at 60 Hz"},
};

const char* const kTypes[] = {exporttypes::kBiovisionBvh, exporttypes::kBipedBvh, exporttypes::kProcessedBvh,
    exporttypes::kCalculation, exporttypes::kCenterOfMass, exporttypes::kFbxBinary, exporttypes::kFbxAscii};

TEST_F(ReadBackTable, EveryTypeOfEveryRecordingReadsBackAsTheSolverSentIt)
{
    for (const Row& row : kRows)
        for (const char* type : kTypes) {
            SCOPED_TRACE(std::string(row.what) + ", " + type);
            for (const QString& f : filesIn(out_.path()))
                QFile::remove(QDir(out_.path()).filePath(f));
            run(row, type);
            exportenv::dialog()->hide();
        }
}

// A recording given by a script (scripts/export-check.sh makes eight actors of ten minutes):
// every type over the whole of it, read back the same way. Skipped without one.
TEST_F(ReadBackTable, AGivenRecordingReadsBackAsTheSolverSentIt)
{
    const QString given = qEnvironmentVariable("VS_READBACK_RECORDING");
    if (given.isEmpty())
        GTEST_SKIP() << "VS_READBACK_RECORDING names no recording";
    const Recording rec = {"given", {},
        qEnvironmentVariableIntValue("VS_READBACK_HZ") > 0 ? qEnvironmentVariableIntValue("VS_READBACK_HZ") : 120,
        given};
    const Row row = {&rec, -1, 0, "the given recording"};
    for (const char* type : kTypes) {
        SCOPED_TRACE(type);
        for (const QString& f : filesIn(out_.path()))
            QFile::remove(QDir(out_.path()).filePath(f));
        run(row, type);
        exportenv::dialog()->hide();
    }
}

}  // namespace
