#pragma once
// Searches a folder tree (a memory card or any folder) for recording folders, the folders
// that directly hold "T-POSE.bin", "A-POSE.bin", "S-POSE.bin", "CaptureData.bin" and
// "SteadyPose.bin", and keeps each complete recording as an SDData under a key.
//
// Keys: the folder's name when it is free; another folder of the same name gets "<name>_2",
// "<name>_3", ... in walk order; the same folder read again keeps its key and is refilled
// with a fresh SDData. A key never holds "/"; it is display text.
//
// The walk follows no symbolic links, reads no hidden folders, visits each folder (by device
// and inode) once, and stops 16 levels below the search folder and after 100,000 folders;
// what it skips is counted. The table is guarded by a mutex, and a recording handed out
// stays valid while the table is refilled or freed.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <utility>

#include "sdcard/sddata.h"
#include "zucore/comm/internal/records.h"

class SDReader : public QThread
{
    Q_OBJECT
public:
    static constexpr int kMaxDepth = 16;
    static constexpr int kMaxFolders = 100000;

    // What the last search met and skipped.
    struct SearchStats {
        int folders = 0;  // folders listed
        int recordings = 0;  // complete recordings read
        int unreadable = 0;  // folders with all five names whose read failed
        int links = 0;  // symbolic links passed over
        int hidden = 0;  // hidden folders passed over
        int special = 0;  // entries that are neither files nor folders (FIFOs, sockets)
        int tooDeep = 0;  // folders below the depth bound
        int overLimit = 0;  // folders past the folder bound
        int revisited = 0;  // folders met a second time (bind mounts)
        int unlistable = 0;  // folders that could not be opened or vanished
    };

    explicit SDReader(QObject* parent = nullptr);
    ~SDReader() override;

    // The process-wide reader; it lives in its own thread, which the caller starts.
    static SDReader* instance();

    // The recording stored under `key`, or null.
    QSharedPointer<const SDData> recording(const QString& key) const;
    QStringList keys() const;
    // The key of the recording read from `folder` (any spelling of the path), or empty.
    QString keyOfFolder(const QString& folder) const;
    SearchStats lastSearch() const;

    // Look-ups by recording name. Each hands out a share of the stored bytes (no copy), so a
    // buffer stays valid for its holder while the table is renamed, refilled or freed. A
    // name that is not listed gives empty results.
    QVector<char> sensorIds(const QString& name) const;
    QByteArray tPoseData(const QString& name) const;
    QByteArray aPoseData(const QString& name) const;
    QByteArray sPoseData(const QString& name) const;
    QByteArray captureData(const QString& name) const;
    int tPoseSize(const QString& name) const;
    int aPoseSize(const QString& name) const;
    int sPoseSize(const QString& name) const;
    int captureSize(const QString& name) const;
    // The data frequency of the recording's capture file, 0 when unknown.
    quint16 frequencyOf(const QString& name) const;
    // The application version of one sensor of the recording, as its entry holds it (all
    // zero for a sensor without one or an unknown name).
    zucore::comm::kova::HWCP_VERSION sensorVersion(const QString& name, uint8_t sensorId) const;

    // The five file names, in the order they are expected.
    static const QStringList& expectedNames();
    // What a search left out that may hold recordings, for the user: recording folders
    // that could not be read, folders below the depth bound, past the folder bound or that
    // could not be listed. Empty when it left out none of these.
    static QString skippedText(const SearchStats& stats);

signals:
    void sig_findedAvailFile(QString fileName);
    void sig_noAvailRawFile();
    // After a search that left something out, before sig_noAvailRawFile: skippedText().
    void sig_searchSkipped(QString text);

public slots:
    // Searches the tree under strDir; nDepth is not used, a search starts at depth 0.
    void onFindAvailDevice(QString strDir, int nDepth);
    void onFindAvailDevice(QString strDir);
    // Walks one folder and its sub-folders.
    void onTravelFolder(QString strDir, int nDepth);
    void onTravelFolder(QString strDir);
    // Moves a recording to a new key. Refused (false) when the old key is unknown, the new
    // key is taken, empty or holds "/".
    bool onChangeFileName(QString strOld, QString strNew);
    // Drops every recording; those still held elsewhere stay valid there.
    void onFreeData();
    // Reads the headers of the recording whose five files these are (the folder of the first
    // path) and stores it; true only when all five were read. The motion bytes are read
    // when asked for, so a search holds a few hundred bytes a recording whatever the card.
    bool onBeginReadBinFile(QStringList fileList);

private:
    struct Entry {
        QString folder;
        QByteArray folderBytes;  // the folder's path as it is on disk
        QSharedPointer<SDData> data;
    };
    void beginSearch();
    void walk(const QByteArray& path, int depth);
    bool checkFolder(const QByteArray& path, const QList<QByteArray>& files);
    bool readRecording(const QList<QByteArray>& paths, QString* key);
    QString storeLocked(const QByteArray& folder, const QSharedPointer<SDData>& data);

    mutable QMutex mutex_;
    QMap<QString, Entry> table_;
    SearchStats stats_;  // of the last finished search, under the mutex
    // Walk state; belongs to the thread that searches.
    SearchStats run_;
    bool searching_ = false;
    bool found_ = false;
    QSet<QPair<quint64, quint64>> visited_;
};
