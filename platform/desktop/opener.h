#pragma once
#include <QString>
#include <QStringList>

namespace platform {

// Opens folders in the system's file browser. The program uses the desktop opener;
// tests install a recording one.
class FolderOpener
{
public:
    virtual ~FolderOpener() = default;
    virtual bool openFolder(const QString& absolutePath) = 0;
};

// The installed opener (the desktop's when none is installed).
FolderOpener& folderOpener();
// Installs an opener (null: the desktop's) and returns the one replaced.
FolderOpener* setFolderOpener(FolderOpener* opener);

// Remembers every folder asked for and opens nothing.
class RecordingFolderOpener : public FolderOpener
{
public:
    bool openFolder(const QString& absolutePath) override
    {
        opened.append(absolutePath);
        return true;
    }
    QStringList opened;
};

}  // namespace platform
