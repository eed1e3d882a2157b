/*
 * Runs the dialog that settles where a new recording goes and what it is called. On opening it
 * loads the stored history, takes the current work folder and derives a free name from the two;
 * choosing another folder derives the name again. Confirming checks the typed text step by step,
 * and only when all checks pass are folder and name kept, the history written back and the dialog
 * closed. Both history and name suggestion depend on folder_, so it must be set before either is
 * used.
 */
#include "app/workspace/ytrecordsettingdialog.h"

#include "ui_ytrecordsettingdialog.h"

#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/recentlist.h"
#include "app/shell/feedback/ytguimanager.h"
#include "common/folders/ytfoldermanager.h"
#include "app/shell/shellcontext.h"
#include "common/recordname/recordname.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSettings>
#include <QShortcut>

namespace recordsettings {

const char kHistoryKey[] = "UserTrack/FileNameRecordset";
const char kWorkDirectoriesKey[] = "UserTrack/RecentWorkDirectory";

// The recent work directory as the recent-list service keeps it (written at every change);
// never the samples the program ships, which opening a sample makes the work directory:
// takes then go to the user's "Motion Files".
QString currentWorkFolder()
{
    const QString own = QDir(YTFolderManager::documentsFolder() + QStringLiteral("/Motion Files")).path();
    if (QSettings* s = shellContext().settings) {
        const QStringList dirs = RecentList::parse(s->value(QLatin1String(kWorkDirectoriesKey)).toString());
        if (!dirs.isEmpty()) {
            // Canonical paths resolve links and relative parts, so the samples folder is
            // recognised however it was spelled. The cleaned but unresolved path is what gets
            // returned.
            const QString samples =
                QDir(YTFolderManager::commonAppDataFolder() + QStringLiteral("/motionfiles")).canonicalPath();
            const QString recent = QDir(dirs.first()).path();
            // canonicalPath is empty for a folder that does not exist. Without the isEmpty test, a
            // missing samples folder and a missing recent folder would compare equal and the
            // recent one would be refused.
            if (samples.isEmpty() || QDir(recent).canonicalPath() != samples)
                return recent;
        }
    }
    return own;
}

void warn(QWidget* parent, const QString& text)
{
    // Without a GUI manager the message is dropped; callers refuse the input either way.
    if (YTGuiManager* gui = shellContext().guiManager)
        gui->messageBox(text, 2, QString(), parent);
}

// Splits a history entry at its last slash: "D:/Takes/Walk" returns "D:/Takes" and puts "Walk" in
// namePart. An entry without a slash returns an empty string and leaves namePart untouched.
// "/Walk" also returns an empty string, so callers test for the slash themselves.
QString folderPart(const QString& entry, QString* namePart)
{
    const int slash = entry.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (namePart)
        *namePart = entry.mid(slash + 1);
    return entry.left(slash);
}

}  // namespace recordsettings

YTRecordSettingDialog::YTRecordSettingDialog(QWidget* parent)
    : QDialog(parent), ui_(new Ui::YTRecordSettingDialog)
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    initFields();
    connect(ui_->pushButton_OK, &QPushButton::clicked, this, &YTRecordSettingDialog::accept);
    connect(ui_->pushButton_Cancel, &QPushButton::clicked, this, &YTRecordSettingDialog::reject);
    // Focus starts on OK because a focused line edit takes printable keys such as B as typing
    // before a shortcut can fire.
    ui_->pushButton_OK->setFocus();

    enterKey_ = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    bKey_ = new QShortcut(QKeySequence(Qt::Key_B), this);
    tabKey_ = new QShortcut(QKeySequence(Qt::Key_Tab), this);
    ctrlShiftBKey_ = new QShortcut(QKeySequence(QStringLiteral("ctrl+shift+B")), this);
    for (QShortcut* key : {enterKey_, bKey_, tabKey_, ctrlShiftBKey_})
        connect(key, &QShortcut::activated, this, &YTRecordSettingDialog::OnDialgAccepted);
}

YTRecordSettingDialog::~YTRecordSettingDialog()
{
    // The generated ui object is not a QObject, so Qt's parent ownership does not free it; the
    // shortcuts are children of the dialog and go with it.
    delete ui_;
}

bool YTRecordSettingDialog::isValidFileName(const QString& name)
{
    return recordname::isValid(name, QStringLiteral(".raw"));
}

// The order matters: suggestName searches history_ for folder_, and makeUniqueName looks for files
// in folder_.
void YTRecordSettingDialog::initFields()
{
    loadHistory();
    folder_ = recordsettings::currentWorkFolder();
    name_ = suggestName();
    ui_->lineEdit_Folder->setText(folder_);
    ui_->lineEdit_Name->setText(name_);
}

