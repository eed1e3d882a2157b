/*
 * Takes the user's choice of type, folder, frames and actors, checks it, and hands the run to
 * ConfigWidgetMgr, whose signals report progress and results. tryOpen() fills the form from the
 * loaded recording, SlotOnExport() checks it and starts the run, and SlotOnStartExport() disables
 * the main window and shows a progress window. The run is wound up by SlotOnEndExport(),
 * endCancelledRun() or ReleaseExport(), and each of them sweeps the noted scratch files and gives
 * the main window back. The flags exporting_, cancelling_ and releasing_ tell these ways apart, so
 * that an end signal arriving late does nothing more.
 */
#include "app/export/fileexportdlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QTimer>
#include <QVariant>
#include <utility>

#include "app/export/actoritemdelegate.h"
#include "app/export/bipedbvhexporter.h"
#include "app/export/bvhconfigwidget.h"
#include "app/export/calcconfigwidget.h"
#include "app/export/centerofmassconfigwidget.h"
#include "app/export/centerofmassexporter.h"
#include "app/export/configwidgetmgr.h"
#include "app/export/custombvhconfigwidget.h"
#include "app/export/custombvhexporter.h"
#include "app/export/exportreasons.h"
#include "app/export/exportscratch.h"
#include "app/export/exporttypes.h"
#include "app/export/fbxfileexporter.h"
#include "app/shell/feedback/prompts.h"
#include "common/folders/ytfoldermanager.h"
#include "ui_ytexportdlg.h"
#include "zucore/solver/actor.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/baseexporter.h"
#include "zucore/solver/playcontroller.h"
#include "zusdk/zuuimanager.h"

using zucore::solver::Actor;
using zucore::solver::ActorsManager;
using zucore::solver::PlayController;

namespace {

// Names of files: one or more characters, none of \ / : * ? " > | nor a control character
// ("<" passes).
const QRegularExpression& generalPattern()
{
    // \A and \z: "$" would match before a last newline; no control characters either
    static const QRegularExpression p(QStringLiteral("\\A[^\\\\/:*?\">|\\x00-\\x1f\\x7f]+\\z"));
    return p;
}

// The extra check of the FBX types: the same set without "|".
const QRegularExpression& fbxPattern()
{
    static const QRegularExpression p(QStringLiteral("\\A[^\\\\/:*?\">\\x00-\\x1f\\x7f]+\\z"));
    return p;
}

// The columns of ActorsTable; setHeaders() gives its labels in this order, and the constructor's
// column count has to match.
enum Column { CheckColumn = 0, CharacterColumn = 1, FileNameColumn = 2 };

}  // namespace

