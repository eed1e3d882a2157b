/*
 * Keeps a tree row's selection in step with the focus of the editor placed in it. The constructor
 * looks up the line edit in the base class's layout and filters the events of both; if it is not
 * found, no filter is installed and the row is left alone.
 */
#include "app/shell/widgets/qkeysequenceeditex.h"

#include <QEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

qkeysequenceeditex::qkeysequenceeditex(const QKeySequence& sequence, QWidget* parent)
    : QKeySequenceEdit(sequence, parent)
{
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    if (box && box->count() > 0) {
        box->setContentsMargins(1, 1, 1, 1);
        if (auto* edit = qobject_cast<QLineEdit*>(box->itemAt(0)->widget())) {
            m_lineEdit = edit;
            edit->setReadOnly(true);
            edit->installEventFilter(this);
            edit->setFocusPolicy(Qt::ClickFocus);
            installEventFilter(this);
            setMouseTracking(false);
        }
    }
    setAttribute(Qt::WA_Hover);
}

void qkeysequenceeditex::selectItem()
{
    // The item may be unset or not yet in a tree; then there is no row to select.
    if (!m_treeItem || !m_treeItem->treeWidget())
        return;
    m_treeItem->treeWidget()->setCurrentItem(m_treeItem);
    m_treeItem->setSelected(true);
}

void qkeysequenceeditex::deselectItem()
{
    if (m_lineEdit)
        m_lineEdit->deselect();
    if (!m_treeItem || !m_treeItem->treeWidget())
        return;
    m_treeItem->setSelected(false);
}

bool qkeysequenceeditex::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == this || watched == m_lineEdit)
            selectItem();
        break;
    case QEvent::FocusOut:
        if (watched == this || watched == m_lineEdit)
            deselectItem();
        break;
    // A press selects the row even when the line edit already has focus and no FocusIn follows.
    case QEvent::MouseButtonPress:
        if (watched == m_lineEdit)
            selectItem();
        break;
    default:
        break;
    }
    return QKeySequenceEdit::eventFilter(watched, event);
}
