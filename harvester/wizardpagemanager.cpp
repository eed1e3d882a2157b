/*
 * Drives the import wizard between three partners: the parent program, which sends folders, body
 * profiles and the language over the channel; the card reader, which lists recordings; and the
 * converter, which works in its own thread. Leaving a page stores its choice, and entering the
 * next one prepares it from those choices and the current actor. An import disables the window, is
 * sent to the converter as a queued signal and comes back through result signals, with onEndImport
 * last. The flags set by those results decide the final text, the button label and whether a
 * postponed close happens.
 */
#include "harvester/wizardpagemanager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include "app/shell/appcomm/appcommchannel.h"
#include "app/shell/appcomm/baseappcommmsghandler.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/tracelog.h"
#include "harvester/bodydimension.h"
#include "harvester/bodysize.h"
#include "harvester/candidatepage.h"
#include "harvester/exportfiledetail.h"
#include "harvester/rawfilelist.h"
#include "harvester/rawfileoperator.h"
#include "harvester/rawtargetpath.h"
#include "harvester/sensormap.h"
#include "sdcard/sdreader.h"
#include "zucore/solver/actorsmanager.h"

using zucore::solver::ActorsManager;

namespace {

QString readLatin1(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty string, which the constructor takes as the cue
    // to try the second sheet name.
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// Shows a plain message through the shared prompt service and returns the button that answered it.
int box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    PromptRequest r;
    r.kind = PromptKind::Message;
    r.parent = parent;
    r.icon = icon;
    r.title = title;
    r.text = text;
    r.buttons = buttons;
    return Prompts::ask(r).button;
}

// Empties the process-wide actor list from its end, so that the next actor created starts from a
// clean list.
void removeActors()
{
    ActorsManager& list = ActorsManager::instance();
    while (list.actorCount() > 0)
        list.removeActor(list.actorAt(list.actorCount() - 1), true);
}

}  // namespace