// Connects the form to the manager shared through instance() before the exporters are registered;
// the destructor releases that manager again.
FileExportDlg::FileExportDlg(ZUApplication* app, QWidget* parent)
    : QDialog(parent)
    , app_(app)
    , ui_(new Ui::YTExportDlg)
{
    ui_->setupUi(this);
    manager_ = ConfigWidgetMgr::instance();
    if (app_)
        app_->addDelegate(this);

    // The upper bound is the largest int; whether a frame lies within the recording is checked
    // only in SlotOnExport().
    auto* frames = new QIntValidator(0, 2147483647, this);
    ui_->FrameFrom->setValidator(frames);
    ui_->FrameTo->setValidator(frames);
    ui_->FileName->setValidator(new QRegularExpressionValidator(generalPattern(), this));
    ui_->ActorsTable->setColumnCount(3);
    ui_->ActorsTable->setItemDelegate(new ActorItemDelegate(this));
    ui_->ActorsTable->horizontalHeader()->setStretchLastSection(true);
    ui_->ActorsTable->verticalHeader()->setVisible(false);
    setHeaders();

    connect(ui_->Export, &QPushButton::clicked, this, &FileExportDlg::SlotOnExport);
    connect(ui_->Cancel, &QPushButton::clicked, this, &FileExportDlg::SlotOnCancel);
    connect(ui_->ExploreFileDir, &QPushButton::clicked, this, &FileExportDlg::SlotOnExploreFileDir);
    connect(ui_->FileName, &QLineEdit::textEdited, this, &FileExportDlg::SlotOnRefreshFileName);
    // The index is dropped and the key read from the item's data, because the text shown is
    // translated and would not match a registered type.
    connect(ui_->fileType, qOverload<int>(&QComboBox::currentIndexChanged), this,
        [this](int) { SlotOnRefreshConfig(currentType()); });
    connect(manager_, &ConfigWidgetMgr::SigToNoitifyProcess, this, &FileExportDlg::SlotOnExporting);
    connect(manager_, &ConfigWidgetMgr::SigToNoitifyResults, this, &FileExportDlg::onResults);
    connect(this, &FileExportDlg::SigToStartExport, this, &FileExportDlg::SlotOnStartExport);
    connect(this, &FileExportDlg::SigToEndExport, this, &FileExportDlg::SlotOnEndExport);
    connect(ui_->FrameFrom, &QLineEdit::textChanged, this, &FileExportDlg::onFrameText);
    connect(ui_->FrameTo, &QLineEdit::textChanged, this, &FileExportDlg::onFrameText);

    // Exporters come first, since fillTypes() lists the types the manager holds.
    registerExporters();
    fillTypes();
}

FileExportDlg::~FileExportDlg()
{
    // A run still in hand is ended while the manager, its exporter and the windows exist, as
    // ReleaseExport() uses all of them.
    if (exporting_)
        ReleaseExport();
    // The progress window has no parent, so it would outlive the dialog if it were not closed
    // here.
    closeProgressWindow();
    if (app_)
        app_->removeDelegate(this);
    // The page inside the scroll area belongs to the manager.
    ui_->ExportConfig->takeWidget();
    ConfigWidgetMgr::releaseInstance();
    manager_ = nullptr;
}

// Ties each type's key to its option page and its exporter. The key is what the combo box keeps as
// data and what startExport(), pageFor() and refusalFor() are asked with.
void FileExportDlg::registerExporters()
{
    // One page serves the Biovision, biped and FBX types, so options set for one of them show for
    // the others too.
    auto* bvhPage = new BvhConfigWidget;
    manager_->addExporter(exporttypes::kBiovisionBvh, bvhPage, new zucore::solver::BvhExporter);
    manager_->addExporter(exporttypes::kBipedBvh, bvhPage, new BipedBvhExporter);
    manager_->addExporter(exporttypes::kProcessedBvh, new CustomBvhConfigWidget, new CustomBvhExporter);
    manager_->addExporter(exporttypes::kCalculation, new CalcConfigWidget, new zucore::solver::CalcExporter);
    manager_->addExporter(exporttypes::kCenterOfMass, new CenterOfMassConfigWidget, new CenterOfMassExporter);
    manager_->addExporter(exporttypes::kFbxBinary, bvhPage, new FbxFileExporter(exporttypes::kFbxBinary));
    manager_->addExporter(exporttypes::kFbxAscii, bvhPage, new FbxFileExporter(exporttypes::kFbxAscii));
    // FBX forms this program has no writer for: listed, and refused with the forms it has.
    static const char* const kRefusal = QT_TRANSLATE_NOOP("FileExportDlg",
        "%1 cannot be written by this program. Choose \"FBX binary (*.fbx)\" or \"FBX ascii (*.fbx)\" (FBX 7.5).");
    // These have no exporter, only a refusal. The text is stored untranslated and is translated
    // when SlotOnExport() shows it, so it follows a change of language.
    for (const char* type :
        {exporttypes::kFbx6Ascii, exporttypes::kFbx6Binary, exporttypes::kFbx6Encrypted, exporttypes::kFbxEncrypted})
        manager_->addExporter(type, bvhPage, nullptr, QString::fromLatin1(kRefusal));
}

