/*
 * Shows the recordings of the working directory in a tree and lets the user open, rename, delete
 * and locate them. onUpdateList rebuilds the tree from disk after user actions and, through the
 * watcher and a short delay, after outside changes. Each item keeps its name and path on disk in
 * data roles, so an edited text can be taken back. A rename spans several calls: onRename opens
 * the editor, its closing posts onItemEndEdit, and that checks the name and calls finishRename. A
 * rebuild deletes the items, so no item pointer may be used across it.
 */
#include "app/recording/workdirwidget.h"

#include "app/recording/deletetipdialog.h"
#include "app/recording/recordingset.h"
#include "app/recording/ytrawfileinfodlg.h"
#include "app/shell/widgets/qwidgetex.h"
#include "app/shell/ytsettings.h"
#include "platform/desktop/opener.h"
#include "zusdk/zuuimanager.h"

#include "resources/recording/recording_resources.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using zucore::solver::PlayController;

// The setting behind the delete question: 0 turns it off, and a missing entry counts as 1, so the
// question is asked.
const char* const WorkDirWidget::kConfirmDeleteKey = "DirModule/{E7443E63-EC8D-4047-A6AA-7A3307968402}";

namespace {

// Null without an application, so each caller tests the result.
ZUUIManager* wdwUi()
{
    ZUApplication* app = ZUApplication::instance();
    return app ? app->uiManager() : nullptr;
}

// The canonical path is empty for a file that does not exist; the absolute path takes its place,
// so a vanished file can still be compared by its location.
QString wdwCanonical(const QString& path)
{
    const QFileInfo info(path);
    const QString c = info.canonicalFilePath();
    return c.isEmpty() ? info.absoluteFilePath() : c;
}

}  // namespace

