#pragma once
// The export file types, which key the option pages and the exporters, in the one order the
// export dialog lists them. The names are keys; the dialog shows each translated in the
// "FileExportDlg" context and keeps the key as the item's data.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace exporttypes {

constexpr const char* kBiovisionBvh = QT_TRANSLATE_NOOP("FileExportDlg", "Biovision BVH(*.bvh)");
constexpr const char* kBipedBvh = QT_TRANSLATE_NOOP("FileExportDlg", "3ds max biped(*.bvh)");
constexpr const char* kProcessedBvh = QT_TRANSLATE_NOOP("FileExportDlg", "Processed BVH(*.bvh)");
constexpr const char* kCalculation = QT_TRANSLATE_NOOP("FileExportDlg", "Calculation Files (*.calc)");
constexpr const char* kCenterOfMass = QT_TRANSLATE_NOOP("FileExportDlg", "Center of mass (*.txt)");
constexpr const char* kFbx6Ascii = QT_TRANSLATE_NOOP("FileExportDlg", "FBX 6.0 ascii (*.fbx)");
constexpr const char* kFbx6Binary = QT_TRANSLATE_NOOP("FileExportDlg", "FBX 6.0 binary (*.fbx)");
constexpr const char* kFbx6Encrypted = QT_TRANSLATE_NOOP("FileExportDlg", "FBX 6.0 encrypted (*.fbx)");
constexpr const char* kFbxBinary = QT_TRANSLATE_NOOP("FileExportDlg", "FBX binary (*.fbx)");
constexpr const char* kFbxAscii = QT_TRANSLATE_NOOP("FileExportDlg", "FBX ascii (*.fbx)");
constexpr const char* kFbxEncrypted = QT_TRANSLATE_NOOP("FileExportDlg", "FBX encrypted (*.fbx)");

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
