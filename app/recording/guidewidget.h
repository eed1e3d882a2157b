#pragma once
// The hidden widget of the SD-card import: watches removable volumes, starts the import
// program and answers its three requests (search folder, body-size profiles, work folder).
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>

class QProcess;

#include "zucore/comm/usbmemorydetector.h"

class ChoiceSearchPath;
class YtAppCommMsgHandler;

namespace platform {
class VolumeSource;
}
namespace Ui {
class GuideWidget;
}

class GuideWidget : public QWidget, public zucore::comm::UsbMemoryDetector::IDelegate
{
    Q_OBJECT
public:
    explicit GuideWidget(QWidget* parent = nullptr);
    ~GuideWidget() override;

    ChoiceSearchPath* pathDialog() const { return dialog_; }
    // The channel handler of the running import program, or null (idle).
    YtAppCommMsgHandler* handler() const { return handler_; }
    // Request payloads dropped since the widget was made.
    int refusedRequests() const { return refused_; }
    // Sends CLOSE to a running import program and waits up to `waitMs` for it to end; the
    // launcher is idle afterwards.
    void closeImport(int waitMs = 5000);
    void retranslate();

    // The program started for an import, from the program's folder ("Harvester").
    static void setChildProgram(const QString& name);
    static QString childProgram();
    // The source of volume changes of widgets made later (null: the system's). Not owned.
    static void setVolumeSource(platform::VolumeSource* source);

    // On the detector's thread.
    void onArrived(std::string mountPoint) override;
    void onRemoved(std::string mountPoint) override;

signals:
    void sig_onFindUsbDevice(QString deviceName);

public slots:
    void onStartNewProcess();
    void onStartFindSDcard();
    void onUserDataArrived(const char* data, int len);
    void onShowWindows(QString strDeviceName);

    // What the user is told when the import program ends on its own: nothing for a normal
    // end, else that it stopped and why (its signal or error code). Empty for a normal end.
    static QString endMessage(int exitCode, bool crashed);
    // Where the import program saves: the work directory, unless it is the data installed
    // with the program (the shipped sample's folder), then the user's "Motion Files".
    static QString saveFolder(const QString& workDirectory);

private:
    void releaseHandler();
    void reportEnd(int exitCode, bool crashed);
    void answer(int type);

    Ui::GuideWidget* ui_;
    ChoiceSearchPath* dialog_ = nullptr;
    zucore::comm::UsbMemoryDetector* detector_ = nullptr;
    YtAppCommMsgHandler* handler_ = nullptr;
    QPointer<QProcess> process_;  // of the running import program
    QMetaObject::Connection endWatch_;
    int refused_ = 0;
};
