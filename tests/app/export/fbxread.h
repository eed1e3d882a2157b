#pragma once
// Independent readings for the FBX tests: a BVH text's joints with each frame's rotation
// composed in its channel order, and a binary FBX file as tools/fbxcheck/fbxbin.py reads it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <assimp/quaternion.h>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fbxread {

// A rotation in double precision (float quaternions cannot tell 0.01 deg apart through acos).
struct Quat {
    double w = 1, x = 0, y = 0, z = 0;
    Quat() = default;
    Quat(double w_, double x_, double y_, double z_)
        : w(w_)
        , x(x_)
        , y(y_)
        , z(z_)
    {}
    explicit Quat(const aiQuaternion& q)
        : w(q.w)
        , x(q.x)
        , y(q.y)
        , z(q.z)
    {}
    // `deg` about the axis 'X', 'Y' or 'Z'.
    static Quat about(char axis, double deg)
    {
        const double h = deg * M_PI / 360.0;
        return Quat(
            std::cos(h), axis == 'X' ? std::sin(h) : 0, axis == 'Y' ? std::sin(h) : 0, axis == 'Z' ? std::sin(h) : 0);
    }
    Quat operator*(const Quat& o) const
    {
        return Quat(w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
            w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w);
    }
    Quat conjugate() const { return Quat(w, -x, -y, -z); }
};

// The joints of a BVH text with the rotation of each frame, composed in channel order.
struct BvhJoint {
    std::string name;
    std::vector<char> axes;  // rotation channels in order
    std::vector<int> columns;
    double offset[3] = {0, 0, 0};
    std::vector<int> positionColumns;  // X, Y, Z when the joint has them
};
struct BvhText {
    std::vector<BvhJoint> joints;
    std::vector<std::vector<double>> frames;
    double frameTime = 0;

    Quat rotation(size_t joint, size_t frame) const
    {
        Quat q;
        const BvhJoint& j = joints[joint];
        for (size_t i = 0; i < j.axes.size(); ++i)
            q = q * Quat::about(j.axes[i], frames[frame][static_cast<size_t>(j.columns[i])]);
        return q;
    }
};

inline BvhText readBvh(const std::string& path)
{
    BvhText b;
    std::ifstream in(path);
    std::string line;
    int column = 0;
    bool motion = false;
    bool endSite = false;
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
            endSite = false;
        } else if (w == "End") {
            endSite = true;
        } else if (w == "OFFSET" && !endSite && !b.joints.empty()) {
            BvhJoint& j = b.joints.back();
            words >> j.offset[0] >> j.offset[1] >> j.offset[2];
        } else if (w == "CHANNELS") {
            int n = 0;
            words >> n;
            for (int i = 0; i < n; ++i, ++column) {
                words >> w;
                if (w.find("rotation") != std::string::npos) {
                    b.joints.back().axes.push_back(w[0]);
                    b.joints.back().columns.push_back(column);
                } else if (w.find("position") != std::string::npos) {
                    b.joints.back().positionColumns.push_back(column);
                }
            }
        } else if (w == "MOTION")
            motion = true;
    }
    return b;
}

inline double angleBetween(const Quat& a, const Quat& b)
{
    const Quat d = a.conjugate() * b;
    return 2.0 * std::atan2(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), std::fabs(d.w)) * 180.0 / M_PI;
}

// The rotation of an FBX XYZ Euler triple in degrees (X applied first).
inline Quat fromEuler(double x, double y, double z)
{
    return Quat::about('Z', z) * Quat::about('Y', y) * Quat::about('X', x);
}

// One animation curve: FBX times and values.
struct Curve {
    std::vector<qint64> times;
    std::vector<double> values;
};

struct FbxBinary {
    int version = 0;
    std::map<std::string, qint64> modelOf;  // model name -> id
    std::map<qint64, qint64> parentOf;  // model id -> parent object (0: the scene's root)
    std::map<qint64, std::map<std::string, qint64>> curvesOf;  // curve node -> "d|X".. -> curve
    std::map<std::string, std::map<qint64, qint64>> propertyOf;  // "Lcl Rotation".. -> model -> curve node
    std::map<qint64, Curve> curves;

    // The X, Y and Z rotation curves of the model `name`.
    bool rotationCurves(const std::string& name, std::vector<Curve>* xyz) const
    {
        return propertyCurves(name, "Lcl Rotation", xyz);
    }
    // The X, Y and Z curves that animate `property` ("Lcl Translation"..) of the model `name`.
    bool propertyCurves(const std::string& name, const std::string& property, std::vector<Curve>* xyz) const
    {
        const auto m = modelOf.find(name);
        const auto nodes = propertyOf.find(property);
        if (m == modelOf.end() || nodes == propertyOf.end() || !nodes->second.count(m->second))
            return false;
        const auto node = curvesOf.find(nodes->second.at(m->second));
        if (node == curvesOf.end())
            return false;
        xyz->clear();
        for (const char* axis : {"d|X", "d|Y", "d|Z"}) {
            const auto c = node->second.find(axis);
            if (c == node->second.end() || !curves.count(c->second))
                return false;
            xyz->push_back(curves.at(c->second));
        }
        return true;
    }
    static Quat rotation(const std::vector<Curve>& xyz, size_t key)
    {
        return fromEuler(xyz[0].values[key], xyz[1].values[key], xyz[2].values[key]);
    }
};

// Runs the reader of tools/fbxcheck on `path`; `error` says why not when it failed.
inline FbxBinary readBinary(const std::string& path, std::string* error)
{
    FbxBinary out;
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(VS_SOURCE_DIR "/tools/fbxcheck/fbxbin.py"), QString::fromLocal8Bit(path.c_str())});
    if (!reader.waitForFinished(120000) || reader.exitCode() != 0) {
        *error = "fbxbin.py: " + reader.readAllStandardError().toStdString();
        return out;
    }
    const QJsonObject doc = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    out.version = doc[QStringLiteral("FBXVersion")].toInt();
    std::map<qint64, std::string> names;
    for (const QJsonValue m : doc[QStringLiteral("models")].toArray()) {
        const qint64 id = m[QStringLiteral("id")].toVariant().toLongLong();
        names[id] = m[QStringLiteral("name")].toString().toStdString();
        out.modelOf[names[id]] = id;
    }
    for (const QJsonValue c : doc[QStringLiteral("connections")].toArray()) {
        const QJsonArray a = c.toArray();
        const qint64 from = a[1].toVariant().toLongLong(), to = a[2].toVariant().toLongLong();
        const QString kind = a[0].toString();
        const QString property = a.size() > 3 ? a[3].toString() : QString();
        if (kind == QLatin1String("OO") && names.count(from))
            out.parentOf[from] = to;
        if (kind == QLatin1String("OP") && property.startsWith(QLatin1String("d|")))
            out.curvesOf[to][property.toStdString()] = from;
        if (kind == QLatin1String("OP") && property.startsWith(QLatin1String("Lcl ")))
            out.propertyOf[property.toStdString()][to] = from;
    }
    for (const QJsonValue c : doc[QStringLiteral("curves")].toArray()) {
        Curve curve;
        for (const QJsonValue t : c[QStringLiteral("KeyTime")].toArray())
            curve.times.push_back(t.toVariant().toLongLong());
        for (const QJsonValue v : c[QStringLiteral("KeyValueFloat")].toArray())
            curve.values.push_back(v.toDouble());
        out.curves[c[QStringLiteral("id")].toVariant().toLongLong()] = curve;
    }
    return out;
}

}  // namespace fbxread
