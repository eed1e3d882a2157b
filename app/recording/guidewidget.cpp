/*
 * Runs the import of recordings from a removable volume. The detector's thread reports a mounted
 * volume, a queued call brings its path to the GUI thread, and the user is asked whether to search
 * it; the path dialog later signals when to start the child program. handler_ holds the state: set
 * while a child is connected, null when idle, and a second start is ignored meanwhile. The child's
 * requests are answered through that same handler. An import ends by the child's own close, where
 * a failure is reported, or by closeImport, which shows the user nothing.
 */
#include "app/recording/guidewidget.h"

#include <QDebug>
#include <QMessageBox>
#include <QProcess>
#include <csignal>
#include <cstring>

#include "app/recording/choicesearchpath.h"
#include "app/shell/appcomm/appcommchannel.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/sdkhost/ytappcommmsghandler.h"
#include "app/shell/tracelog.h"
#include "common/folders/ytfoldermanager.h"
#include "platform/volumes/volumesource.h"
#include "sdcard/sdmessages.h"
#include "ui_guidewidget.h"
#include "zusdk/bodydimension.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

namespace {

// Returns a reference, so the static setter and getter work on one variable shared by all widgets.
QString& programName()
{
    static QString name = QStringLiteral("Harvester");
    return name;
}

platform::VolumeSource*& volumeSource()
{
    static platform::VolumeSource* source = nullptr;
    return source;
}

}  // namespace

void GuideWidget::setChildProgram(const QString& name)
{
    programName() = name;
}

QString GuideWidget::childProgram()
{
    return programName();
}

void GuideWidget::setVolumeSource(platform::VolumeSource* source)
{
    volumeSource() = source;
}

GuideWidget::GuideWidget(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::GuideWidget)
{
    ui_->setupUi(this);
    // An explicit hide keeps a child widget from appearing when its parent is shown.
    hide();
    dialog_ = new ChoiceSearchPath(this);
    dialog_->hide();
    connect(this, &GuideWidget::sig_onFindUsbDevice, this, &GuideWidget::onShowWindows);
    connect(dialog_, &ChoiceSearchPath::sig_startProcess, this, &GuideWidget::onStartNewProcess);
    connect(dialog_, &ChoiceSearchPath::sig_textIsEmpty, this, &GuideWidget::onStartFindSDcard);
    detector_ = new zucore::comm::UsbMemoryDetector;
    if (volumeSource())
        detector_->setSource(volumeSource());
    // Source and delegate are in place before start(), since the detector's thread may report a
    // volume from then on.
    detector_->setDelegate(this);
    detector_->start();
}

GuideWidget::~GuideWidget()
{
    // The detector's thread ends before anything it could call goes.
    detector_->setDelegate(nullptr);
    detector_->stop();
    delete detector_;
    if (handler_) {
        // Cut off first, so that a Closed signal sent during the delete cannot reach
        // releaseHandler, which would schedule a second delete of the same handler.
        handler_->disconnect(this);
        delete handler_;
        handler_ = nullptr;
    }
    delete ui_;
}

void GuideWidget::retranslate()
{
    ui_->retranslateUi(this);
    dialog_->retranslate();
}

void GuideWidget::onArrived(std::string mountPoint)
{
    // The lambda holds its own copy of the path because it runs later, on the GUI thread. With
    // this widget as the context object, Qt drops the call if the widget is destroyed first.
    const QString path = QString::fromStdString(mountPoint);
    // The field is set on the GUI thread, then the question comes.
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            dialog_->setPath(path);
            emit sig_onFindUsbDevice(path);
        },
        Qt::QueuedConnection);
}

void GuideWidget::onRemoved(std::string) {}

