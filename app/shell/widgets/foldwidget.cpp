/*
 * Folds a panel to the height of its title and reports the change in height. The panel emits the
 * signed difference, and a container connected through addPanel() adds it to its inner widget's
 * height.
 */
#include "app/shell/widgets/foldwidget.h"

#include <QVBoxLayout>

foldwidgettitle::foldwidgettitle(QWidget* parent)
    : QWidget(parent)
{
}

foldwidget::foldwidget(QWidget* parent)
    : QWidget(parent)
{
}

void foldwidget::setWidgets(QWidget* title, QWidget* content)
{
    // A widget takes a new layout only when it has none. Deleting the layout leaves the widgets it
    // arranged alive.
    delete layout();
    m_title = title;
    m_content = content;
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (title)
        box->addWidget(title);
    if (content)
        box->addWidget(content);
    if (m_expandedHeight <= 0)
        m_expandedHeight = (title ? title->sizeHint().height() : 0) + (content ? content->sizeHint().height() : 0);
}

void foldwidget::slotFlodButtonClicked()
{
    const int titleHeight = m_title ? m_title->height() : 0;
    int offset = 0;
    m_folded = !m_folded;
    if (m_folded) {
        // Saved first, because setFixedHeight() overwrites both limits.
        m_savedMaximumHeight = maximumHeight();
        m_savedMinimumHeight = minimumHeight();
        setFixedHeight(titleHeight);
        if (m_content)
            m_content->hide();
        // With a title of 24 and an expanded height of 200 this is -176; unfolding gives +176.
        offset = titleHeight - m_expandedHeight;
    } else {
        if (m_content)
            m_content->show();
        setMaximumHeight(m_savedMaximumHeight);
        setFixedHeight(m_expandedHeight);
        // The fixed height forced the size; restoring the limits makes the panel resizable again.
        setMaximumHeight(m_savedMaximumHeight);
        setMinimumHeight(m_savedMinimumHeight);
        offset = m_expandedHeight - titleHeight;
    }
    emit sigVisibleChanged(this, offset);
}

foldwidgetcontainer::foldwidgetcontainer(QWidget* parent)
    : QWidget(parent)
{
}

void foldwidgetcontainer::addPanel(foldwidget* panel)
{
    connect(panel, &foldwidget::sigVisibleChanged, this, &foldwidgetcontainer::slotVisibleChanged);
}

void foldwidgetcontainer::slotVisibleChanged(foldwidget*, int offset)
{
    if (m_inner)
        m_inner->setFixedHeight(m_inner->maximumHeight() + offset);
}
