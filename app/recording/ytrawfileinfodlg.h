#pragma once
// "Raw File Property": the recordings of a folder with their header, characters, body
// dimensions and the bones each character uses, read without opening the recording.
#include <QDialog>
#include <QList>
#include <QStringList>

#include "zucore/solver/rawfileinfo.h"

class ActorDetail;
class FileDetail;
class FileList;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class YTRawFileInfoDlg : public QDialog
{
    Q_OBJECT
public:
    explicit YTRawFileInfoDlg(QWidget* parent = nullptr);
    ~YTRawFileInfoDlg() override;

    // Lists the folder (when given), shows `fileName` of it (the first file when it is not
    // there) and puts the folder into the path field.
    void openWithDirectory(const QString& directory, const QString& fileName = QString());

    FileList* fileList() const { return m_fileList; }
    FileDetail* fileDetail() const { return m_fileDetail; }
    QListWidget* actorList() const { return m_actorShow; }
    ActorDetail* actorDetail() const { return m_actorDetail; }
    QLineEdit* pathField() const { return m_filePath; }
    // The mode label, the direction label and the twelve dimension labels, in order.
    QList<QLabel*> labels() const { return m_labels; }

public slots:
    void on_browser_clicked();
    void setActorName(const QStringList& names);
    void setPeopleInfo(const zucore::solver::RawFileInfo& info);
    void getError(int code);

signals:
    void getFilePath(const QString& directory);

private:
    void clearLabels();
    void clearCharacters();

    QLineEdit* m_filePath = nullptr;
    QPushButton* m_browser = nullptr;
    FileList* m_fileList = nullptr;
    FileDetail* m_fileDetail = nullptr;
    QListWidget* m_actorShow = nullptr;
    ActorDetail* m_actorDetail = nullptr;
    QList<QLabel*> m_labels;
};
