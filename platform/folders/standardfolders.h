#pragma once

#include <QString>

namespace platform {

// Kinds of standard folders the program keeps its data in.
enum StandardFolderKind {
    ShippedDataFolder = 0,  // data installed with the program ("share" beside "bin")
    UserDataFolder = 1,     // the current user's data folder
    DocumentsFolder = 2     // the current user's documents
};

// Path of a standard folder, with forward slashes; empty for an unknown kind.
// The folder is not created.
QString standardFolder(int kind);

// Replaces the folder of one kind (tests); an empty path restores the system's.
void setStandardFolder(int kind, const QString& path);
void clearStandardFolderOverrides();

}  // namespace platform
