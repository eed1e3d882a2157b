#pragma once
// A recording on disk: "<base>.raw" with the side files "<base>.xml", ".fcd" and ".avi"
// in the same folder. Renamed and removed as one set that never splits.
#include <QString>
#include <QStringList>

#include <functional>

namespace recordingset {

// The suffixes of a set, side files first.
extern const char* const kSetSuffixes[4];  // "fcd", "xml", "avi", "raw"

// Whether a suffix names a member of a set ("raw", "xml", "fcd", "avi", any case).
bool isSetSuffix(const QString& suffix);

// A typed recording name: empty (or spaces only), not usable as a file name, or fine.
// The same rules as the name check of the record dialog.
// Not usable: \ / : * ? " < > |, control characters, "." and "..", over 255 bytes in UTF-8.
enum class NameCheck { Ok, Empty, Invalid };
NameCheck checkName(const QString& name);

// The file operations used (tests replace them to make them fail).
struct FileOps
{
    std::function<bool(const QString& from, const QString& to)> rename;
    std::function<bool(const QString& path)> remove;
    // Moves a file to the desktop's trash; false when it could not (or the platform has none).
    std::function<bool(const QString& path)> trash;
    // Whether the platform offers a trash at all.
    bool hasTrash = false;
};
FileOps& fileOps();
void resetFileOps();

// The existing members of the set <dir>/<base>.*, full paths with their real suffixes.
QStringList members(const QString& dir, const QString& base);

struct RenameResult
{
    bool ok = false;
    QString conflict;  // an existing target that refused the rename
    QString failed;    // a member that could not be moved (all moved ones were moved back)
};
// Renames every member of <dir>/<oldBase>.* to <dir>/<newBase>.* with the same suffix.
// Any existing target of the four refuses the whole rename; a failure part-way moves the
// renamed members back. A change of case only goes through a temporary name.
RenameResult renameSet(const QString& dir, const QString& oldBase, const QString& newBase);

// Removes the set: the ".raw" first (when that fails nothing else is touched), then the
// side files. Returns the paths that could not be removed.
QStringList removeSet(const QString& dir, const QString& base);

// The same as removeSet, but every member goes to the desktop's trash.
QStringList trashSet(const QString& dir, const QString& base);

}  // namespace recordingset
