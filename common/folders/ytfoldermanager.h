#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Static operations on the program's standard folders. All paths use forward slashes.
class YTFolderManager : public QObject
{
public:
    YTFolderManager() = delete;

    // Kinds: 0 the installation's shipped data, 1 the user's data, 2 the user's documents.
    static QString specialFolderPath(int kind);

    // Enters base/name1/name2/..., creating each missing level. Returns the absolute path
    // of the last folder, or an empty string when base is empty or a level could not be
    // created (nothing may then be read from or written to a parent by mistake).
    static QString makeFolderPath(QString base, int count, ...);
    static QString makeFolderPath(const QString& base, const QStringList& names);

    // Kind 1 or 2 followed by the organisation and the application name, created as needed;
    // empty on failure.
    static QString userAppDataFolder();
    static QString documentsFolder();
    // Kind 0 followed by the organisation and the application name. The data installed with
    // the program is only read: nothing is created there, so the folder may not exist.
    static QString commonAppDataFolder();
    // Whether `path` is the installed data folder of the program (commonAppDataFolder) or lies
    // inside it, links resolved.
    // The program never writes there: what the user makes goes to the user's own folders.
    static bool isShippedData(const QString& path);

    // Copies the tree under `from` into `to` (created when missing, its parent must exist).
    // With overwrite an existing file is replaced, otherwise kept. Nothing is copied when
    // both name the same folder or one lies inside the other. Each file arrives whole or not
    // at all, a recording (".raw") before the files beside it; the first file or folder that
    // cannot be copied ends the copy: false, with the system's reason in `why`.
    static bool copyFolder(const QString& from, const QString& to, bool overwrite, QString* why = nullptr);

private:
    static QString appFolder(int kind);
};