void GuideWidget::onShowWindows(QString)
{
    PromptRequest request;
    // This widget stays hidden, so the question is parented to the main window, or to nothing when
    // there is no UI manager.
    request.kind = PromptKind::Message;
    request.parent = ZUApplication::instance() && ZUApplication::instance()->uiManager()
        ? ZUApplication::instance()->uiManager()->mainWindow()
        : nullptr;
    request.title = tr("Information");
    request.text = tr("Usb device is detected, Do you want to search .raw file?");
    request.icon = QMessageBox::Information;
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    if (Prompts::ask(request).button == QMessageBox::Yes)
        dialog_->startStep();
}

void GuideWidget::onStartFindSDcard()
{
    const QString chosen = Prompts::existingDirectory(dialog_, tr("File Explore"), dialog_->path());
    // An empty answer leaves the path as it was and starts no search.
    if (chosen.isEmpty())
        return;
    dialog_->setPath(chosen);
    dialog_->startStep();
}

void GuideWidget::onStartNewProcess()
{
    // Starting again here would overwrite handler_ and lose the connection to the child already
    // running.
    if (handler_)
        return;
    ZUApplication* app = ZUApplication::instance();
    AppCommChannel* channel = app ? app->appCommChannel() : nullptr;
    AppCommChannel::Connection* connection = channel ? channel->startChild(childProgram().toStdString()) : nullptr;
    if (!connection) {
        if (app && app->uiManager())
            app->uiManager()->messageBox(tr("Can't start Harvester."), 2, nullptr);
        return;
    }
    // Answers go only through the handler of the connection just made for this child.
    handler_ = new YtAppCommMsgHandler(connection);
    // Kept as a QPointer: it reads null if the process object is deleted before its end has been
    // looked at.
    process_ = channel->processOf(connection);
    connect(handler_, &BaseAppCommMsgHandler::Closed, this, &GuideWidget::releaseHandler);
    connect(handler_, &BaseAppCommMsgHandler::UserDataArrived, this, &GuideWidget::onUserDataArrived);
}

void GuideWidget::releaseHandler()
{
    // Called from the handler's own signal: it goes once that signal has returned.
    if (!handler_ || (sender() && sender() != handler_))
        return;
    YtAppCommMsgHandler* h = handler_;
    handler_ = nullptr;
    h->disconnect(this);
    h->deleteLater();
    TraceLog::write(QStringLiteral("import child released"));
    // It closed the channel on its own: it ended, or is ending. A normal end says nothing.
    QProcess* process = process_.data();
    process_ = nullptr;
    if (!process)
        return;
    if (process->state() == QProcess::NotRunning) {
        reportEnd(process->exitCode(), process->exitStatus() == QProcess::CrashExit);
        return;
    }
    QObject::disconnect(endWatch_);
    // The channel can close before the process has exited, and the exit code is only known at
    // finished. The connection removes itself when it fires, so the end is reported once.
    endWatch_ = connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
        [this](int code, QProcess::ExitStatus status) {
            QObject::disconnect(endWatch_);
            reportEnd(code, status == QProcess::CrashExit);
        });
}

// On Unix, QProcess gives the signal number as the exit code of a crashed child. So 9 with a crash
// gives the out-of-memory text, 11 with a crash gives the signal's name and number, 3 without a
// crash gives "error code 3", and 0 gives an empty string. SIGKILL is tested first because the
// general crash case would take it too.
QString GuideWidget::endMessage(int exitCode, bool crashed)
{
    if (crashed && exitCode == SIGKILL)
        return tr("The import program was stopped by the system (signal 9), which happens when memory runs out.");
    if (crashed)
        return tr("The import program stopped unexpectedly: %1 (signal %2).")
            .arg(QString::fromLocal8Bit(::strsignal(exitCode)))
            .arg(exitCode);
    if (exitCode != 0)
        return tr("The import program stopped with error code %1.").arg(exitCode);
    return QString();
}

void GuideWidget::reportEnd(int exitCode, bool crashed)
{
    const QString text = endMessage(exitCode, crashed);
    // The log records a normal end too; the message box is kept for failures.
    TraceLog::write(QStringLiteral("import child ended: code %1%2").arg(exitCode).arg(crashed ? " (crashed)" : ""));
    if (text.isEmpty())
        return;
    ZUApplication* app = ZUApplication::instance();
    if (app && app->uiManager())
        app->uiManager()->messageBox(text, 2, nullptr);
}