WorkDirWidget::WorkDirWidget(QWidget* parent)
    : QWidget(parent)
{
    initRecordingResources();
    setObjectName(QStringLiteral("WorkDirWidget"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* container = new QWidgetEx(this);
    container->setObjectName(QStringLiteral("widget"));
    grid->addWidget(container, 0, 0);
    m_tree = new QTreeWidget(container);
    m_tree->setObjectName(QStringLiteral("treeWidget"));

    // Both registrations are taken back in the destructor; otherwise notifications would reach a
    // deleted widget.
    if (ZUApplication* app = ZUApplication::instance()) app->addDelegate(this);
    PlayController::instance().addDelegate(this);

    m_watcher = new QFileSystemWatcher(this);
    m_clickTimer = new QTimer(this);
    // The longest gap between two clicks on the same cell that still starts a rename.
    m_clickTimer->setInterval(1000);
    m_refreshTimer = new QTimer(this);
    // Single-shot, so starting it again during the wait only postpones the one refresh.
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(100);

    m_toolBar = new QToolBar(tr("Working Directory Tool Bar"), container);
    m_toolBar->setObjectName(QStringLiteral("toolbar_WorkDirectory"));
    m_toolBar->setIconSize(QSize(24, 24));
    m_filterButton = new QToolButton(m_toolBar);
    m_filterButton->setObjectName(QStringLiteral("filterButton"));
    m_filterButton->setIcon(QIcon(QStringLiteral(":/toolbar/resources/toolbar/WorkDirectory/Filter.png")));
    m_filterButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_filterButton->setPopupMode(QToolButton::MenuButtonPopup);
    auto* filterMenu = new QMenu(m_filterButton);
    m_rawAction = filterMenu->addAction(QStringLiteral("raw"));
    m_rawAction->setCheckable(true);
    // Checked before the signal is connected, so no listing starts here. The entry is then
    // disabled, which keeps the user from switching raw files off.
    m_rawAction->setChecked(true);
    m_rawAction->setEnabled(false);
    m_fcdAction = filterMenu->addAction(QStringLiteral("fcd"));
    m_fcdAction->setCheckable(true);
    m_fcdAction->setChecked(false);
    m_filterButton->setMenu(filterMenu);
    connect(m_filterButton, &QToolButton::clicked, this, &WorkDirWidget::onUpdateList);
    connect(m_rawAction, &QAction::toggled, this, &WorkDirWidget::onCheckRaw);
    connect(m_fcdAction, &QAction::toggled, this, &WorkDirWidget::onCheckFcd);
    m_toolBar->addWidget(m_filterButton);
    m_openFileAction = m_toolBar->addAction(QIcon(QStringLiteral(":/toolbar/resources/toolbar/WorkDirectory/OpenFile.png")),
                                            tr("Open File..."));
    m_openFolderAction = m_toolBar->addAction(
        QIcon(QStringLiteral(":/toolbar/resources/toolbar/WorkDirectory/OpenFolder.png")), tr("Open Folder..."));
    m_propertyAction = m_toolBar->addAction(
        QIcon(QStringLiteral(":/toolbar/resources/toolbar/WorkDirectory/raw_file_detail.png")),
        tr("Open Raw File Property Dialog..."));
    connect(m_openFileAction, &QAction::triggered, this, &WorkDirWidget::onOpenFile);
    connect(m_openFolderAction, &QAction::triggered, this, &WorkDirWidget::onOpenFolder);
    connect(m_propertyAction, &QAction::triggered, this, &WorkDirWidget::onOpenRawFilePropertyDlg);

    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(0, Qt::AscendingOrder);
    m_tree->setColumnCount(2);
    m_tree->header()->setStretchLastSection(false);  // the widths below are the panel's own
    connect(m_tree, &QTreeWidget::itemChanged, this, &WorkDirWidget::onItemChanged);
    m_tree->setHeaderLabels({QCoreApplication::translate("QObject", "File Name"), QCoreApplication::translate("QObject", "Type")});
    auto* box = new QVBoxLayout(container);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(m_toolBar);
    box->addWidget(m_tree);
    setStyleSheet(QStringLiteral("QTreeWidget::item{height:20px}"));
    // Connects the on_treeWidget_ slots by name. It needs the tree to exist as a descendant named
    // treeWidget; renaming the object or the slots would silently cut off the clicks.
    QMetaObject::connectSlotsByName(this);

    onUpdateList();
    if (ZUApplication* app = ZUApplication::instance()) {
        const QString d = app->workDirectory();
        if (!d.isEmpty() && QFileInfo(d).isDir()) m_watcher->addPath(d);
    }
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &WorkDirWidget::onDirFileChanged);
    connect(m_clickTimer, &QTimer::timeout, this, &WorkDirWidget::onIntervalClicked);
    connect(m_refreshTimer, &QTimer::timeout, this, &WorkDirWidget::afterDiskChange);
    // Posted: the rename may refresh the tree, which the closing editor still walks.
    connect(m_tree->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] {
                // The edit is not over when the editor closes. The pending flag keeps
                // afterDiskChange from rebuilding the tree until the posted onItemEndEdit has read
                // the item.
                m_editorOpen = false;
                m_endEditPending = true;
                QTimer::singleShot(0, this, &WorkDirWidget::onItemEndEdit);
            });
    // Lets eventFilter see the tree's resize events, from which the column widths are set.
    m_tree->installEventFilter(this);
}

WorkDirWidget::~WorkDirWidget()
{
    // A rename still open is closed while the widgets below are taken down, after this
    // object is gone: its end must not reach this object.
    m_tree->itemDelegate()->disconnect(this);
    if (ZUApplication* app = ZUApplication::instance()) app->removeDelegate(this);
    PlayController::instance().removeDelegate(this);
}

void WorkDirWidget::setClickInterval(int ms)
{
    m_clickTimer->setInterval(ms);
}

void WorkDirWidget::setRefreshDelay(int ms)
{
    m_refreshTimer->setInterval(ms);
}

// Asked from the application each time, so the widget keeps no copy that could go stale. Empty
// without an application.
QString WorkDirWidget::directory() const
{
    ZUApplication* app = ZUApplication::instance();
    return app ? app->workDirectory() : QString();
}

// Without a UI manager the message is dropped, and the calling operation goes on as usual.
void WorkDirWidget::warn(const QString& text)
{
    if (ZUUIManager* ui = wdwUi()) ui->messageBox(text, 2);
}

// ---- listing -------------------------------------------------------------------------------

