// The FBX conversion of a 59-joint, 2-frame file written by the solver's own export: the
// writers by type and index, and the files read back by independent readers (the binary FBX
// reader of tools/fbxcheck, Assimp for FBX ascii and Collada), rotations compared with the
// BVH text's own, composed in its channel order.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/export/ytfbxexporter.h"
#include "external/fbxsdk/fbxsdk_test.h"

namespace fbx_test {

const std::string kFixture = std::string(VS_SOURCE_DIR) + "/tests/app/export/fixtures/solver_two_frames.bvh";

// The joints of a BVH text with the rotation of each frame, composed in channel order.
struct BvhJoint {
    std::string name;
    std::vector<char> axes;  // rotation channels in order
    std::vector<int> columns;
};
struct BvhText {
    std::vector<BvhJoint> joints;
    std::vector<std::vector<double>> frames;
    double frameTime = 0;

    aiQuaternion rotation(size_t joint, size_t frame) const
    {
        aiQuaternion q;
        const BvhJoint& j = joints[joint];
        for (size_t i = 0; i < j.axes.size(); ++i) {
            const double a = frames[frame][static_cast<size_t>(j.columns[i])] * M_PI / 180.0;
            const aiVector3D axis(j.axes[i] == 'X', j.axes[i] == 'Y', j.axes[i] == 'Z');
            q = q * aiQuaternion(axis, static_cast<float>(a));
        }
        return q;
    }
};

BvhText readBvh(const std::string& path)
{
    BvhText b;
    std::ifstream in(path);
    std::string line;
    int column = 0;
    bool motion = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string w;
        words >> w;
        if (motion) {
            if (w == "Frames:")
                continue;
            if (w == "Frame") {
                words >> w >> b.frameTime;
                continue;
            }
            std::istringstream values(line);
            std::vector<double> f;
            for (double v; values >> v;)
                f.push_back(v);
            if (!f.empty())
                b.frames.push_back(f);
        } else if (w == "ROOT" || w == "JOINT") {
            BvhJoint j;
            words >> j.name;
            b.joints.push_back(j);
        } else if (w == "CHANNELS") {
            int n = 0;
            words >> n;
            for (int i = 0; i < n; ++i, ++column) {
                words >> w;
                if (w.find("rotation") != std::string::npos) {
                    b.joints.back().axes.push_back(w[0]);
                    b.joints.back().columns.push_back(column);
                }
            }
        } else if (w == "MOTION")
            motion = true;
    }
    return b;
}

double angleBetween(const aiQuaternion& a, const aiQuaternion& b)
{
    const double dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0 * std::acos(std::min(1.0, dot)) * 180.0 / M_PI;
}

// The rotation of an FBX XYZ Euler triple in degrees (X applied first).
aiQuaternion fromEuler(double x, double y, double z)
{
    const auto q = [](double deg, const aiVector3D& axis) {
        return aiQuaternion(axis, static_cast<float>(deg * M_PI / 180.0));
    };
    return q(z, aiVector3D(0, 0, 1)) * q(y, aiVector3D(0, 1, 0)) * q(x, aiVector3D(1, 0, 0));
}

class Fbx : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        bvh_ = readBvh(kFixture);
        ASSERT_EQ(bvh_.joints.size(), 59u);
        ASSERT_EQ(bvh_.frames.size(), 2u);
        fbxsdk::testing::resetLastWriterIndex();
    }
    std::string at(const char* name) const { return QFile::encodeName(dir_.filePath(name)).toStdString(); }

    QTemporaryDir dir_;
    BvhText bvh_;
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
        if (!c.written)
            EXPECT_EQ(converter.error(),
                c.type +
                    " cannot be written here; available: FBX binary (*.fbx), FBX ascii (*.fbx), Collada DAE (*.dae)");
        QFile::remove(QString::fromStdString(out));
    }
    // An index out of range: the first FBX ascii writer.
    YTFbxExporter converter;
    EXPECT_TRUE(converter.convertWith(kFixture, at("fallback.fbx"), 10));
    EXPECT_EQ(fbxsdk::testing::lastWriterIndex(), 1);
    EXPECT_EQ(converter.error(), "");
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

