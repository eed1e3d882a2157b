/*
 * Lists the body-size profiles of the host's manager as a tree, one top-level row per profile with
 * twelve length rows below it, and lets the user add, delete, rename, import and export them. The
 * map rows_ ties each top-level row to its profile and must change together with the tree. At most
 * one in-place editor is open: slotOnItemDoubleClicked() opens it, slotOnEditingFinished() stores
 * its text and closeEditor() removes it, with the tool bar disabled in between.
 * OnLanguageChanged() rebuilds the whole tree, so row pointers do not survive it.
 */
#include "app/actorsetup/rolemanagerwidget.h"

#include "app/actorsetup/bodysizebrowser.h"
#include "app/recording/deletetipdialog.h"
#include "app/shell/feedback/prompts.h"
#include "resources/actorsetup/actorsetup_resources.h"
#include "zusdk/bodydimension.h"
#include "zusdk/zuuimanager.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegExp>
#include <QRegExpValidator>
#include <QResizeEvent>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Segment rows: label (context "RoleManagerWidget") and field, in row order.
struct Segment {
    // Source text, put through tr() each time a row is made.
    const char* label;
    // A pointer to member lets a row number select the length to read or write.
    double BodySegmentLengths::*field;
};
// The position in this table is also the child row's index in the tree: makeRow() creates the rows
// in this order and the editor finds the field by that index. The count 12 is repeated in
// makeRow() and slotOnEditingFinished(), so a new segment means changing those too.
const Segment kSegments[12] = {
    {QT_TRANSLATE_NOOP("RoleManagerWidget", "Head"), &BodySegmentLengths::head},
    {QT_TRANSLATE_NOOP("RoleManagerWidget", "Neck"), &BodySegmentLengths::neck},
    {QT_TRANSLATE_NOOP("RoleManagerWidget", "Body"), &BodySegmentLengths::body},
    {QT_TRANSLATE_NOOP("RoleManagerWidget", "Shoulder Width"), &BodySegmentLengths::shoulderWidth},
    {QT_TRANSLATE_NOOP("RoleManagerWidget", "Upper Arm"), &BodySegmentLengths::upperArm},
    {QT_TRANSLATE_NOOP("RoleManagerWidget", "Forearm"), &BodySegmentLengths::forearm},
    {QT_TRANSLATE_NOOP("RoleManagerWidget", "Palm"), &BodySegmentLengths::palm},
    {QT_TRANSLATE_NOOP("RoleManagerWidget", "Hip Width"), &BodySegmentLengths::hipWidth},
    {QT_TRANSLATE_NOOP("RoleManagerWidget", "Upper Leg"), &BodySegmentLengths::upperLeg},
    {QT_TRANSLATE_NOOP("RoleManagerWidget", "Lower Leg"), &BodySegmentLengths::lowerLeg},
    {QT_TRANSLATE_NOOP("RoleManagerWidget", "Heel Height"), &BodySegmentLengths::heelHeight},
    {QT_TRANSLATE_NOOP("RoleManagerWidget", "Foot Length"), &BodySegmentLengths::footLength},
};

// A length: white space only, or up to three digits with up to two decimals.
const char* const kLengthPattern = "^\\s*|\\d{1,3}(\\.\\d{1,2})?|\\d{1,3}$";

// A name of up to 50 characters without the characters that files and lists refuse.
QString namePattern()
{
    // Four backslashes in the source make two in the pattern, which the character class reads as
    // one literal backslash.
    const QString refused = QStringLiteral("\\\\/:*?\"<>|") +
        QString::fromUtf8("\u25B3\u00A7\u2116\u2606\u2605\u25CB\u25CF\u25CE\u25C7\u25C6\u25A1"
                          "\u3013\u2193\u2191\u2190\u2192\u203B\u25B2\u25A0\uFF1C");
    // A length of zero matches too; an emptied name is dropped later, in slotOnEditingFinished().
    return QStringLiteral("[^") + refused + QStringLiteral("]{0,50}");
}

// What an imported name may not hold.
bool hasRefusedCharacter(const QString& name)
{
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : name)
        if (refused.contains(c))
            return true;
    return false;
}

QString lengthText(double cm)
{
    return QString::number(cm, 'f', 2);
}

}  // namespace

double& RoleManagerWidget::segment(BodySegmentLengths& lengths, int row)
{
    // The row is not checked here and must lie between 0 and 11.
    return lengths.*kSegments[row].field;
}

