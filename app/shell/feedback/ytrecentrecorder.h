#pragma once

#include "app/shell/feedback/solvernotices.h"

#include <QDir>
#include <QObject>
#include <QStringList>

class GuiHandoff;

// The recent recordings (10) and work directories (5), most recent first, kept in the
// settings store under "UserTrack/RecentFile" and "UserTrack/RecentWorkDirectory".
// A recording opened by the play controller is added.
class YTRecentRecorder : public QObject, public PlaybackDelegate
{
    Q_OBJECT
public:
    explicit YTRecentRecorder(QObject* parent = nullptr, PlaybackSource* playback = nullptr);
    ~YTRecentRecorder() override;

    QStringList recentFiles() const { return m_files; }
    QStringList recentWorkDirectories() const { return m_directories; }
    bool addRecentFile(const QString& path);
    bool addRecentWorkDirectory(const QString& directory);
    void openRecentFile(const QString& path);
    void openWorkDirectory(const QString& directory);
    QDir currentWorkDirectory() const;

    static constexpr int kMaxFiles = 10;
    static constexpr int kMaxDirectories = 5;

    void fileOpened(const std::string& path) override;

signals:
    void UpdateRecentFileMenu();
    void UpdateRecentWorkDirectoryMenu();

private:
    static bool addTo(QStringList& list, const QString& entry, int max);
    void store() const;

    QStringList m_files;
    QStringList m_directories;
    PlaybackSource* m_playback = nullptr;
    GuiHandoff* m_handoff = nullptr;
};