void FileExportDlg::fillTypes()
{
    // clear() and the first addItem() change the current index; unblocked, they would swap the
    // option page while the list is being rebuilt.
    const QSignalBlocker block(ui_->fileType);
    ui_->fileType->clear();
    for (const QString& type : manager_->types())
        ui_->fileType->addItem(typeText(type), type);
}

// The key is itself the source text of the translation, so a type without a translation is shown
// by its key.
QString FileExportDlg::typeText(const QString& type)
{
    return QCoreApplication::translate("FileExportDlg", type.toUtf8().constData());
}

QString FileExportDlg::currentType() const
{
    return ui_->fileType->currentData().toString();
}

void FileExportDlg::setHeaders()
{
    ui_->ActorsTable->setHorizontalHeaderLabels({QString(), tr("Character"), tr("File Name")});
}

void FileExportDlg::showPage(const QString& type)
{
    // The old page is taken out first because setWidget() deletes the widget the scroll area
    // holds, and the pages belong to the manager. When the type has no page, the area stays empty.
    ui_->ExportConfig->takeWidget();
    BaseConfigWidget* page = manager_->pageFor(type);
    if (!page)
        return;
    ui_->ExportConfig->setWidget(page);
    // A widget put into a scroll area that is already visible stays hidden until it is shown
    // explicitly.
    page->show();
    // Tells OnLanguageChanged() that there is a page to retranslate.
    pageShown_ = true;
}

void FileExportDlg::warn(const QString& text)
{
    PromptRequest request;
    request.kind = PromptKind::Message;
    request.parent = this;
    request.title = tr("Export Files");
    request.text = text;
    request.icon = QMessageBox::Warning;
    request.buttons = QMessageBox::Ok;
    Prompts::ask(request);
}

// Opens the form for a loaded recording only: there must be at least one actor, and a single null
// actor or one of another kind is enough to refuse. Each opening fills the fields afresh, with all
// actors checked.
void FileExportDlg::tryOpen()
{
    ActorsManager& actors = ActorsManager::instance();
    PlayController& player = PlayController::instance();
    bool fileActors = actors.actorCount() > 0 && player.state() != PlayController::NoFile;
    for (int i = 0; fileActors && i < actors.actorCount(); ++i) {
        const Actor* a = actors.actorAt(i);
        if (!a || a->kind() != Actor::FileKind)
            fileActors = false;
    }
    if (!fileActors) {
        if (app_ && app_->uiManager())
            app_->uiManager()->messageBox(tr("Please select a RAW file for data export."), 2, nullptr);
        return;
    }
    // Setting the flags hides a window that is already visible, so this comes before the show() at
    // the end.
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    const std::pair<int, int> range = player.playRange();
    ui_->FrameFrom->setText(QString::number(range.first));
    ui_->FrameTo->setText(QString::number(range.second));

    // The player's path is in the file system's encoding, hence decodeName(); SlotOnExport()
    // encodes the targets the same way.
    const QFileInfo recording(QFile::decodeName(QByteArray::fromStdString(player.filePath())));
    // Beside the recording, except for the samples installed with the program: those exports
    // go to the user's "Motion Files".
    QString folder = recording.absolutePath();
    if (YTFolderManager::isShippedData(folder)) {
        const QString documents = YTFolderManager::documentsFolder();
        // Without a documents folder the field stays empty, and SlotOnExport() refuses the folder
        // until the user picks one.
        folder = documents.isEmpty() ? QString()
                                     : YTFolderManager::makeFolderPath(documents, {QStringLiteral("Motion Files")});
    }
    ui_->FileDir->setText(folder);
    // The match is case-sensitive: "walk.raw" gives "walk", while "WALK.RAW" stays as it is.
    ui_->FileName->setText(recording.fileName().remove(QStringLiteral(".raw"), Qt::CaseSensitive));

    // The map is keyed by the Character items, which clearContents() deletes, so both are emptied
    // together.
    actors_.clear();
    QTableWidget* table = ui_->ActorsTable;
    table->clearContents();
    table->setRowCount(actors.actorCount());
    table->setColumnWidth(CheckColumn, 20);
    for (int row = 0; row < actors.actorCount(); ++row) {
        Actor* a = actors.actorAt(row);
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        check->setCheckState(Qt::Checked);
        const QString name = QString::fromStdString(a->name());
        auto* character = new QTableWidgetItem(name);
        character->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* file = new QTableWidgetItem(ui_->FileName->text() + name);
        file->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        table->setItem(row, CheckColumn, check);
        table->setItem(row, CharacterColumn, character);
        table->setItem(row, FileNameColumn, file);
        // SlotOnExport() finds the actor through this item, so two actors of the same name are
        // still told apart.
        actors_[character] = a;
    }

    // The list is built again so that the type names are in the current language.
    fillTypes();
    {
        const QSignalBlocker block(ui_->fileType);
        // Index 0 is normally current already after the refill, and selecting it again would
        // signal nothing; the page is therefore put in by the direct call below.
        ui_->fileType->setCurrentIndex(0);
    }
    showPage(QString::fromLatin1(exporttypes::kBiovisionBvh));
    show();
    raise();
    activateWindow();
}