void WorkDirWidget::onUpdateList()
{
    const QString dirPath = directory();
    const QDir d(dirPath);
    // An empty or missing directory leaves the old rows in place and does not count as a refresh.
    if (dirPath.isEmpty() || !d.exists()) return;
    ++m_refreshes;
    m_newName.clear();
    m_previousNames.clear();
    // Taken before the clear, because the old names are needed below to tell which rows are new.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) m_previousNames << m_tree->topLevelItem(i)->text(0);
    // The clear below deletes the item this points to; a posted onItemEndEdit then finds null and
    // stops.
    m_renameItem = nullptr;
    m_renameColumn = -1;
    m_editorOpen = false;  // clearing closes the editor
    // Keeps the rebuild from reaching onItemChanged as if the user had edited rows.
    const QSignalBlocker quiet(m_tree);
    m_tree->clear();

    QStringList filters;
    if (m_listRaw) filters << QStringLiteral("*.raw");
    if (m_listFcd) filters << QStringLiteral("*.fcd");
    QDir listing(d);
    listing.setNameFilters(filters);
    listing.setFilter(QDir::Files | QDir::NoSymLinks);
    listing.setSorting(QDir::NoSort);
    listing.setNameFilters(filters);
    // QDir reads an empty filter list as no filter and would list every file, so with both types
    // switched off the listing is skipped.
    const QFileInfoList entries = filters.isEmpty() ? QFileInfoList() : listing.entryInfoList();
    QList<QTreeWidgetItem*> items;
    for (const QFileInfo& e : entries) {
        const QString name = e.fileName();
        // Split at the last dot: take.1.raw gives the name take.1 and the type raw.
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0) continue;
        auto* item = new QTreeWidgetItem;
        const QString base = name.left(dot);
        item->setText(0, base);
        item->setToolTip(0, base);
        // The visible text can be edited; this copy stays the name on disk and is what a refused
        // rename falls back to.
        item->setData(0, kBaseRole, base);
        item->setData(0, kPathRole, d.filePath(name));
        // The type is shown in lower case, while the path role keeps the real spelling, so
        // take.RAW can still be found on a disk that minds case.
        item->setText(1, name.mid(dot + 1).toLower());
        items << item;
    }
    m_tree->addTopLevelItems(items);

    // Of the names that were not listed before, the newest file wins.
    QDateTime newest;
    // Example: a was listed before, now there are a, b changed at 10:00 and c changed at 10:05, so
    // m_newName ends as c. On equal times the later row wins. On the first fill every name counts
    // as new. Names are compared without their type, so an fcd file that joins a listed raw file
    // is not new.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        if (m_previousNames.contains(item->text(0))) continue;
        const QDateTime at = QFileInfo(item->data(0, kPathRole).toString()).lastModified();
        if (m_newName.isEmpty() || !newest.isValid() || at >= newest) {
            m_newName = item->text(0);
            newest = at;
        }
    }
}

void WorkDirWidget::onCheckRaw(bool on)
{
    m_listRaw = on;
    onUpdateList();
}

void WorkDirWidget::onCheckFcd(bool on)
{
    m_listFcd = on;
    onUpdateList();
}

// Selects the first row whose name and type match the path in any case: /data/take.1.raw looks for
// take.1 and raw. A path without a forward slash or without a dot after the last slash is ignored,
// and without a matching row the selection stays as it is.
void WorkDirWidget::selectByPath(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (path.isEmpty() || slash < 0 || dot < 0 || dot < slash) return;
    const QString base = path.mid(slash + 1, dot - slash - 1);
    const QString suffix = path.mid(dot + 1);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        if (item->text(0).compare(base, Qt::CaseInsensitive) == 0 &&
            item->text(1).compare(suffix, Qt::CaseInsensitive) == 0) {
            m_tree->setCurrentItem(item);
            item->setSelected(true);
            m_tree->scrollToItem(item);
            return;
        }
    }
}

// Each further change starts the wait over, so the refresh runs once the folder has been quiet for
// the delay, 100 ms unless changed.
void WorkDirWidget::onDirFileChanged(const QString&)
{
    // A burst of changes makes one refresh.
    m_refreshTimer->start();
}