RoleManagerWidget::RoleManagerWidget(QWidget* parent)
    : QWidget(parent)
{
    initActorSetupResources();
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("toolbar_RoleManage"));
    toolBar_->setIconSize(QSize(24, 24));
    struct Entry {
        const char* icon;
        const char* text;
        void (RoleManagerWidget::*slot)();
    };
    const Entry entries[] = {
        {":/toolbar/resources/toolbar/BodyManage/SizeAdd.png", QT_TR_NOOP("Add body size"),
            &RoleManagerWidget::slotOnAddBody},
        {":/toolbar/resources/toolbar/BodyManage/SizeDelete.png", QT_TR_NOOP("Delete body size"),
            &RoleManagerWidget::slotOnDeleteBody},
        {":/toolbar/resources/toolbar/BodyManage/SizeExport.png", QT_TR_NOOP("Export body size"),
            &RoleManagerWidget::slotOnExport},
        {":/toolbar/resources/toolbar/BodyManage/SizeImport.png", QT_TR_NOOP("Import body size"),
            &RoleManagerWidget::slotOnImportBody},
    };
    // Texts are set only through these closures, which OnLanguageChanged() runs, so a new
    // translated widget needs an entry here as well.
    retranslations_ << [this] { toolBar_->setWindowTitle(tr("Body Size Manager Tool Bar")); };
    for (const Entry& e : entries) {
        QAction* action = toolBar_->addAction(QIcon(QString::fromLatin1(e.icon)), QString());
        connect(action, &QAction::triggered, this, e.slot);
        // The entries array ends with the constructor, but the literal it points to stays, so the
        // closure takes the pointer and not the entry.
        const char* text = e.text;
        retranslations_ << [action, text] { action->setText(tr(text)); };
    }
    auto* unit = new QLabel(toolBar_);
    toolBar_->addWidget(unit);
    retranslations_ << [unit] { unit->setText(tr("Unit:cm")); };

    tree_ = new BodySizeBrowser(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolBar_);
    layout->addWidget(tree_);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, &RoleManagerWidget::slotOnItemDoubleClicked);
    connect(tree_, &QTreeWidget::itemPressed, this, &RoleManagerWidget::slotOnItemPressed);
    // Sets the texts and fills the tree for the first time; both toolBar_ and tree_ must exist by
    // now.
    OnLanguageChanged();
    if ((app_ = ZUApplication::instance()))
        app_->addDelegate(this);
}

RoleManagerWidget::~RoleManagerWidget()
{
    if (app_ && app_ == ZUApplication::instance())
        app_->removeDelegate(this);
}

BodyDimensionManager* RoleManagerWidget::bodies()
{
    ZUApplication* app = ZUApplication::instance();
    return app ? app->bodyDimensionManager() : nullptr;
}

int RoleManagerWidget::message(const QString& text, int type, bool overMainWindow)
{
    ZUApplication* app = ZUApplication::instance();
    ZUUIManager* ui = app ? app->uiManager() : nullptr;
    // Without a host or its UI manager no box appears and the answer is 0.
    return ui ? ui->messageBox(text, type, overMainWindow ? ui->mainWindow() : nullptr) : 0;
}

QString RoleManagerWidget::uniqueName(const QString& name, int rows, bool* changed)
{
    QStringList taken;
    if (BodyDimensionManager* m = bodies()) {
        const QList<BodyDimension*> all = m->bodyDimensions();
        // Only the first `rows` profiles count as taken. OnLanguageChanged() passes a profile's
        // own index, which keeps it from clashing with itself.
        for (int i = 0; i < rows && i < all.size(); ++i)
            taken << all.at(i)->name();
    }
    QString candidate = name;
    // The number is always added to the original name: with "Male170" and "Male170_1" taken, n = 1
    // fails and n = 2 gives "Male170_2", not "Male170_1_2".
    for (int n = 1; taken.contains(candidate, Qt::CaseSensitive); ++n)
        candidate = name + QStringLiteral("_") + QString::number(n);
    if (changed)
        *changed = candidate != name;
    return candidate;
}

QTreeWidgetItem* RoleManagerWidget::makeRow(BodyDimension* profile)
{
    auto* row = new QTreeWidgetItem(QStringList{profile->name()});
    const BodySegmentLengths& l = *profile->lengths();
    // Passing the parent row appends the child at once, so child i shows segment i.
    for (int i = 0; i < 12; ++i)
        new QTreeWidgetItem(row, QStringList{tr(kSegments[i].label), lengthText(l.*kSegments[i].field)});
    rows_.insert(row, profile);
    return row;
}

