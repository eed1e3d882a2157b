#pragma once
// Edits the file names of the export dialog's actor table in place: every keystroke reaches
// the cell at once, and leaving the cell closes the editor.
#include <QStyledItemDelegate>

class ActorItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ActorItemDelegate(QObject* parent = nullptr)
        : QStyledItemDelegate(parent)
    {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

public slots:
    void textChanged();
    void textEdited();
};
