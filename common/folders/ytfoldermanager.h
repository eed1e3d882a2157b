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

    // Kind 0, 1 or 2 followed by the organisation and the application name; empty on failure.
    static QString commonAppDataFolder();
    static QString userAppDataFolder();
    static QString documentsFolder();

    // Copies the tree under `from` into `to` (created when missing, its parent must exist).
    // With overwrite an existing file is replaced, otherwise kept. Nothing is copied when
    // both name the same folder or one lies inside the other.
    static void copyFolder(const QString& from, const QString& to, bool overwrite);

private:
    static QString appFolder(int kind);
};