BodyDimension* RoleManagerWidget::profileOf(QTreeWidgetItem* row) const
{
    // A length row stands for the profile above it; a row missing from the map gives null.
    if (row && row->parent())
        row = row->parent();
    return rows_.value(row, nullptr);
}

QTreeWidgetItem* RoleManagerWidget::rowOf(BodyDimension* profile) const
{
    return rows_.key(profile, nullptr);
}

QTreeWidgetItem* RoleManagerWidget::selectedProfileRow() const
{
    const QList<QTreeWidgetItem*> chosen = tree_->selectedItems();
    if (chosen.isEmpty())
        return nullptr;
    QTreeWidgetItem* row = chosen.first();
    // The selection may be a length row, and the commands then act on its profile.
    return row->parent() ? row->parent() : row;
}

// ---- texts and filling

void RoleManagerWidget::OnLanguageChanged()
{
    for (const auto& retranslate : retranslations_)
        retranslate();
    // The editor must close while its item still exists, because clear() below deletes the items
    // and editedRow_ would point to a freed one.
    if (editor_)
        closeEditor(editedColumn_);
    rows_.clear();
    tree_->clear();
    BodyDimensionManager* m = bodies();
    if (!m)
        return;
    const QList<BodyDimension*> all = m->bodyDimensions();
    for (int i = 0; i < all.size(); ++i) {
        BodyDimension* profile = all.at(i);
        bool changed = false;
        // Duplicates are renamed in the profiles themselves. Three named "A" become "A", "A_1" and
        // "A_2", since each is compared with the already renamed ones before it.
        const QString name = uniqueName(profile->name(), i, &changed);
        if (changed)
            profile->setName(name);
        QTreeWidgetItem* row = makeRow(profile);
        tree_->addTopLevelItem(row);
        // Spanning and expanding take effect only on an item that is already in a tree, so both
        // follow the insertion.
        row->setFirstColumnSpanned(true);
        row->setExpanded(false);
    }
}

// ---- tool bar

void RoleManagerWidget::slotOnAddBody()
{
    BodyDimensionManager* m = bodies();
    if (!m)
        return;
    BodyDimension fresh{BodySegmentLengths()};
    fresh.setName(uniqueName(QStringLiteral("Male170"), tree_->topLevelItemCount()));
    // The row is tied to the stored profile the manager returns; `fresh` ends with this function.
    BodyDimension* stored = m->addBodyDimension(fresh);
    QTreeWidgetItem* row = makeRow(stored);
    // New rows go on top; the next rebuild puts them where the manager's list has them.
    tree_->insertTopLevelItem(0, row);
    row->setFirstColumnSpanned(true);
    row->setExpanded(true);
    tree_->setCurrentItem(row);
    // Opens the name editor at once, so the suggested name can be typed over.
    slotOnItemDoubleClicked(row, 0);
}

void RoleManagerWidget::slotOnDeleteBody()
{
    QTreeWidgetItem* row = selectedProfileRow();
    if (!row) {
        message(tr("Please select a Body Size!"), 2, false);
        return;
    }
    BodyDimension* profile = rows_.value(row, nullptr);
    if (profile) {
        // The profile's file goes for good: the count-down question first, Cancel by default.
        const QString file = profile->filePath();
        DeleteTipDialog dlg(this);
        dlg.setWindowTitle(tr("Delete body size"));
        const QString question = tr("Delete the body size \"%1\" and its file forever?").arg(profile->name());
        // The tip is HTML, so characters such as "&" in the name must be escaped to show as typed.
        QString tip = QStringLiteral("<p align='center'>%1</p>").arg(question.toHtmlEscaped());
        if (!file.isEmpty())
            tip += QStringLiteral("<p align='center'>%1</p>").arg(QFileInfo(file).fileName().toHtmlEscaped());
        dlg.setTip(tip);
        dlg.dontShowBox()->hide();
        if (dlg.exec() == 0)
            return;
        // The dialog runs an event loop in which the tree can be rebuilt. The pointer is only
        // looked up here, not followed, until it is known to be a current row.
        if (!rows_.contains(row))
            return;  // the list was rebuilt while the question was open
    }
    // An editor on this row or on one of its lengths must go first, since deleting the row frees
    // the item that editedRow_ points to.
    if (editedRow_ && (editedRow_ == row || editedRow_->parent() == row))
        closeEditor(editedColumn_);
    if (profile && bodies())
        bodies()->removeBodyDimension(profile);
    // The map entry goes before the row, so no key is left pointing to a deleted item. Deleting
    // the row takes it out of the tree together with its children.
    rows_.remove(row);
    delete row;
}

