/*
 * Builds a tree with one row and one key editor for each usable entry of the shortcut manager, and
 * writes the edited keys back on saving. rows_ links each tree row to its entry, while the editor
 * is looked up through the tree, so refresh rebuilds both together. Edits live only in the editors
 * until save. Each edit runs DoJudge, which works out all marks afresh and sets conflict_, the
 * flag that makes save refuse.
 */
#include "app/shell/dialogs/settingshortcut.h"

#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/widgets/qkeysequenceeditex.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The mark is kept as data beside the icon, because an icon cannot be asked which picture it
// shows.
constexpr int kConflictRole = Qt::UserRole + 1;

QIcon markIcon(bool conflict)
{
    QIcon icon(conflict ? QStringLiteral(":/icon/resources/icon/Error.ico")
                        : QStringLiteral(":/icon/resources/icon/right.ico"));
    // An icon made from a missing file is not null, but it offers no sizes, so this is the test
    // that leads to the style's standard icon.
    if (!icon.availableSizes().isEmpty())
        return icon;
    return QApplication::style()->standardIcon(conflict ? QStyle::SP_MessageBoxCritical : QStyle::SP_DialogApplyButton);
}

}  // namespace

settingshortcut::settingshortcut(QWidget* parent)
    : SettingsPageTemplate(parent)
{
    setObjectName(QStringLiteral("settingshortcut"));
    auto* layout = new QVBoxLayout(this);
    defaults_ = new QPushButton(tr("Set default"), this);
    defaults_->setObjectName(QStringLiteral("pushButton"));
    defaults_->setFixedSize(91, 23);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("treeWidget"));
    layout->addWidget(defaults_, 0, Qt::AlignLeft);
    layout->addWidget(tree_, 1);
    connect(defaults_, &QPushButton::clicked, this, &settingshortcut::on_pushButton_clicked);
    refresh();
}

QString settingshortcut::title() const
{
    return tr("Shortcuts");
}

void settingshortcut::refresh()
{
    tree_->clear();
    // Clearing the tree deleted the rows that serve as keys here, so the map must be emptied with
    // it.
    rows_.clear();
    tree_->setColumnCount(2);
    tree_->setHeaderLabels({QObject::tr("Function"), QObject::tr("Key")});
    tree_->setColumnWidth(0, 275);
    tree_->setColumnWidth(1, 188);
    // Reset here too, because fillTree returns before DoJudge when there is no shortcut manager.
    conflict_ = false;
    fillTree();
}

void settingshortcut::fillTree()
{
    YTShortCutManager* manager = shellContext().shortcutManager;
    if (!manager)
        return;
    // The map is ordered by default key, which gives the row order.
    const QMap<QKeySequence, ShortcutEntry> table = manager->shortcuts();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const ShortcutEntry& entry = it.value();
        if (!entry.shortcut)
            continue;
        auto* row = new QTreeWidgetItem;
        row->setText(0, entry.title ? entry.title() : QString());
        mark(row, false);
        // The row has to be in the tree before setItemWidget can attach an editor to it.
        tree_->addTopLevelItem(row);
        rows_.insert(row, entry);
        // Starts with the key in use, not the default. The signal is connected only afterwards, so
        // this first value does not set off a check of a half-filled tree.
        auto* editor = new qkeysequenceeditex(entry.shortcut->key(), tree_);
        editor->m_treeItem = row;
        connect(editor, &QKeySequenceEdit::keySequenceChanged, this, &settingshortcut::DoJudge);
        tree_->setItemWidget(row, 1, editor);
    }
    // Keys that already collide in the user's file are marked from the start.
    DoJudge();
}

qkeysequenceeditex* settingshortcut::editorOf(QTreeWidgetItem* row) const
{
    return qobject_cast<qkeysequenceeditex*>(tree_->itemWidget(row, 1));
}

bool settingshortcut::isMarked(const QTreeWidgetItem* row)
{
    return row && row->data(0, kConflictRole).toBool();
}

void settingshortcut::mark(QTreeWidgetItem* row, bool conflict)
{
    row->setIcon(0, markIcon(conflict));
    row->setData(0, kConflictRole, conflict);
}

// One pass remembers the first row for each key text. With Ctrl+S in rows 1, 2 and 4, row 1 is
// first cleared, row 2 then marks 1 and 2, and row 4 marks 1 and 4. Clearing each first occurrence
// also removes marks left from an earlier check. Two empty editors have equal text and count as a
// conflict.
void settingshortcut::DoJudge()
{
    conflict_ = false;
    QHash<QString, QTreeWidgetItem*> seen;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = tree_->topLevelItem(i);
        qkeysequenceeditex* editor = editorOf(row);
        if (!editor)
            continue;
        const QString key = editor->keySequence().toString(QKeySequence::PortableText);
        if (QTreeWidgetItem* first = seen.value(key)) {
            mark(first, true);
            mark(row, true);
            conflict_ = true;
        } else {
            mark(row, false);
            seen.insert(key, row);
        }
    }
}

void settingshortcut::on_pushButton_clicked()
{
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        if (qkeysequenceeditex* editor = editorOf(it.key())) {
            // Blocked so that the check runs once at the end, not against a mixture of old and
            // default keys. The defaults take effect only on saving.
            const QSignalBlocker block(editor);
            editor->setKeySequence(it.value().defaultKey);
        }
    }
    DoJudge();
}

bool settingshortcut::save()
{
    if (conflict_) {
        if (YTGuiManager* gui = shellContext().guiManager)
            gui->messageBox(tr("Shortcut conflict!"), 3);
        return false;
    }
    // Reached only without conflicts; all keys are set before the manager saves them.
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        qkeysequenceeditex* editor = editorOf(it.key());
        if (editor && it.value().shortcut)
            it.value().shortcut->setKey(editor->keySequence());
    }
    if (YTShortCutManager* manager = shellContext().shortcutManager)
        manager->saveShortcuts();
    return true;
}
