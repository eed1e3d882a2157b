#pragma once
// The import wizard: five pages (recordings, body size, candidates, sensor map, export), the
// conversation with the parent program over the channel, languages, and when an import
// starts and ends.
#include <QStringList>
#include <QWizard>
#include <string>

#include "sdcard/sdmessages.h"

class AppCommChannel;
class BaseAppCommMsgHandler;
class BodyDimension;
class BodySize;
class CandidatePage;
class ExportFileDetail;
class QTranslator;
class RawFileList;
class RawFileOperator;
class SDReader;
class SensorMap;

class WizardPageManager : public QWizard
{
    Q_OBJECT
public:
    enum PageId { FileListPage = 0, BodySizePage = 1, CandidatesPage = 2, SensorMapPage = 3, ExportPage = 4 };
    // Profiles beyond this many are dropped.
    static constexpr int kMaxProfiles = 1000;

    WizardPageManager(SDReader* reader, RawFileOperator* converter, QWidget* parent = nullptr);
    ~WizardPageManager() override;

    bool validateCurrentPage() override;
    void reject() override;

    RawFileList* fileList() const { return fileList_; }
    BodySize* bodySize() const { return bodySize_; }
    CandidatePage* candidatePage() const { return candidates_; }
    SensorMap* sensorMap() const { return sensorMap_; }
    ExportFileDetail* exportDetail() const { return export_; }
    BaseAppCommMsgHandler* handler() const { return handler_; }
    // Answers dropped, and profiles past the bound.
    int refusedAnswers() const { return refused_; }
    int droppedProfiles() const { return droppedProfiles_; }
    QString searchDir() const { return searchDir_; }
    QString saveDir() const { return saveDir_; }
    bool isImporting() const { return importing_; }
    bool isNextFileState() const { return nextFile_; }
    QStringList selection() const { return selection_; }
    int workMode() const { return workMode_; }
    // The wizard closed (it is not shown again).
    bool isClosed() const { return closed_; }

public slots:
    void onInitChannel(AppCommChannel* channel);
    void onUserDataArrived(const char* data, int len);
    void onLanguigeChanged(std::string langPkg);
    void onSendGetSearchDir();
    void onSendGetBodyDimesion();
    void onSendGetSaveDir();
    void onSetBodyDimesion(QString title, BodyDimension* profile);
    void onSetSearchDir(QString dir);
    void onSetSaveDir(QString dir);
    void onCurrentIdChanged(int id);
    void onStartImportFile();
    void onstartImport();
    void onEndImport();
    void onImportFailed(QString reason);
    // The converter refused poses that moved: the user imports without them or stops.
    void onPosesRefused(QString details, bool uncalibrated);
    void onImportStopped();
    void onFindAvailData(QString fileName);
    void onNoAvailRawFile();
    bool hasRawFile();
    void onFinished(int result);
    // The parent closed the channel or sent CLOSE.
    void onParentClosed();

signals:
    void sig_startImportFile(QString saveDir, QString recordingName, QString fileName, BodyDimension* body, int mode);
    void sig_languageChanged();

private:
    void sendRequest(sdcard::RequestType type);
    void setTitleFor(const QString& recording, bool parentheses);
    void retranslateButtons();
    void closeNow();

    SDReader* reader_;
    RawFileOperator* converter_;
    RawFileList* fileList_;
    BodySize* bodySize_;
    CandidatePage* candidates_;
    SensorMap* sensorMap_;
    ExportFileDetail* export_;
    BaseAppCommMsgHandler* handler_ = nullptr;
    QTranslator* translator_ = nullptr;
    QString bodyTitle_;
    QStringList selection_;
    QStringList working_;
    int workMode_ = 0;
    int progressTotal_ = 0;
    QString converting_;
    QString searchDir_;
    QString saveDir_;
    int refused_ = 0;
    int droppedProfiles_ = 0;
    int profiles_ = 0;
    bool importing_ = false;
    bool failed_ = false;
    qint64 skipped_ = 0;  // bytes of the capture the conversion left out
    bool stopped_ = false;  // the user stopped the import after refused poses
    bool uncalibrated_ = false;  // the user imports it without any pose
    bool nextFile_ = false;
    bool closePending_ = false;
    bool closed_ = false;
};