TEST_F(Fbx, BinaryFileHoldsEveryJointWithOneKeyPerFrame)
{
    const std::string out = at("two.fbx");
    YTFbxExporter converter;
    ASSERT_TRUE(converter.convert(kFixture, out, "FBX binary (*.fbx)")) << converter.error();
    QProcess reader;
    reader.start(
        "/usr/bin/python3", {QStringLiteral(VS_SOURCE_DIR "/tools/fbxcheck/fbxbin.py"), QString::fromStdString(out)});
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    EXPECT_EQ(doc["FBXVersion"].toInt(), 7500);

    std::map<qint64, std::string> modelNames;
    for (const QJsonValue m : doc["models"].toArray())
        modelNames[m["id"].toVariant().toLongLong()] = m["name"].toString().toStdString();
    std::map<std::string, qint64> modelOf;
    for (const auto& m : modelNames)
        modelOf[m.second] = m.first;
    // The root joint hangs from the scene's root (id 0).
    std::map<qint64, qint64> parent;
    std::map<qint64, std::map<std::string, qint64>> curvesOf;  // curve node -> d|X.. -> curve
    std::map<qint64, qint64> rotationOf;  // model -> its rotation curve node
    for (const QJsonValue c : doc["connections"].toArray()) {
        const QJsonArray a = c.toArray();
        const qint64 from = a[1].toVariant().toLongLong(), to = a[2].toVariant().toLongLong();
        if (a[0] == "OO" && modelNames.count(from))
            parent[from] = to;
        if (a[0] == "OP" && a.size() > 3 && a[3].toString().startsWith("d|"))
            curvesOf[to][a[3].toString().toStdString()] = from;
        if (a[0] == "OP" && a.size() > 3 && a[3] == "Lcl Rotation")
            rotationOf[to] = from;
    }
    std::map<qint64, QJsonObject> curves;
    for (const QJsonValue c : doc["curves"].toArray())
        curves[c["id"].toVariant().toLongLong()] = c.toObject();
    ASSERT_TRUE(modelOf.count("Hips"));
    EXPECT_EQ(parent[modelOf["Hips"]], 0);

    const qint64 tick = std::llround(bvh_.frameTime * 46186158000.0);
    for (size_t j = 0; j < bvh_.joints.size(); ++j) {
        const std::string& name = bvh_.joints[j].name;
        SCOPED_TRACE(name);
        ASSERT_TRUE(modelOf.count(name));
        const qint64 node = rotationOf[modelOf[name]];
        ASSERT_EQ(curvesOf[node].size(), 3u);
        std::vector<std::vector<double>> xyz;
        for (const char* axis : {"d|X", "d|Y", "d|Z"}) {
            const QJsonObject c = curves[curvesOf[node][axis]];
            const QJsonArray times = c["KeyTime"].toArray();
            ASSERT_EQ(times.size(), 2);
            EXPECT_EQ(times[0].toVariant().toLongLong(), 0);
            EXPECT_EQ(times[1].toVariant().toLongLong(), tick);
            std::vector<double> v;
            for (const QJsonValue x : c["KeyValueFloat"].toArray())
                v.push_back(x.toDouble());
            xyz.push_back(v);
        }
        for (size_t f = 0; f < 2; ++f)
            EXPECT_LT(angleBetween(fromEuler(xyz[0][f], xyz[1][f], xyz[2][f]), bvh_.rotation(j, f)), 0.01) << f;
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
                EXPECT_LT(angleBetween(ch->mRotationKeys[best].mValue, bvh_.rotation(j, f)), 0.01) << f;
            }
        }
    }
}

}  // namespace fbx_test
