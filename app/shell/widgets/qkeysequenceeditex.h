#pragma once

#include <QKeySequenceEdit>

class QLineEdit;
class QTreeWidgetItem;

// Key-sequence editor placed in a tree row: focus or a press selects the row,
// losing focus deselects it.
class qkeysequenceeditex : public QKeySequenceEdit
{
    Q_OBJECT
public:
    explicit qkeysequenceeditex(const QKeySequence& sequence, QWidget* parent = nullptr);

    QTreeWidgetItem* m_treeItem = nullptr; // not owned; set by the owner

    QLineEdit* lineEdit() const { return m_lineEdit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectItem();
    void deselectItem();

    QLineEdit* m_lineEdit = nullptr;
};
