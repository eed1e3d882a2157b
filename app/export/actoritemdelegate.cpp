/*
 * Edits a table cell in a line edit and mirrors the text into the model during typing. A text
 * change runs through textChanged and commitData, on which the view calls setModelData; when the
 * model's change comes back through setEditorData, equal text is ignored, which ends the loop.
 */
#include "app/export/actoritemdelegate.h"

#include <QLineEdit>

QWidget* ActorItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    const QRect r = option.rect;
    // QRect::right() is left + width - 1, so 10 to 109 needs the + 1 to give 100.
    editor->resize(r.right() - r.left() + 1, r.bottom() - r.top() + 1);
    connect(editor, &QLineEdit::textChanged, this, &ActorItemDelegate::textChanged);
    connect(editor, &QLineEdit::editingFinished, this, &ActorItemDelegate::textEdited);
    return editor;
}

void ActorItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The cell follows every keystroke: setting the same text again would move the cursor.
    if (line && line->text() != text)
        line->setText(text);
}

void ActorItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        return;
    model->setData(index, line->text(), Qt::DisplayRole);
    model->setData(index, line->text(), Qt::EditRole);
}

void ActorItemDelegate::textChanged()
{
    // sender() is the line edit that emitted the signal; called directly, the slot does nothing.
    if (auto* editor = qobject_cast<QWidget*>(sender()))
        emit commitData(editor);
}

void ActorItemDelegate::textEdited()
{
    if (auto* editor = qobject_cast<QWidget*>(sender()))
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}