WizardPageManager::WizardPageManager(SDReader* reader, RawFileOperator* converter, QWidget* parent)
    : QWizard(parent)
    , reader_(reader)
    , converter_(converter)
{
    // sig_startImportFile carries this pointer type through a queued connection; Qt has to know
    // the type by name to store the argument, or the call would not be delivered.
    qRegisterMetaType<BodyDimension*>("BodyDimension*");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/pic/resources/pic/Vexo.ico")));
    setWindowModality(Qt::ApplicationModal);
    setModal(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    setAutoFillBackground(false);
    setOptions(QWizard::NoBackButtonOnStartPage | QWizard::HelpButtonOnRight);
    setTitleFormat(Qt::PlainText);
    setSubTitleFormat(Qt::PlainText);
    // The second name wins where it is served; the sheet is applied once.
    QString sheet = readLatin1(QStringLiteral(":/qss/resources/qss/dark.qss"));
    if (sheet.isEmpty())
        sheet = readLatin1(QStringLiteral(":/qss/qss/dark.qss"));
    setStyleSheet(sheet);

    // Started only when the object lives in its own thread, so its slots run there once the event
    // loop is up; one that is already running is left alone.
    if (reader_ && !reader_->isRunning() && reader_->thread() == reader_)
        reader_->start();
    if (converter_ && !converter_->isRunning() && converter_->thread() == converter_)
        converter_->start();

    fileList_ = new RawFileList(reader_);
    bodySize_ = new BodySize(converter_);
    candidates_ = new CandidatePage;
    sensorMap_ = new SensorMap(converter_);
    export_ = new ExportFileDetail;
    setPage(FileListPage, fileList_);
    setPage(BodySizePage, bodySize_);
    setPage(CandidatesPage, candidates_);
    setPage(SensorMapPage, sensorMap_);
    setPage(ExportPage, export_);
    // The labels depend on nextFile_, so this is called again whenever that flag or the language
    // changes.
    retranslateButtons();
    setWindowTitle(tr("Import File"));

    connect(this, &QWizard::currentIdChanged, this, &WizardPageManager::onCurrentIdChanged);
    connect(this, &QDialog::finished, this, &WizardPageManager::onFinished);
    connect(export_, &ExportFileDetail::sig_StartImportFile, this, &WizardPageManager::onStartImportFile);
    // The pages share only QWizardPage, which has no onLanguageChanged, so the slot is connected
    // by its name and looked up at run time.
    for (QWizardPage* page : {static_cast<QWizardPage*>(fileList_), static_cast<QWizardPage*>(bodySize_),
             static_cast<QWizardPage*>(candidates_), static_cast<QWizardPage*>(sensorMap_),
             static_cast<QWizardPage*>(export_)})
        connect(this, SIGNAL(sig_languageChanged()), page, SLOT(onLanguageChanged()));
    if (converter_) {
        connect(converter_, &RawFileOperator::sig_Importend, this, &WizardPageManager::onEndImport);
        connect(converter_, &RawFileOperator::sig_ImportFailed, this, &WizardPageManager::onImportFailed);
        connect(converter_, &RawFileOperator::sig_PosesRefused, this, &WizardPageManager::onPosesRefused);
        connect(converter_, &RawFileOperator::sig_ImportStopped, this, &WizardPageManager::onImportStopped);
        // This count arrives before sig_Importend, so onEndImport can already put it into the
        // closing text.
        connect(converter_, &RawFileOperator::sig_CaptureSkipped, this, [this](qint64 bytes) { skipped_ = bytes; });
        connect(converter_, &RawFileOperator::sig_SetBarValue, export_, &ExportFileDetail::onSetValue,
            Qt::QueuedConnection);
        // Queued, so the conversion runs in the converter's thread and emitting the signal returns
        // at once to the window.
        connect(this, &WizardPageManager::sig_startImportFile, converter_, &RawFileOperator::onStartImportFile,
            Qt::QueuedConnection);
    }
    if (reader_) {
        connect(reader_, &SDReader::sig_findedAvailFile, this, &WizardPageManager::onFindAvailData);
        connect(reader_, &SDReader::sig_noAvailRawFile, this, &WizardPageManager::onNoAvailRawFile);
        connect(reader_, &SDReader::sig_searchSkipped, this, [this](const QString& text) {
            TraceLog::write(QStringLiteral("harvester search skipped: %1").arg(text));
            box(this, QMessageBox::Information, tr("Information"), text);
        });
    }
}

WizardPageManager::~WizardPageManager()
{
    // The translator is installed for the whole application, so it is taken out before the wizard
    // deletes it as its child.
    if (translator_)
        QCoreApplication::removeTranslator(translator_);
}

void WizardPageManager::retranslateButtons()
{
    setButtonText(QWizard::FinishButton, nextFile_ ? tr("Next File") : tr("Import"));
    setButtonText(QWizard::CancelButton, tr("Close"));
    // Qt's own wizard texts, from the program's translation (the system may have none of Qt's).
    setButtonText(QWizard::BackButton, QCoreApplication::translate("QWizard", "< &Back"));
    setButtonText(QWizard::NextButton, QCoreApplication::translate("QWizard", "&Next >"));
}

// ---------------------------------------------------------------- the channel

void WizardPageManager::onInitChannel(AppCommChannel* channel)
{
    // A handler that already exists makes a second call do nothing, so the connections and
    // requests below are made once.
    if (!channel || !channel->childConnection() || handler_)
        return;
    handler_ = new BaseAppCommMsgHandler(channel->childConnection(), this);
    connect(handler_, &BaseAppCommMsgHandler::Closed, this, &WizardPageManager::onParentClosed);
    connect(handler_, &BaseAppCommMsgHandler::LanguageChanged, this, &WizardPageManager::onLanguigeChanged);
    connect(handler_, &BaseAppCommMsgHandler::UserDataArrived, this, &WizardPageManager::onUserDataArrived);
    // Asked only after the three connections are made, so the answer finds its slot.
    handler_->queryLanguage();
    TraceLog::write(QStringLiteral("harvester sent LANG QUERY"));
    // The translation is installed before the window is first shown, unless no answer comes.
    if (!channel->waitForMessage(channel->languageWaitMs))
        TraceLog::write(QStringLiteral("harvester no language answer"));
    // The three requests go out even when no language answer came; their answers arrive later in
    // onUserDataArrived.
    onSendGetSearchDir();
    onSendGetBodyDimesion();
    onSendGetSaveDir();
}

void WizardPageManager::sendRequest(sdcard::RequestType type)
{
    // Without a channel the request is dropped quietly and the wizard keeps its present folders
    // and profiles.
    if (!handler_)
        return;
    const QByteArray bytes = sdcard::encodeRequest(type);
    handler_->sendUserData(bytes.constData(), bytes.size());
    TraceLog::write(QStringLiteral("harvester sent request %1").arg(int(type)));
}

void WizardPageManager::onSendGetSearchDir()
{
    sendRequest(sdcard::GetSearchFileDir);
}

void WizardPageManager::onSendGetBodyDimesion()
{
    sendRequest(sdcard::GetBodyDimension);
}

void WizardPageManager::onSendGetSaveDir()
{
    sendRequest(sdcard::GetSaveFileDir);
}

void WizardPageManager::onUserDataArrived(const char* data, int len)
{
    sdcard::Answer a;
    // Decoding comes first: an answer with a fault is counted, traced and dropped before any of
    // its fields are read.
    const sdcard::AnswerFault fault = sdcard::decodeAnswer(data, len, &a);
    if (fault != sdcard::AnswerFault::None) {
        ++refused_;
        qDebug() << "WizardPageManager: an answer of" << len << "bytes was dropped:" << sdcard::describe(fault) << "("
                 << refused_ << "so far)";
        TraceLog::write(QStringLiteral("harvester dropped answer: %1").arg(QLatin1String(sdcard::describe(fault))));
        return;
    }
    switch (a.type) {
    case sdcard::TSearchFileDir: {
        const QString dir = QString::fromStdString(a.searchDir.strsearchdir());
        TraceLog::write(
            QStringLiteral("harvester received TSearchFileDir bytes=%1 [%2]").arg(dir.toUtf8().size()).arg(dir));
        onSetSearchDir(dir);
        break;
    }
    case sdcard::TBodyDimension: {
        const QString title = QString::fromStdString(a.body.title());
        TraceLog::write(
            QStringLiteral("harvester received TBodyDimension bytes=%1 [%2]").arg(title.toUtf8().size()).arg(title));
        // profiles_ counts the profiles accepted so far, not the answers received: a repeated
        // title does not use up a place.
        if (profiles_ >= kMaxProfiles) {
            ++droppedProfiles_;
            qDebug() << "WizardPageManager: profile" << title << "dropped past" << kMaxProfiles;
            break;
        }
        auto* profile = new BodyDimension(this);
        profile->setName(title);
        profile->setBody(a.body.body());
        profile->setFootLength(a.body.footlength());
        profile->setForeArm(a.body.forearm());
        profile->setHead(a.body.head());
        profile->setHeelHeight(a.body.heelheight());
        profile->setHipWidth(a.body.hipwidth());
        profile->setLowerLeg(a.body.lowerleg());
        profile->setNeck(a.body.neck());
        profile->setPalm(a.body.palm());
        profile->setShoulderWidth(a.body.shoulderwidth());
        profile->setUpperArm(a.body.upperarm());
        profile->setUpperLeg(a.body.upperleg());
        onSetBodyDimesion(title, profile);
        break;
    }
    case sdcard::TSaveFileDir: {
        const QString dir = QString::fromStdString(a.saveDir.strsavedir());
        TraceLog::write(
            QStringLiteral("harvester received TSaveFileDir bytes=%1 [%2]").arg(dir.toUtf8().size()).arg(dir));
        onSetSaveDir(dir);
        break;
    }
    }
}

void WizardPageManager::onSetBodyDimesion(QString title, BodyDimension* profile)
{
    // Takes over the profile. The first one with a title wins: a later one is deleted here, so the
    // caller must not use its pointer after this call.
    if (bodySize_->isContainsTitle(title)) {
        delete profile;
        return;
    }
    ++profiles_;
    bodySize_->onSetBodyDimensionList(title, profile);
}

void WizardPageManager::onSetSearchDir(QString dir)
{
    searchDir_ = dir;
    fileList_->onSetSearchDir(dir);
}

void WizardPageManager::onSetSaveDir(QString dir)
{
    // Kept here and passed on to the export page, whose folder is the one an import reads.
    saveDir_ = dir;
    export_->setSaveFolder(dir);
}

void WizardPageManager::onLanguigeChanged(std::string langPkg)
{
    // The old translator leaves the application before it is deleted, so no lookup can reach a
    // deleted object.
    if (translator_) {
        QCoreApplication::removeTranslator(translator_);
        delete translator_;
    }
    translator_ = new QTranslator(this);
    const QString path = QString::fromLocal8Bit(langPkg.c_str());
    if (!translator_->load(path, QString(), QString(), QString()))
        qDebug() << "WizardPageManager: the translation" << path << "did not load";
    QCoreApplication::installTranslator(translator_);
    TraceLog::write(QStringLiteral("harvester language %1").arg(path));
    // Sent after the installation, because the pages fetch their texts with tr() in this slot and
    // would otherwise get the old language again.
    emit sig_languageChanged();
    // The live selection of the list is preferred; selection_, stored on leaving the first page,
    // stands in when the list has none.
    QStringList selected = fileList_->getSelectedFileNameList();
    if (selected.isEmpty())
        selected = selection_;
    setWindowTitle(selected.isEmpty() ? tr("Import File") : tr("Import File") + selected.first());
    retranslateButtons();
    TraceLog::write(QStringLiteral("harvester title %1").arg(windowTitle()));
}

// ---------------------------------------------------------------- pages

bool WizardPageManager::validateCurrentPage()
{
    // QWizard calls this before it leaves a page forward; true lets it move on, false keeps the
    // page. Choices are stored here, before onCurrentIdChanged prepares the next page from them.
    switch (currentId()) {
    case FileListPage:
        if (fileList_->getSelectedFileNameList().isEmpty()) {
            box(this, QMessageBox::Warning, tr("Warning"), tr("Please Select Import File!"));
            return false;
        }
        selection_ = fileList_->getSelectedFileNameList();
        // working_ is the list an import uses up, while selection_ stays whole for titles,
        // progress and the next run.
        working_ = selection_;
        return true;
    case BodySizePage:
        bodyTitle_ = bodySize_->currentTitle();
        if (bodyTitle_.isEmpty()) {
            box(this, QMessageBox::Warning, tr("Warning"),
                tr("No body-size profile is chosen. Add one in Vexo Sorbel's Body Size Manager "
                   "(Window > Panels > Body Size Manager) and start the import again."));
            return false;
        }
        return true;
    case CandidatesPage:
        // Applied before the sensor map page reads the actor, so that page shows the sensors where
        // the user put them.
        candidates_->apply();
        return true;
    case SensorMapPage:
        // Coming through here again after an import makes the last button read Import once more.
        nextFile_ = false;
        retranslateButtons();
        workMode_ = sensorMap_->workMode();
        return true;
    case ExportPage:
        // The last button has two jobs: it starts an import, or after a successful one goes back
        // to the first page. Both end in false, so QWizard never accepts and closes the dialog
        // from here.
        if (nextFile_)
            restart();
        else
            emit export_->sig_StartImportFile();
        return false;
    default:
        return QWizard::validateCurrentPage();
    }
}

void WizardPageManager::setTitleFor(const QString& recording, bool parentheses)
{
    setWindowTitle(parentheses ? tr("Import File") + QLatin1Char('(') + recording + QLatin1Char(')')
                               : tr("Import File") + recording);
}

void WizardPageManager::onCurrentIdChanged(int id)
{
    TraceLog::write(QStringLiteral("harvester page %1").arg(id));
    switch (id) {
    case FileListPage:
        setWindowTitle(tr("Import File"));
        break;
    case BodySizePage: {
        // The actor, the title and the proposed file name all come from the first selected
        // recording; value(0) gives an empty string when nothing is selected.
        const QString first = selection_.value(0);
        setTitleFor(first, true);
        export_->setFileName(first);
        bodySize_->refreshTitles();
        // The old actors go before the new one is made. Every entry to this page does this, also
        // by Back, so sensor changes made on the candidate page start over.
        removeActors();
        if (converter_) {
            converter_->createActor(QStringLiteral("actor"));
            // The sensors bind to the current actor, so createActor has to come first; without a
            // reader the list of ids is empty.
            converter_->placeSensors(reader_ ? reader_->sensorIds(first) : QVector<char>());
        }
        break;
    }
    case CandidatesPage:
        candidates_->setActor(ActorsManager::instance().currentActor());
        break;
    case SensorMapPage:
        // Read from the actor at each entry, since the candidate page may just have changed it.
        sensorMap_->onRefrenshSensorMapCombox(ActorsManager::instance().currentActor());
        break;
    case ExportPage:
        export_->setBodySizeText(bodyTitle_);
        export_->setWorkModeText(sensorMap_->workModeText());
        // Eight units for each selected recording: one gives 8, two give 16. A successful
        // conversion sends seven reports, and onEndImport then sets the full value itself.
        progressTotal_ = 8 * selection_.size();
        export_->setProgressRange(progressTotal_);
        export_->setDoneText(QString());
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- imports

void WizardPageManager::onStartImportFile()
{
    // An empty path means the name was refused, for example "a/b" or "..", and is reported like a
    // name the page itself finds invalid.
    const QString target = rawTargetPath(export_->saveFolder(), export_->fileName());
    if (!export_->isFileNameValid() || target.isEmpty()) {
        box(this, QMessageBox::Information, tr("Information"), tr("The file name is invalid!"));
        return;
    }
    if (QFile::exists(target)) {
        // Enter keeps the recording that is there.
        PromptRequest r;
        r.kind = PromptKind::Message;
        r.parent = this;
        r.icon = QMessageBox::Information;
        r.title = tr("Information");
        r.text = tr("The file %1.raw already exists in %2. Overwrite it?")
                     .arg(export_->fileName(), QDir::toNativeSeparators(QFileInfo(target).absolutePath()));
        r.buttons = QMessageBox::Yes | QMessageBox::No;
        r.defaultButton = QMessageBox::No;
        if (Prompts::ask(r).button != QMessageBox::Yes)
            return;
    }
    // Set ahead of the result: on success the button already reads Next File, while a failure or a
    // stop sets it back so that the same button tries again.
    nextFile_ = true;
    retranslateButtons();
    onstartImport();
}

void WizardPageManager::onstartImport()
{
    if (selection_.isEmpty())
        return;
    // The window takes no input until onEndImport, so the choices behind this conversion cannot be
    // changed by the user meanwhile.
    setEnabled(false);
    importing_ = true;
    // The results of the previous run are cleared before the signal goes out, since onEndImport
    // judges the run by these flags.
    failed_ = false;
    skipped_ = 0;
    stopped_ = false;
    uncalibrated_ = false;
    working_ = selection_;
    export_->setDoneText(QString());
    export_->showProgress();
    converting_ = working_.first();
    // Only the pointer travels to the converter's thread, so the profile must stay alive while the
    // conversion uses it.
    BodyDimension* profile = bodySize_->profileOf(bodyTitle_);
    TraceLog::write(QStringLiteral("harvester import started %1 as %2 mode %3")
                        .arg(converting_, export_->fileName())
                        .arg(workMode_));
    emit sig_startImportFile(export_->saveFolder(), converting_, export_->fileName(), profile, workMode_);
    // Taken off the working list only; onEndImport fills that list again from selection_.
    working_.removeFirst();
}

void WizardPageManager::onImportFailed(QString reason)
{
    // The state is set before the box opens, because the box keeps events running and
    // sig_Importend may be handled while it is still shown.
    failed_ = true;
    nextFile_ = false;
    retranslateButtons();
    export_->hideProgress();
    export_->setProgressRange(8 * selection_.size());
    TraceLog::write(QStringLiteral("harvester import failed %1").arg(reason));
    box(this, QMessageBox::Critical, tr("Error"), reason);
}

void WizardPageManager::onPosesRefused(QString details, bool uncalibrated)
{
    // Line breaks become " | " so that the details stay on one line of the trace.
    TraceLog::write(QStringLiteral("harvester poses refused %1")
                        .arg(QString(details).replace(QLatin1Char('\n'), QLatin1String(" | "))));
    const QString question = uncalibrated
        ? tr("No calibration pose is left, so the take will be imported uncalibrated. Import it uncalibrated?")
        : tr("Import the take calibrated without the refused poses?");
    PromptRequest r;
    r.kind = PromptKind::Message;
    r.parent = this;
    r.icon = QMessageBox::Warning;
    r.title = tr("Calibration");
    r.text = details + QStringLiteral("\n\n") + question;
    r.buttons = QMessageBox::Yes | QMessageBox::No;
    // Return or Enter stops the import: nothing is written without a Yes.
    r.defaultButton = QMessageBox::No;
    // The box is a child of the wizard, which stays disabled while the conversion runs.
    setEnabled(true);
    const bool importWithout = Prompts::ask(r).button == QMessageBox::Yes;
    // Disabled again while the conversion goes on; if it has ended meanwhile, the window stays
    // usable.
    setEnabled(!importing_);
    // Remembered only for a Yes to an uncalibrated import, so the closing text can say so.
    uncalibrated_ = importWithout && uncalibrated;
    TraceLog::write(QStringLiteral("harvester poses refused answer %1")
                        .arg(importWithout ? QStringLiteral("import") : QStringLiteral("stop")));
    // The converter's thread is waiting for this call, so it has to be made for either answer.
    if (converter_)
        converter_->answerRefusedPoses(importWithout);
}

void WizardPageManager::onImportStopped()
{
    // A stop also counts as failed, which keeps onEndImport from filling the bar; stopped_ then
    // picks its own text.
    failed_ = true;
    stopped_ = true;
    nextFile_ = false;
    retranslateButtons();
    export_->hideProgress();
    export_->setProgressRange(8 * selection_.size());
    TraceLog::write(QStringLiteral("harvester import stopped"));
}

void WizardPageManager::onEndImport()
{
    // The one place that ends a run, whatever its result: sig_Importend follows success, failure
    // and stop alike, so the window is enabled again here.
    working_ = selection_;
    setEnabled(true);
    importing_ = false;
    if (!failed_ && progressTotal_ != 0)
        export_->onSetValue(progressTotal_);
    export_->hideProgress();
    export_->setProgressRange(8 * selection_.size());
    TraceLog::write(
        QStringLiteral("harvester import ended %1").arg(failed_ ? QStringLiteral("failed") : QStringLiteral("ok")));
    // A close asked for during the conversion is carried out now, and the closing text is left
    // out.
    if (closePending_) {
        closeNow();
        return;
    }
    const QString target = QDir::toNativeSeparators(rawTargetPath(export_->saveFolder(), export_->fileName()));
    // Tested before failed_, because a stop sets both flags. A plain failure gets no text here,
    // since its reason was already shown in a box.
    if (stopped_) {
        export_->setDoneText(tr("Stopped: %1 was not imported; nothing was written.").arg(converting_));
    } else if (!failed_) {
        QString done = uncalibrated_ ? tr("Done: %1 was imported uncalibrated as %2.").arg(converting_, target)
                                     : tr("Done: %1 was imported as %2.").arg(converting_, target);
        if (skipped_ > 0)
            done += QLatin1Char(' ') +
                tr("%1 bytes of the capture hold no whole frame (noise or damage) and were left out.")
                    .arg(QLocale().toString(skipped_));
        TraceLog::write(QStringLiteral("harvester capture bytes left out %1").arg(skipped_));
        export_->setDoneText(done);
    }
}

void WizardPageManager::onFindAvailData(QString fileName)
{
    TraceLog::write(QStringLiteral("harvester listed %1").arg(fileName));
    fileList_->onFindAvailData(fileName);
}

void WizardPageManager::onNoAvailRawFile()
{
    box(this, QMessageBox::Information, tr("Information"), tr("No complete recording was found in the chosen folder."));
    // The wizard closes only when its list is empty; rows that are already there keep it open.
    if (!hasRawFile())
        reject();
}

bool WizardPageManager::hasRawFile()
{
    return !fileList_->rows().isEmpty();
}

// ---------------------------------------------------------------- closing

void WizardPageManager::reject()
{
    // A conversion runs to its end first; the window stays disabled meanwhile.
    if (importing_) {
        closePending_ = true;
        return;
    }
    QWizard::reject();
}

void WizardPageManager::onParentClosed()
{
    TraceLog::write(QStringLiteral("harvester parent closed"));
    // A question still open takes its safe answer (a conversion asking about refused poses
    // stops).
    Prompts::closeWithin(this);
    // If a conversion still runs, this only notes the wish to close, and onEndImport closes the
    // window afterwards.
    reject();
}

void WizardPageManager::closeNow()
{
    closePending_ = false;
    // The base method is called directly, since the conversion is over and the check in reject()
    // has nothing left to hold back.
    QWizard::reject();
}

void WizardPageManager::onFinished(int)
{
    // The clean-up runs once, even if finished is sent again; the flag is set before the work for
    // that reason.
    if (closed_)
        return;
    closed_ = true;
    // The actors can go here because reject() lets a running conversion, which works on the actor,
    // come to its end first.
    removeActors();
    selection_.clear();
    working_.clear();
    fileList_->onCleanupListWidget();
    if (reader_)
        reader_->onFreeData();
    close();
}
