/*
 * Paints the grid lines on top of the rows the base class has drawn, in the colour the current
 * style gives for tables.
 */
#include "app/actorsetup/bodysizebrowser.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>

BodySizeBrowser::BodySizeBrowser(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(2);
    header()->setVisible(false);
    setIndentation(20);
    setExpandsOnDoubleClick(false);
}

void BodySizeBrowser::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeWidget::drawRow(painter, option, index);
    painter->save();
    // The style returns the colour as an int that holds an RGB value, hence the cast below.
    const int hint = style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this);
    painter->setPen(QColor(static_cast<QRgb>(hint)));
    const QRect r = option.rect;
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    // Profile rows span both columns, so only rows without children get the line between them.
    if (!model()->hasChildren(index)) {
        const int x = r.left() + columnWidth(0);
        painter->drawLine(x, r.top(), x, r.top() + r.height());
    }
    painter->restore();
}