void WorkDirWidget::afterDiskChange()
{
    // A name being typed is not thrown away by a refresh: it waits for the edit to end.
    if (m_editorOpen || m_endEditPending) {
        m_refreshTimer->start();
        return;
    }
    onUpdateList();
    // Looks for a raw row only: if the new name came with just an fcd file, nothing is selected.
    if (!m_newName.isEmpty()) selectByPath(QDir(directory()).filePath(m_newName + QStringLiteral(".raw")));
}

// ---- tool bar --------------------------------------------------------------------------------

void WorkDirWidget::onOpenFolder()
{
    const QString d = directory();
    if (d.isEmpty())
        return;
    const QString folder = QDir(d).absolutePath();
    if (!platform::folderOpener().openFolder(folder))
        warn(tr("No file manager could open the folder \"%1\".").arg(QDir::toNativeSeparators(folder)));
}

void WorkDirWidget::onOpenFile()
{
    if (ZUApplication* app = ZUApplication::instance()) app->openFileDialog();
}

void WorkDirWidget::onOpenRawFilePropertyDlg()
{
    YTRawFileInfoDlg dlg(this);
    dlg.setModal(true);
    // The selected recording is shown; without one, the folder's first.
    const QTreeWidgetItem* item = m_tree->currentItem();
    const QString selected = item ? QFileInfo(item->data(0, kPathRole).toString()).fileName() : QString();
    // A selected row of another type passes an empty name, as if nothing were selected.
    dlg.openWithDirectory(
        directory(), selected.endsWith(QLatin1String(".raw"), Qt::CaseInsensitive) ? selected : QString());
    dlg.exec();
}

// ---- the items -------------------------------------------------------------------------------

bool WorkDirWidget::isOpenRecording(const QTreeWidgetItem* item) const
{
    if (!item) return false;
    const std::string open = PlayController::instance().filePath();
    if (open.empty()) return false;
    // Both paths are made canonical first, so a link in one of them does not hide the match.
    // completeBaseName drops only the last suffix: take.1.raw and take.1.fcd both give take.1.
    const QFileInfo opened(wdwCanonical(QString::fromLocal8Bit(open.c_str())));
    const QFileInfo listed(wdwCanonical(item->data(0, kPathRole).toString()));
    // The whole set is the open recording: its ".fcd" item too.
    return opened.absolutePath() == listed.absolutePath() && opened.completeBaseName() == listed.completeBaseName();
}

// Null without a current item; otherwise the caller deletes the menu. Rename and Delete are left
// out for the open recording, and their handlers test for it again, since they can also be reached
// in other ways or after the state has changed.
QMenu* WorkDirWidget::createContextMenu()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return nullptr;
    auto* menu = new QMenu(this);
    if (item->text(1).compare(QLatin1String("raw"), Qt::CaseInsensitive) == 0) {
        connect(menu->addAction(tr("Open")), &QAction::triggered, this, &WorkDirWidget::onOpen);
        menu->addSeparator();
    }
    if (!isOpenRecording(item)) {
        connect(menu->addAction(tr("Rename")), &QAction::triggered, this, &WorkDirWidget::onRename);
        connect(menu->addAction(tr("Delete")), &QAction::triggered, this, &WorkDirWidget::onDelete);
    }
    menu->addSeparator();
    connect(menu->addAction(tr("Open containing folder...")), &QAction::triggered, this, &WorkDirWidget::onShowInFolder);
    return menu;
}

void WorkDirWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu();
    if (!menu) return;
    menu->exec(event->globalPos());
    delete menu;
}

void WorkDirWidget::onOpen()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return;
    PlayController& pc = PlayController::instance();
    // The type column decides, so a double click on a row the player does not support ends here.
    if (!pc.isFileSupported(item->text(1).toStdString())) return;
    ZUApplication* app = ZUApplication::instance();
    if (!app) return;
    // Copied first, so the item is not needed after openFile, during which a refresh could delete
    // it.
    const QString base = item->data(0, kBaseRole).toString();
    if (app->openFile(item->data(0, kPathRole).toString())) {
        m_lastClickedName = base;
        m_openedName = base;
    }
}