// Reads entries stored back to back in angle brackets: "<D:/a/Walk><D:/b/Run>" gives "D:/a/Walk"
// and "D:/b/Run". Parsing stops at the first missing bracket and keeps what was read so far.
void YTRecordSettingDialog::loadHistory()
{
    history_.clear();
    QSettings* s = shellContext().settings;
    QString stored = s ? s->value(QLatin1String(recordsettings::kHistoryKey), QString()).toString() : QString();
    while (!stored.isEmpty()) {
        const int open = stored.indexOf(QLatin1Char('<'));
        if (open < 0)
            break;
        const int close = stored.indexOf(QLatin1Char('>'));
        if (close < 0)
            break;
        // Skips an empty pair, and also a stray closing bracket ahead of the opening one: "x><a>"
        // adds nothing in the first pass and continues with "<a>".
        if (close > open + 1)
            history_.append(stored.mid(open + 1, close - open - 1));
        stored = stored.mid(close + 1);
    }
}

QString YTRecordSettingDialog::suggestName()
{
    QString proposal;
    for (const QString& entry : history_) {
        QString name;
        const QString folder = recordsettings::folderPart(entry, &name);
        if (entry.lastIndexOf(QLatin1Char('/')) < 0)
            continue;
        // Case is ignored, so "D:/Takes" and "d:/takes" share one remembered name.
        if (folder.compare(folder_, Qt::CaseInsensitive) == 0) {
            proposal = name;
            break;
        }
    }
    if (proposal.isEmpty())
        proposal = QStringLiteral("Scene");
    // Restarted for each suggestion, so numbering begins at 1 again after a change of folder.
    counter_ = 1;
    return makeUniqueName(proposal);
}

// Returns the name unchanged if it is free, otherwise numbers it until no such file exists. With
// Scene.raw and Scene_1.raw present, "Scene" becomes "Scene_1" and then "Scene_2".
QString YTRecordSettingDialog::makeUniqueName(const QString& name)
{
    QString candidate = name;
    while (QFileInfo::exists(QStringLiteral("%1/%2.raw").arg(folder_, candidate))) {
        const int underscore = candidate.indexOf(QLatin1Char('_'));
        // Cutting at the first underscore replaces an earlier number instead of adding another: a
        // taken "Walk_7" is followed by "Walk_1", not "Walk_7_1".
        const QString stem = underscore < 0 ? candidate : candidate.left(underscore);
        candidate = stem + QLatin1Char('_') + QString::number(counter_++);
    }
    return candidate;
}

void YTRecordSettingDialog::saveHistory()
{
    const QString entry = folder_ + QLatin1Char('/') + name_;
    bool replaced = false;
    for (QString& existing : history_) {
        if (existing.lastIndexOf(QLatin1Char('/')) < 0)
            continue;
        if (recordsettings::folderPart(existing, nullptr).compare(folder_, Qt::CaseInsensitive) == 0) {
            // Replaced in place, so a folder has one entry and keeps its position in the list.
            existing = entry;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        // For a new folder in a full list of five, the entry at the front, the one added earliest,
        // makes room.
        if (history_.size() >= kMaxHistory)
            history_.removeFirst();
        history_.append(entry);
    }
    QString stored;
    for (const QString& e : history_)
        stored += QLatin1Char('<') + e + QLatin1Char('>');
    if (QSettings* s = shellContext().settings)
        s->setValue(QLatin1String(recordsettings::kHistoryKey), stored);
}

void YTRecordSettingDialog::accept()
{
    static const QRegularExpression outerSpaces(QStringLiteral("^ +| +$"));
    const QString folder = ui_->lineEdit_Folder->text();
    QString name = ui_->lineEdit_Name->text();
    // Only spaces at the two ends go; "  Walk 1 " becomes "Walk 1".
    name.remove(outerSpaces);

    if (name.isEmpty()) {
        recordsettings::warn(this, tr("Please input a valid file name."));
        return;
    }
    // mkpath creates missing parent folders and also succeeds if the folder already exists, so
    // false means it could not be made.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        recordsettings::warn(this, tr("Invalid file folder"));
        return;
    }
    if (!isValidFileName(name)) {
        recordsettings::warn(this, tr("Invalid file name"));
        return;
    }
    // The suggestion was free when it was made, but the user may have typed another name or
    // folder, so the final pair is checked again.
    if (QFileInfo::exists(QStringLiteral("%1/%2.raw").arg(folder, name))) {
        recordsettings::warn(this, tr("%1.raw already exists.").arg(name));
        return;
    }
    folder_ = folder;
    name_ = name;
    saveHistory();
    QDialog::accept();
}

void YTRecordSettingDialog::OnDialgAccepted()
{
    accept();
}

// Has no connect call in the constructor; setupUi links it through its name, so renaming the slot
// or the button would cut the link.
void YTRecordSettingDialog::on_pushButton_Folder_clicked()
{
    const QString chosen = Prompts::existingDirectory(this, tr("Select file folder"), ui_->lineEdit_Folder->text());
    if (chosen.isEmpty())
        return;
    // Must precede suggestName, which reads it. The new suggestion replaces whatever was typed in
    // the name field.
    folder_ = chosen;
    ui_->lineEdit_Folder->setText(folder_);
    name_ = suggestName();
    ui_->lineEdit_Name->setText(name_);
}

void YTRecordSettingDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject on Escape. Accepting the event here also keeps it from travelling on to
    // the parent widget.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