// Runs on typing only, as textEdited is not sent for setText(). It rewrites the name in every row,
// including names edited by hand in the table: "walk" and the character "Anna" give "walk_Anna".
void FileExportDlg::SlotOnRefreshFileName(const QString& text)
{
    QTableWidget* table = ui_->ActorsTable;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* character = table->item(row, CharacterColumn);
        QTableWidgetItem* file = table->item(row, FileNameColumn);
        if (character && file)
            file->setText(text + QLatin1Char('_') + character->text());
    }
}

void FileExportDlg::SlotOnRefreshConfig(const QString& type)
{
    showPage(type);
}

void FileExportDlg::SlotOnExploreFileDir()
{
    // An empty answer keeps the folder that was there.
    const QString chosen = Prompts::existingDirectory(this, tr("Get Directory"), ui_->FileDir->text());
    if (!chosen.isEmpty())
        ui_->FileDir->setText(chosen);
}

// Only hides the form; a run is cancelled by the button of the progress window.
void FileExportDlg::SlotOnCancel()
{
    hide();
}

// Keeps a frame field from being empty or starting with a spare zero: clearing it gives "0", and
// typing 5 after that gives "05", which becomes "5". setText() brings the slot in once more, but
// the one-character result matches neither case, so it ends there.
void FileExportDlg::onFrameText(const QString& text)
{
    auto* field = qobject_cast<QLineEdit*>(sender());
    if (!field)
        return;
    if (text.isEmpty())
        field->setText(QStringLiteral("0"));
    else if (text.size() == 2 && text.startsWith(QLatin1Char('0')))
        field->setText(text.mid(1));
}