void WorkDirWidget::onShowInFolder()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return;
    const QString base = item->data(0, kBaseRole).toString();
    const QDir d(directory());
    // The set's raw file, also for a side-file item; the item's own file when there is none.
    QString path = item->data(0, kPathRole).toString();
    for (const QString& m : recordingset::members(d.path(), base))
        if (QFileInfo(m).suffix().compare(QLatin1String("raw"), Qt::CaseInsensitive) == 0) path = m;
    platform::folderOpener().showInFolder(QFileInfo(path).absoluteFilePath());
}

// ---- rename ----------------------------------------------------------------------------------

void WorkDirWidget::onRename()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || isOpenRecording(item)) return;
    m_renameItem = item;
    m_renameColumn = 0;
    // Tree items are not editable by default. The flag is given here for the rename, so the tree's
    // own edit triggers do not open an editor on other rows.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // Set before the editor opens, so a refresh that falls due while the user types is put off.
    m_editorOpen = true;
    m_tree->editItem(item, 0);
}

// Flag changes made by code arrive here too, not only typed text, so the stored text alone does
// not prove an edit.
void WorkDirWidget::onItemChanged(QTreeWidgetItem* item, int column)
{
    if (item) m_editedText = item->text(column);
}

// Resets the shown text only; the file on disk is not touched.
void WorkDirWidget::restoreOldName(QTreeWidgetItem* item)
{
    item->setText(0, item->data(0, kBaseRole).toString());
}

// Second half of a rename, run from the event loop once the editor has closed. It also runs after
// a cancelled edit: the text is then still the old name, and finishRename returns without touching
// the disk. A null m_renameItem means the tree was rebuilt in the meantime, so there is nothing
// left to rename.
void WorkDirWidget::onItemEndEdit()
{
    m_endEditPending = false;
    QTreeWidgetItem* item = m_renameItem;
    if (!item) return;
    // The item's own text: the last change reported may belong to another edit.
    m_editedText = item->text(0);
    if (m_editedText.trimmed().isEmpty()) {
        warn(tr("File name is not allowed to NULL"));
        restoreOldName(item);
        return;
    }
    // Strips spaces at both ends and keeps inner ones: "  my take " becomes "my take". The name is
    // checked after this, so the checked text is the one used for the file.
    static const QRegularExpression edgeSpaces(QStringLiteral("^ +| +$"));
    QString typed = m_editedText;
    typed.remove(edgeSpaces);
    if (recordingset::checkName(typed) != recordingset::NameCheck::Ok) {
        warn(QStringLiteral("Invalid File Name"));
        restoreOldName(item);
        return;
    }
    // The name is accepted. The rename state is dropped before finishRename, which may rebuild the
    // tree and delete the item.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    m_renameItem = nullptr;
    m_renameColumn = -1;
    // Holds until finishRename returns, so neither the stripped text nor a restored old name comes
    // back through onItemChanged.
    const QSignalBlocker quiet(m_tree);
    item->setText(0, typed);
    finishRename(item);
}

// Expects the new name in the item's text and the old one still in kBaseRole. Each refusal puts
// the old name back, so the row keeps matching the disk.
void WorkDirWidget::finishRename(QTreeWidgetItem* item)
{
    const QString newName = item->text(0);
    const QString suffix = item->text(1);
    const QString oldName = item->data(0, kBaseRole).toString();
    const QString dirPath = directory();
    const QDir d(dirPath);
    // Tested again although onRename did so: the recording may have been opened while the name was
    // being typed.
    if (newName.isEmpty() || newName == oldName || isOpenRecording(item)) {
        restoreOldName(item);
        return;
    }
    const QString realOld = item->data(0, kPathRole).toString();
    // Taken from the path and not from the type column, which is in lower case: take.RAW keeps its
    // RAW.
    const QString realSuffix = QFileInfo(realOld).suffix();
    const QString target = d.filePath(newName + QLatin1Char('.') + realSuffix);
    // A second guard behind checkName: the target has to lie in the file's own folder, so a rename
    // cannot turn into a move.
    if (QFileInfo(target).absolutePath() != QFileInfo(realOld).absolutePath()) {
        warn(QStringLiteral("Invalid File Name"));
        restoreOldName(item);
        return;
    }
    // Both raw and fcd are set suffixes, so renaming an fcd row renames the whole recording.
    if (recordingset::isSetSuffix(suffix)) {
        const recordingset::RenameResult r = recordingset::renameSet(dirPath, oldName, newName);
        // Tested before ok, because a conflict leaves ok false as well. Here nothing has been
        // moved yet, and the message names the file in the way.
        if (!r.conflict.isEmpty()) {
            warn(tr("%1 already exists.").arg(r.conflict));
            restoreOldName(item);
            return;
        }
        if (!r.ok) {
            warn(tr("%1 could not be renamed.").arg(r.failed));
            restoreOldName(item);
            return;
        }
        // Deletes the item along with all other rows; it must not be used from here on. The
        // renamed row is found again by its path.
        onUpdateList();
        selectByPath(d.filePath(newName + QLatin1Char('.') + suffix));
        return;
    }
    if (QFileInfo::exists(target)) {
        warn(tr("%1 already exists.").arg(target));
        restoreOldName(item);
        return;
    }
    if (recordingset::fileOps().rename(realOld, target)) {
        item->setData(0, kBaseRole, newName);
        item->setData(0, kPathRole, target);
    } else {
        restoreOldName(item);
    }
}

