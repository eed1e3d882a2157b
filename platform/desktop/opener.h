#pragma once
#include <QString>
#include <QStringList>

namespace platform {

// Opens folders in the system's file browser, or shows a file selected in its folder.
// The program uses the desktop opener; tests install a recording one.
class FolderOpener
{
public:
    virtual ~FolderOpener() = default;
    // False when no file browser could be started for it.
    virtual bool openFolder(const QString& absolutePath) = 0;
    // Asks the file browser to show the file selected; returns at once. Falls back to
    // opening the file's folder when no file browser answers.
    virtual void showInFolder(const QString& absoluteFilePath) = 0;
};

// The installed opener (the desktop's when none is installed).
FolderOpener& folderOpener();
// Installs an opener (null: the desktop's) and returns the one replaced.
FolderOpener* setFolderOpener(FolderOpener* opener);

// Remembers every folder and file asked for and opens nothing.
class RecordingFolderOpener : public FolderOpener
{
public:
    bool openFolder(const QString& absolutePath) override
    {
        opened.append(absolutePath);
        return opens;
    }
    void showInFolder(const QString& absoluteFilePath) override { shown.append(absoluteFilePath); }
    QStringList opened;
    QStringList shown;
    bool opens = true;  // what openFolder answers
};

}  // namespace platform