// Checks the form step by step and starts the run only when all of it holds. A failed check tells
// the user and returns with the form still open, and for a bad name the cell is opened for
// editing.
void FileExportDlg::SlotOnExport()
{
    const QString type = currentType();
    const QString refusal = manager_->refusalFor(type);
    if (!refusal.isEmpty()) {
        QString shown = QCoreApplication::translate("FileExportDlg", refusal.toUtf8().constData());
        // arg() is called only when the marker is there, as a translation may lack it and Qt warns
        // about an argument with no place to go.
        if (shown.contains(QLatin1String("%1")))
            shown = shown.arg(typeText(type));
        warn(shown);
        return;
    }

    // 1. The folder takes files: a unique test file, removed at once.
    const QString dir = ui_->FileDir->text();
    bool writable = !dir.isEmpty() && QFileInfo(dir).isDir();
    if (writable) {
        QTemporaryFile probe(QDir(dir).filePath(QStringLiteral("QVexoTestFileXXXXXX")));
        writable = probe.open();
    }
    if (!writable) {
        if (app_ && app_->uiManager())
            app_->uiManager()->messageBox(tr("The directory is invalid!"), 2, nullptr);
        return;
    }

    // 2. The checked rows.
    const QString suffix = exporttypes::suffixOf(type);
    const bool fbx = type.endsWith(QLatin1String("(*.fbx)"));
    const bool biped = type == QLatin1String(exporttypes::kBipedBvh);
    QTableWidget* table = ui_->ActorsTable;
    zucore::solver::BaseExporter::Targets targets;
    QStringList namesAbove;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* check = table->item(row, CheckColumn);
        QTableWidgetItem* cell = table->item(row, FileNameColumn);
        if (!check || !cell || check->checkState() != Qt::Checked)
            continue;
        const QString n = cell->text();
        QString f = n + suffix;
        // The 4 is the length of ".bvh": "walk_Anna.bvh" has 13 characters, so the insertion at 9
        // gives "walk_Anna_biped.bvh".
        if (biped)
            f.insert(f.size() - 4, QStringLiteral("_biped"));
        // A file already there stops the export and is not replaced. endCancelledRun() counts on
        // this when it deletes the delivered files.
        if (QFileInfo::exists(QDir(dir).filePath(f))) {
            warn(tr("%1 already exists.").arg(f));
            return;
        }
        // Comes before the general check so that FBX types get their own message: "a?b" is refused
        // here, while "a|b" passes and is refused by the next check.
        if (fbx && !fbxPattern().match(f).hasMatch()) {
            warn(tr("The file name contains invalid characters or Chinese!"));
            table->editItem(cell);
            return;
        }
        if (!generalPattern().match(n).hasMatch()) {
            warn(tr("The file name contains invalid characters!"));
            table->editItem(cell);
            return;
        }
        // Catches names made of spaces alone; a name with no characters has already failed the
        // pattern above.
        if (n.trimmed().isEmpty()) {
            warn(tr("The actor's file name is not allowed to be empty"));
            table->editItem(cell);
            return;
        }
        // The names are compared without suffix, which is enough because folder, suffix and
        // "_biped" are the same for all rows of one export.
        if (namesAbove.contains(n)) {
            warn(tr("The actor's file name is repeated!"));
            table->editItem(cell);
            return;
        }
        namesAbove.append(n);
        const auto actor = actors_.find(table->item(row, CharacterColumn));
        if (actor == actors_.end())
            continue;
        // The targets are absolute paths in the file system's encoding, one for each actor.
        targets[actor->second] = QFile::encodeName(QDir(dir).absoluteFilePath(f)).toStdString();
    }

    // 3.
    if (targets.empty()) {
        warn(tr("No character selected."));
        return;
    }

    // 4. The range, within the recording.
    int first = ui_->FrameFrom->text().toInt();
    int last = ui_->FrameTo->text().toInt();
    // A range entered backwards is turned round: 200 to 100 exports 100 to 200.
    if (last < first)
        std::swap(first, last);
    const int total = PlayController::instance().totalFrames();
    // Frames count from 0, so a recording of 300 frames takes 0 to 299. With no frames at all,
    // total - 1 is -1 and each range is refused.
    if (first < 0 || last > total - 1) {
        warn(tr("Frames you want to export are out of range, the max range is from %1 to %2.").arg(0).arg(total - 1));
        return;
    }

    // 5.
    if (!manager_->startExport(targets, type, first, last)) {
        warn(tr("The export could not be started."));
        return;
    }
    // Only the form goes away; this object lives on to follow the run through the manager's
    // signals.
    close();
    emit SigToStartExport();
}