// ---- delete ----------------------------------------------------------------------------------

void WorkDirWidget::onDelete()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || isOpenRecording(item)) return;
    // Copied out now: the question below runs its own event loop, in which a refresh may delete
    // the item.
    const QString base = item->data(0, kBaseRole).toString();
    const QString path = item->data(0, kPathRole).toString();
    const QString suffix = item->text(1);
    // Only a raw row takes the whole recording with it; an fcd row deletes that one file. The
    // plain comparison is enough because the column holds lower case.
    const bool isSet = suffix == QLatin1String("raw");
    // Read once, so the question, the operation and the error message agree on trash or removal.
    const bool toTrash = recordingset::fileOps().hasTrash;
    {
        YTSettings settings;
        if (settings.uintValue(kConfirmDeleteKey, 1) != 0) {
            // The question names what goes: the recording with each of its files.
            QStringList names;
            if (isSet) {
                for (const QString& member : recordingset::members(directory(), base))
                    names << QFileInfo(member).fileName();
            } else {
                names << QFileInfo(path).fileName();
            }
            const QString what = isSet ? tr("the recording \"%1\"").arg(base) : tr("the file \"%1\"").arg(base);
            const QString question = toTrash ? tr("Move %1 to the trash?").arg(what)
                                             : tr("Remove %1 forever? It cannot be restored.").arg(what);
            DeleteTipDialog dlg(this);
            dlg.setWindowTitle(tr("Delete file"));
            // Names are escaped because the tip is rich text, where < or & would be read as
            // markup. The arg call with two values fills both places in one pass, so a %2 inside a
            // recording name stays as it is.
            dlg.setTip(QStringLiteral("<p align='center'>%1</p><p align='center'>%2</p>")
                           .arg(question.toHtmlEscaped(), names.join(QStringLiteral(", ")).toHtmlEscaped()));
            if (dlg.exec() == 0) return;
            // Looked at only after the user has agreed; cancelling with the box checked leaves the
            // question on.
            if (dlg.isDontShowChecked()) {
                settings.setValue(QLatin1String(kConfirmDeleteKey), 0);
                settings.sync();
            }
        }
    }
    const auto drop = [toTrash](const QString& p) {
        return toTrash ? recordingset::fileOps().trash(p) : recordingset::fileOps().remove(p);
    };
    QStringList failed;
    if (isSet) {
        failed = toTrash ? recordingset::trashSet(directory(), base) : recordingset::removeSet(directory(), base);
    } else if (QFileInfo::exists(path) && !drop(path)) {
        failed << path;
    }
    // Done even after a failure, as part of the set may be gone, and before the message, so the
    // tree already shows what is left.
    onUpdateList();
    if (!failed.isEmpty()) {
        warn(toTrash ? tr("These files could not be moved to the trash and were left in place:\n%1")
                           .arg(failed.join(QLatin1Char('\n')))
                     : tr("These files could not be removed:\n%1").arg(failed.join(QLatin1Char('\n'))));
    }
}

// ---- clicks ----------------------------------------------------------------------------------

