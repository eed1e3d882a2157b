#pragma once
// The views of the raw-file property dialog: the recordings of a folder, the header of the
// chosen one, and its characters drawn with the bones they use.
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "zucore/solver/rawfileinfo.h"

class SensorListView;

// The ".raw" files of a folder; a click reads the clicked file's information.
class FileList : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int kPathRole = Qt::UserRole;
    explicit FileList(QWidget* parent = nullptr);
    QString directory() const { return m_directory; }

public slots:
    // Lists the folder's recordings and shows `fileName` (the first one when it is not listed).
    void setFilePath(const QString& directory, const QString& fileName = QString());
    void setFileName(QListWidgetItem* item);

signals:
    void sig_filePathChanged(const QString& path);
    void getFileName(const zucore::solver::RawFileInfo& info);
    void error(int code);

private:
    QString m_directory;
};

// The header rows of one recording.
class FileDetail : public QListWidget
{
    Q_OBJECT
public:
    explicit FileDetail(QWidget* parent = nullptr);

public slots:
    void getFileName(const zucore::solver::RawFileInfo& info);

signals:
    void setPeopleInfo(const zucore::solver::RawFileInfo& info);
    // The file could not be read: the views of its characters are to be emptied.
    void invalidFile();
};

// The drawing of one character with the bones it uses.
class ActorDetail : public QWidget
{
    Q_OBJECT
public:
    explicit ActorDetail(QWidget* parent = nullptr);
    QString filePath() const { return m_filePath; }
    SensorListView* view() const { return m_view; }
    // Hides every bone.
    void clearDrawing();

public slots:
    void onGetFilePath(const QString& path);
    void setPeopleInfo(const zucore::solver::RawFileInfo& info);
    void getActor(QListWidgetItem* item);

signals:
    void getActorName(const QStringList& names);
    void getPeopleInfo(const zucore::solver::RawFileInfo& info);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_filePath;
    SensorListView* m_view = nullptr;
};