// Puts the program into its exporting state, which giveMainWindowBack() and closeProgressWindow()
// undo at the end. Without an application or UI manager the run goes on with the progress window
// alone.
void FileExportDlg::SlotOnStartExport()
{
    exporting_ = true;
    // Failures of the run before must not be reported again at the end of this one.
    outcomes_.clear();
    ZUUIManager* ui = app_ ? app_->uiManager() : nullptr;
    mainWindow_ = ui ? ui->mainWindow() : nullptr;
    if (mainWindow_) {
        // Disabling the window stops input but not a close event, which eventFilter() holds back
        // while the run lasts.
        mainWindow_->installEventFilter(this);
        mainWindow_->setEnabled(false);
    }
    if (ui) {
        ui->showStatusMessage(tr("Exporting..."), 0, true, true);
        progress_ = ui->createProgressBar();
    }
    showProgressWindow();
}

void FileExportDlg::showProgressWindow()
{
    // Drops a window left from before, since the members can point to one window only.
    closeProgressWindow();
    // A window of its own (the main window is disabled while the run lasts): it paints and
    // takes Cancel all along.
    auto* w = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    w->setObjectName(QStringLiteral("exportProgressWindow"));
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(tr("Export Files"));
    auto* column = new QVBoxLayout(w);
    auto* label = new QLabel(tr("Exporting..."), w);
    label->setObjectName(QStringLiteral("exportProgressLabel"));
    progressWindowLabel_ = label;
    progressWindowBar_ = new QProgressBar(w);
    progressWindowBar_->setObjectName(QStringLiteral("exportProgressBar"));
    progressWindowBar_->setRange(0, 100);
    progressWindowBar_->setValue(0);
    auto* cancel = new QPushButton(tr("Cancel"), w);
    cancel->setObjectName(QStringLiteral("exportCancelButton"));
    // Otherwise pressing Enter in this window could press Cancel and end the run.
    cancel->setAutoDefault(false);
    progressWindowCancel_ = cancel;
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel);
    column->addWidget(label);
    column->addWidget(progressWindowBar_);
    column->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &FileExportDlg::CancelExportByUser);
    w->resize(360, w->sizeHint().height());
    if (mainWindow_) {
        const QRect g = mainWindow_->geometry();
        // Centred over the main window: its centre less half of this window's size.
        w->move(g.center() - QPoint(w->width() / 2, w->height() / 2));
    }
    progressWindow_ = w;
    w->show();
}

// The window deletes itself and its children on closing, so the pointers to them are cleared here.
// Calling this with no window open does no harm, and the ways a run ends rely on that.
void FileExportDlg::closeProgressWindow()
{
    if (progressWindow_)
        progressWindow_->close();
    progressWindow_ = nullptr;
    progressWindowBar_ = nullptr;
    progressWindowLabel_ = nullptr;
    progressWindowCancel_ = nullptr;
}

// Does nothing without a run or when a cancel is already under way. When cancelExport() returns
// true, the run is wound up at once; when it returns false, cancelling_ stays set and
// SlotOnEndExport() winds it up later.
void FileExportDlg::CancelExportByUser()
{
    if (!exporting_ || !manager_ || cancelling_)
        return;
    cancelling_ = true;
    if (!manager_->cancelExport()) {
        // The files are being finished after the replay: the one in hand is completed first,
        // then the run ends and its files go. Told only then.
        if (progressWindowLabel_)
            progressWindowLabel_->setText(tr("Cancelling..."));
        if (progressWindowCancel_)
            progressWindowCancel_->setEnabled(false);
        return;
    }
    endCancelledRun();
}