// The members are cleared and the signals cut before CLOSE goes out; otherwise a Closed signal
// during the wait would run releaseHandler on the same handler. The handler is deleted only after
// the wait, which needs its connection. A timeout is just logged, and the handler goes all the
// same.
void GuideWidget::closeImport(int waitMs)
{
    if (!handler_)
        return;
    YtAppCommMsgHandler* h = handler_;
    handler_ = nullptr;
    process_ = nullptr;  // closed by us: its end is no news
    h->disconnect(this);
    h->sendClose();
    ZUApplication* app = ZUApplication::instance();
    AppCommChannel* channel = app ? app->appCommChannel() : nullptr;
    if (channel && !channel->waitForChildFinished(h->connection(), waitMs))
        qDebug() << "GuideWidget: the import program did not end within" << waitMs << "ms";
    delete h;
}

void GuideWidget::onUserDataArrived(const char* data, int len)
{
    int type = -1;
    if (!sdcard::decodeRequest(data, len, &type)) {
        // A payload that can't be decoded is counted and gets no answer; the connection stays
        // open.
        ++refused_;
        qDebug() << "GuideWidget: a request of" << len << "bytes was dropped (" << refused_ << "so far)";
        return;
    }
    answer(type);
}

// An empty or shipped work directory falls back to "Motion Files" under the documents folder.
// Without a documents folder the result is empty.
QString GuideWidget::saveFolder(const QString& workDirectory)
{
    if (!workDirectory.isEmpty() && !YTFolderManager::isShippedData(workDirectory))
        return workDirectory;
    // The samples installed with the program are no place for the user's takes.
    const QString documents = YTFolderManager::documentsFolder();
    return documents.isEmpty() ? QString()
                               : YTFolderManager::makeFolderPath(documents, {QStringLiteral("Motion Files")});
}

void GuideWidget::answer(int type)
{
    if (!handler_)
        return;
    ZUApplication* app = ZUApplication::instance();
    // Checks handler_ at each send, so if it is released between two messages the rest are
    // dropped. Bytes that came out empty are not sent.
    auto send = [this](const QByteArray& bytes) {
        if (!bytes.isEmpty() && handler_)
            handler_->sendUserData(bytes.constData(), bytes.size());
    };
    switch (type) {
    case sdcard::GetSearchFileDir:
        send(sdcard::encodeSearchDir(dialog_->path()));
        break;
    case sdcard::GetBodyDimension: {
        BodyDimensionManager* manager = app ? app->bodyDimensionManager() : nullptr;
        if (!manager)
            break;
        // Each profile goes out as a message of its own. Null profiles and those without lengths
        // are skipped, so four profiles with one lacking lengths give three messages.
        for (BodyDimension* profile : manager->bodyDimensions()) {
            const BodySegmentLengths* l = profile ? profile->lengths() : nullptr;
            if (!l)
                continue;
            CommMsg::BodyDimesion body;
            body.set_title(profile->name().toUtf8().toStdString());
            body.set_body(l->body);
            body.set_footlength(l->footLength);
            body.set_forearm(l->forearm);
            body.set_head(l->head);
            body.set_heelheight(l->heelHeight);
            body.set_hipwidth(l->hipWidth);
            body.set_lowerleg(l->lowerLeg);
            body.set_neck(l->neck);
            body.set_palm(l->palm);
            body.set_shoulderwidth(l->shoulderWidth);
            body.set_upperarm(l->upperArm);
            body.set_upperleg(l->upperLeg);
            send(sdcard::encodeAnswer(sdcard::TBodyDimension, body));
        }
        break;
    }
    case sdcard::GetSaveFileDir:
        send(sdcard::encodeSaveDir(saveFolder(app ? app->workDirectory() : QString())));
        break;
    default:
        break;
    }
}