void WorkDirWidget::on_treeWidget_itemDoubleClicked(QTreeWidgetItem* item, int)
{
    // The view reports press, click and double click (a further click comes on some
    // platforms only): the double click opens by itself and ends the pending first click.
    m_clickTimer->stop();
    // True means that the next click counts as a first one.
    m_firstClickPending = true;
    // While an editor is open the rename item has to stay, since onItemEndEdit still needs it.
    if (!m_editorOpen) {
        m_renameItem = nullptr;
        m_renameColumn = -1;
    }
    if (item)
        m_tree->setCurrentItem(item);
    onOpen();
}

// Tells a slow second click, which renames, from separate clicks. The first click stores item and
// column and starts the timer; a second on the same cell before it runs out calls onRename. With
// 1000 ms, clicks at 0 and 700 ms that are not reported as a double click start a rename, while
// clicks at 0 and 1300 ms are two first clicks. A second click on another cell only resets the
// state and is not kept as a first click.
void WorkDirWidget::on_treeWidget_itemClicked(QTreeWidgetItem* item, int column)
{
    if (m_firstClickPending) {
        m_renameItem = item;
        m_renameColumn = column;
        m_clickTimer->start();
        m_firstClickPending = false;
        m_lastClickedName = item ? item->text(0) : QString();
        return;
    }
    m_clickTimer->stop();
    m_firstClickPending = true;
    if (item && !isOpenRecording(item) && item == m_renameItem && column == m_renameColumn) {
        m_tree->setCurrentItem(item);
        onRename();
    }
}

// No second click came in time, so the next one is a first click again. The timer repeats by
// default and has to be stopped here.
void WorkDirWidget::onIntervalClicked()
{
    m_firstClickPending = true;
    m_clickTimer->stop();
}

// ---- notifications ---------------------------------------------------------------------------

void WorkDirWidget::OnEndRecord(const QString& path)
{
    // The refresh comes first, as the new recording has no row to select before it.
    onUpdateList();
    selectByPath(path);
}

void WorkDirWidget::OnLanguageChanged()
{
    setWindowTitle(QStringLiteral("Form"));
    m_tree->setHeaderLabels({QCoreApplication::translate("QObject", "File Name"), QCoreApplication::translate("QObject", "Type")});
    m_openFileAction->setText(tr("Open File..."));
    m_openFolderAction->setText(tr("Open Folder..."));
    m_propertyAction->setText(tr("Open Raw File Property Dialog..."));
    emit sig_onTranslate();
}

void WorkDirWidget::OnWorkDirectoryChanged(const QString& absolutePath)
{
    // The old folder is let go first, so its changes no longer refresh a list that shows another
    // one.
    const QStringList watched = m_watcher->directories() + m_watcher->files();
    if (!watched.isEmpty()) m_watcher->removePaths(watched);
    if (!absolutePath.isEmpty() && QFileInfo(absolutePath).isDir()) m_watcher->addPath(absolutePath);
    onUpdateList();
}

// Disables the main window and this widget while a file is being opened. Each fileOpening has to
// be followed by fileOpened or openFailed, or both stay disabled.
void WorkDirWidget::setBusy(bool busy)
{
    if (ZUUIManager* ui = wdwUi())
        if (QWidget* w = ui->mainWindow()) w->setEnabled(!busy);
    setEnabled(!busy);
}

void WorkDirWidget::fileOpening(const std::string&, int, PlayController*)
{
    setBusy(true);
}

void WorkDirWidget::openFailed(const std::string&, int, PlayController*)
{
    setBusy(false);
}

void WorkDirWidget::fileOpened(const std::string&, int, PlayController*)
{
    setBusy(false);
}

void WorkDirWidget::fileClosing(int, PlayController*)
{
    // onOpen sets this name again after the next successful open.
    m_openedName.clear();
}

bool WorkDirWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree && event->type() == QEvent::Resize) {
        const int w = m_tree->width();
        // At a width of 400 the name column gets 400 * 7 / 8 - 24 = 326 and the type column 50,
        // which leaves 24 pixels free.
        m_tree->setColumnWidth(0, w * 7 / 8 - 24);
        m_tree->setColumnWidth(1, w / 8);
    }
    // The event is not consumed, so the tree still handles its own resize.
    return QWidget::eventFilter(watched, event);
}