void RoleManagerWidget::slotOnExport()
{
    QTreeWidgetItem* row = selectedProfileRow();
    // With nothing selected the row is null, which the map does not hold, so the one check below
    // covers both cases.
    BodyDimension* profile = rows_.value(row, nullptr);
    if (!profile) {
        message(tr("Please select a body!"), 2, false);
        return;
    }
    const QString path =
        Prompts::saveFileName(this, tr("Export body size file"), QString(), QStringLiteral("xml Files (*.xml)"));
    if (path.isEmpty())
        return;
    // For "/data/Tall.v2.xml" this gives "Tall.v2.xml"; the last dot is at 7, so the base is
    // "Tall.v2". A path without a slash gives -1 + 1 = 0 and is taken whole.
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString own = profile->name();
    // The exported file carries the name chosen in the dialog. The profile takes that name only
    // while it is saved and gets its own back whether or not the save worked.
    profile->setName(base);
    const bool written = profile->save(path);
    profile->setName(own);
    if (!written)
        message(tr("The body size could not be written to %1.").arg(path), 2, false);
}

void RoleManagerWidget::slotOnImportBody()
{
    BodyDimensionManager* m = bodies();
    if (!m)
        return;
    const QString path =
        Prompts::openFileName(this, tr("Vexo Sorbel import body size xml File, Please select a body size."),
            QStringLiteral("."), QStringLiteral("xml Files(*.xml)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    QString name;
    BodySegmentLengths lengths;
    if (!file.open(QIODevice::ReadOnly) || !BodyDimension::parse(file.readAll(), &name, &lengths)) {
        message(tr("%1 holds no body size; nothing was imported.").arg(path), 2, true);
        return;
    }
    if (hasRefusedCharacter(name)) {
        message(tr("The name ( %1 ) of this body size is invalid, it has been reset.").arg(name), 0, true);
        // The replacement name still passes through uniqueName() below, so it gets a number if it
        // is taken.
        name = QStringLiteral("Male170");
    }
    BodyDimension imported(lengths);
    imported.setName(uniqueName(name, tree_->topLevelItemCount()));
    BodyDimension* stored = m->addBodyDimension(imported);
    QTreeWidgetItem* row = makeRow(stored);
    tree_->insertTopLevelItem(0, row);
    row->setFirstColumnSpanned(true);
    row->setExpanded(true);
}

// ---- in-place editing

void RoleManagerWidget::slotOnItemDoubleClicked(QTreeWidgetItem* item, int column)
{
    // The label of a length row cannot be edited, only its value in column 1.
    if (!item || (item->parent() && column == 0))
        return;
    // A profile's name spans both columns, so a double click in either one edits column 0.
    if (!item->parent())
        column = 0;
    // Must come before the tool bar is disabled, because closeEditor() enables it again.
    if (editor_)
        closeEditor(editedColumn_);
    toolBar_->setEnabled(false);
    editedRow_ = item;
    editedColumn_ = column;
    auto* editor = new QLineEdit(item->text(column), this);
    editor->selectAll();
    // Length rows accept the length pattern, profile rows the name pattern; the validator matches
    // the whole text against it.
    const QString pattern = item->parent() ? QString::fromLatin1(kLengthPattern) : namePattern();
    editor->setValidator(new QRegExpValidator(QRegExp(pattern), editor));
    tree_->setItemWidget(item, column, editor);
    editor->setFocus();
    // Return and loss of focus both emit this signal, so clicking elsewhere stores the text too.
    connect(editor, &QLineEdit::editingFinished, this, &RoleManagerWidget::slotOnEditingFinished);
    editor_ = editor;
}

void RoleManagerWidget::closeEditor(int column)
{
    // Removing an editor that has the focus can make it emit editingFinished, which would enter
    // slotOnEditingFinished() again halfway through closing.
    if (editor_)
        disconnect(editor_.data(), &QLineEdit::editingFinished, this, &RoleManagerWidget::slotOnEditingFinished);
    // Taking the editor out of its cell deletes it.
    if (editedRow_)
        tree_->removeItemWidget(editedRow_, column);
    else if (editor_)
        editor_->deleteLater();
    // With both pointers cleared, a late call of slotOnEditingFinished() stops at its first check.
    editor_ = nullptr;
    editedRow_ = nullptr;
    toolBar_->setEnabled(true);
}

void RoleManagerWidget::slotOnEditingFinished()
{
    QLineEdit* editor = editor_.data();
    QTreeWidgetItem* row = editedRow_;
    // A signal from an editor that has since been replaced is ignored.
    if (!editor || !row || sender() != editor)
        return;
    const QString text = editor->text().trimmed();
    BodyDimension* profile = profileOf(row);
    if (row->parent()) {
        // An empty text keeps the old length. The comparison is on text: "42.5" over "42.50"
        // counts as a change, stores the same number and shows "42.50" again.
        if (!text.isEmpty() && text != row->text(1) && profile) {
            const double x = text.toDouble();
            row->setText(1, lengthText(x));
            // The position among the siblings picks the field in kSegments.
            const int index = row->parent()->indexOfChild(row);
            BodySegmentLengths* l = profile->beginEdit();
            if (index >= 0 && index < 12)
                l->*kSegments[index].field = x;
            profile->endEdit();
        }
        closeEditor(1);
        return;
    }
    if (!text.isEmpty() && profile && text != profile->name()) {
        // The row's own profile is skipped, and the comparison is case-sensitive, so "anna" is
        // accepted beside "Anna".
        for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
            if (it.key() == row || it.value()->name() != text)
                continue;
            // The box takes the focus from the editor, which would emit editingFinished again and
            // open a second box for the same name.
            disconnect(editor, &QLineEdit::editingFinished, this, &RoleManagerWidget::slotOnEditingFinished);
            message(tr("The Body Size name has existed!"), 2, false);
            // Only addresses are compared; the local pointer may refer to a deleted editor by now
            // and is used only if it is still the current one.
            if (editor_ != editor)
                return;  // the editor went while the box was open
            // The old name comes back and the editor stays open for another try.
            editor->setText(row->text(0));
            editor->selectAll();
            editor->setFocus();
            connect(editor, &QLineEdit::editingFinished, this, &RoleManagerWidget::slotOnEditingFinished);
            return;
        }
        row->setText(0, text);
        profile->setName(text);
        profile->endEdit();
    }
    closeEditor(0);
}

void RoleManagerWidget::slotOnRename()
{
    const QList<QTreeWidgetItem*> chosen = tree_->selectedItems();
    // With a length row selected, column 0 is its label, so the call returns without opening an
    // editor.
    if (!chosen.isEmpty())
        slotOnItemDoubleClicked(chosen.first(), 0);
}

// ---- context menu

QMenu* RoleManagerWidget::contextMenuFor(QTreeWidgetItem* row)
{
    // Only profile rows found in the map have a menu. The menu is returned unshown, and the caller
    // shows it and disposes of it.
    if (!row || row->parent() || !rows_.contains(row))
        return nullptr;
    auto* menu = new QMenu(this);
    menu->addAction(tr("Rename"), this, &RoleManagerWidget::slotOnRename);
    menu->addAction(tr("Export"), this, &RoleManagerWidget::slotOnExport);
    menu->addAction(tr("Delete"), this, &RoleManagerWidget::slotOnDeleteBody);
    return menu;
}

void RoleManagerWidget::slotOnItemPressed(QTreeWidgetItem* item, int)
{
    // The tree reports a press of each mouse button; the menu is for the right one.
    if (!(QGuiApplication::mouseButtons() & Qt::RightButton))
        return;
    QMenu* menu = contextMenuFor(item);
    if (!menu)
        return;
    // Blocks until the menu closes. The chosen command works on the tree's selection, not on
    // `item`.
    menu->exec(QCursor::pos());
    menu->deleteLater();
}

// ---- recording and size

void RoleManagerWidget::OnBeginRecord(const QString&)
{
    tree_->setEnabled(false);
    toolBar_->setEnabled(false);
}

void RoleManagerWidget::OnEndRecord(const QString&)
{
    tree_->setEnabled(true);
    toolBar_->setEnabled(true);
}

void RoleManagerWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Integer half of the new width: 301 gives 150 for the labels, and the last column stretches
    // over the rest.
    tree_->setColumnWidth(0, event->size().width() / 2);
}
