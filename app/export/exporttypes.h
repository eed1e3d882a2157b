#pragma once
// The export file types, which key the option pages and the exporters, in the one order the
// export dialog lists them.
#include <QString>
#include <QStringList>

namespace exporttypes {

constexpr const char* kBiovisionBvh = "Biovision BVH(*.bvh)";
constexpr const char* kBipedBvh = "3ds max biped(*.bvh)";
constexpr const char* kProcessedBvh = "Processed BVH(*.bvh)";
constexpr const char* kCalculation = "Calculation Files (*.calc)";
constexpr const char* kCenterOfMass = "Center of mass (*.txt)";
constexpr const char* kFbx6Ascii = "FBX 6.0 ascii (*.fbx)";
constexpr const char* kFbx6Binary = "FBX 6.0 binary (*.fbx)";
constexpr const char* kFbx6Encrypted = "FBX 6.0 encrypted (*.fbx)";
constexpr const char* kFbxBinary = "FBX binary (*.fbx)";
constexpr const char* kFbxAscii = "FBX ascii (*.fbx)";
constexpr const char* kFbxEncrypted = "FBX encrypted (*.fbx)";

// The eleven names in the dialog's order.
inline const QStringList& order()
{
    static const QStringList names = {kBiovisionBvh, kBipedBvh, kProcessedBvh, kCalculation, kCenterOfMass, kFbx6Ascii,
        kFbx6Binary, kFbx6Encrypted, kFbxBinary, kFbxAscii, kFbxEncrypted};
    return names;
}

// The suffix a type's name gives its files (".bvh", ".calc", ".txt", ".fbx"): what
// "\(\*(.\w*)\)" captures; empty when nothing matches.
QString suffixOf(const QString& type);

}  // namespace exporttypes