// Winds up a run the user cancelled, called straight from CancelExportByUser() or, when files were
// still being finished, from SlotOnEndExport().
void FileExportDlg::endCancelledRun()
{
    cancelling_ = false;
    // Every file the cut-short run put at its targets goes (files that were there before are
    // never replaced, so none of them is touched).
    QStringList left;
    if (zucore::solver::BaseExporter* e = manager_ ? manager_->currentExporter() : nullptr) {
        for (const auto& r : e->results()) {
            const QString path = QFile::decodeName(QByteArray::fromStdString(r.destination));
            // A delivered file that has since gone is no failure; only one that is there and
            // cannot be removed is listed for the user.
            if (r.delivered && !path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
                left << QDir::toNativeSeparators(path);
        }
    }
    exportscratch::sweep();
    ZUUIManager* ui = app_ ? app_->uiManager() : nullptr;
    if (progress_ && ui)
        ui->releaseProgressBar();
    progress_ = nullptr;
    closeProgressWindow();
    // Comes before the prompt so that the main window, its parent, is enabled again. With
    // exporting_ now false, an end signal still on its way is ignored.
    giveMainWindowBack();
    if (left.isEmpty()) {
        if (ui)
            ui->showStatusMessage(tr("Export cancelled; the files of this export were removed."), 1, false, false);
        return;
    }
    if (ui)
        ui->showStatusMessage(tr("Export cancelled."), 2, false, false);
    PromptRequest request;
    request.kind = PromptKind::Message;
    request.parent = ui ? ui->mainWindow() : nullptr;
    request.title = tr("Export Files");
    request.text = tr("Export cancelled. These files of the export could not be removed:") + QLatin1Char('\n') +
        left.join(QLatin1Char('\n'));
    request.icon = QMessageBox::Warning;
    request.buttons = QMessageBox::Ok;
    Prompts::ask(request);
}

// Shows the progress in the status bar and in the progress window, and turns a fraction of 1 into
// the end of the run. The percentage is cut, not rounded, so 0.999 shows 99.
void FileExportDlg::SlotOnExporting(double fraction)
{
    // A run's end is told once its exporter is done. The end of a run cancelled in that moment
    // may still be queued when the next run begins: it is not the end of that run.
    if (fraction >= 1.0 && manager_) {
        const zucore::solver::BaseExporter* e = manager_->currentExporter();
        if (e && (e->isRunning() || e->isFinishing()))
            return;
    }
    if (progress_)
        progress_->setValue(static_cast<int>(fraction * 100));
    if (progressWindowBar_)
        progressWindowBar_->setValue(static_cast<int>(qBound(0.0, fraction, 1.0) * 100));
    if (fraction >= 1.0)
        emit SigToEndExport();
}

// Has to come before the end of the run is told: SlotOnEndExport() reads the failures from here
// and takes an empty list for success.
void FileExportDlg::onResults(const ExportOutcomes& outcomes)
{
    outcomes_ = outcomes;
}

// Safe to call when there was no main window. Clearing exporting_ is what makes
// CancelExportByUser() and SlotOnEndExport() pass over a run already ended.
void FileExportDlg::giveMainWindowBack()
{
    if (mainWindow_) {
        mainWindow_->removeEventFilter(this);
        mainWindow_->setEnabled(true);
    }
    mainWindow_ = nullptr;
    exporting_ = false;
}

void FileExportDlg::SlotOnEndExport()
{
    qDebug() << "SlotOnEndExport";
    if (releasing_)
        return;  // the module is being shut down: ReleaseExport ends the run
    // Asked before exporting_, because a cancelled run that was still finishing has both flags set
    // and needs its delivered files removed.
    if (cancelling_) {
        endCancelledRun();
        return;
    }
    if (!exporting_)
        return;  // a run cancelled already: its end says nothing more
    exportscratch::sweep();
    closeProgressWindow();
    giveMainWindowBack();
    ZUUIManager* ui = app_ ? app_->uiManager() : nullptr;
    QStringList failures;
    for (const ExportOutcome& o : outcomes_)
        if (o.failed())
            failures.append(
                QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(o.file), exportreasons::translated(o.reason)));
    // One failed file is enough for the failure message, even when the others were written; the
    // prompt below names each failed file with its reason.
    if (ui) {
        if (failures.isEmpty())
            ui->showStatusMessage(tr("Done."), 0, true, true);
        else
            ui->showStatusMessage(tr("Export failed."), 2, true, true);
    }
    if (progress_ && ui)
        ui->releaseProgressBar();
    progress_ = nullptr;
    if (!failures.isEmpty()) {
        PromptRequest request;
        request.kind = PromptKind::Message;
        request.parent = ui ? ui->mainWindow() : nullptr;
        request.title = tr("Export Files");
        request.text = tr("These files could not be written:") + QLatin1Char('\n') + failures.join(QLatin1Char('\n'));
        request.icon = QMessageBox::Critical;
        request.buttons = QMessageBox::Ok;
        Prompts::ask(request);
    }
}

// Ends the run without a message and returns only when the exporter has stopped. The destructor
// and eventFilter() use it when the program or the window is going away. Unlike endCancelledRun(),
// it leaves files already delivered where they are.
void FileExportDlg::ReleaseExport()
{
    ZUUIManager* ui = app_ ? app_->uiManager() : nullptr;
    if (progress_ && ui)
        ui->releaseProgressBar();
    progress_ = nullptr;
    // The sweep below has to follow this wait, because a file still being finished may be using
    // its scratch files.
    if (manager_ && !manager_->cancelExport())
        waitForTheFinish();
    cancelling_ = false;
    exportscratch::sweep();
    closeProgressWindow();
    giveMainWindowBack();
}

void FileExportDlg::waitForTheFinish()
{
    // The files are being finished: the one in hand stops at its next step and is not put in
    // place, the rest are not started. The windows are painted meanwhile; the end of the run
    // is this function's to deal with.
    zucore::solver::BaseExporter* e = manager_->currentExporter();
    if (!e || !e->isFinishing())
        return;
    if (progressWindowLabel_)
        progressWindowLabel_->setText(tr("Cancelling..."));
    if (progressWindowCancel_)
        progressWindowCancel_->setEnabled(false);
    // While this is set, SlotOnEndExport() returns at once, so an end signal handled in the loop
    // below does not wind the run up a second time.
    releasing_ = true;
    QEventLoop loop;
    const auto check = [&loop, e] {
        if (!e->isFinishing())
            loop.quit();
    };
    // The loop is the receiver, so the connection goes when the loop does at the end of this
    // function.
    connect(manager_, &ConfigWidgetMgr::SigToNoitifyProcess, &loop, check);
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, check);
    // The timer asks every 50 ms as well, so the wait also ends when the finish comes without a
    // progress signal.
    poll.start(50);
    // Asked again just before waiting, since a quit() sent to a loop that has not started has no
    // effect. User input is held back meanwhile, while painting and timers go on.
    if (e->isFinishing())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    releasing_ = false;
}

void FileExportDlg::OnLanguageChanged()
{
    emit sig_onTranslate();
    if (pageShown_ && manager_ && manager_->currentPage())
        manager_->currentPage()->retranslate();
    setHeaders();
    ui_->retranslateUi(this);
    // Only the text changes; the key in the item's data stays, so the chosen type and its page are
    // kept.
    for (int i = 0; i < ui_->fileType->count(); ++i)
        ui_->fileType->setItemText(i, typeText(ui_->fileType->itemData(i).toString()));
}

// Watches the main window while a run lasts, and acts only on its close event.
bool FileExportDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mainWindow_ && event->type() == QEvent::Close) {
        if (Prompts::ending()) {
            // Told to end by a signal: the run is cancelled as the module's shut-down does (the
            // windows painting meanwhile), and the window closes.
            ReleaseExport();
            // ReleaseExport() has already removed this filter and cleared mainWindow_; false lets
            // the close event go on to the window.
            return false;
        }
        // Returning true alone would keep the event from the window but leave it accepted, and the
        // window would still close; ignore() refuses the closing.
        event->ignore();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Closing the form never stops a run: SlotOnExport() closes it just after the run has started.
void FileExportDlg::closeEvent(QCloseEvent* event)
{
    event->accept();
}
