/*
 * Draws columns 3 and 4 of a device table itself and leaves the other columns to QItemDelegate. A
 * state cell is asked for FailedRole first, and only when that is false does its display value
 * choose between the two pictures.
 */
#include "app/tools/firmware/myitemdelegate.h"

#include "app/tools/firmware/devicemodel.h"
#include "resources/upgrade/upgrade_resources.h"

#include <QColor>
#include <QPainter>

MyItemDelegate::MyItemDelegate(QObject* parent)
    : QItemDelegate(parent)
{
    // Comes before the pixmaps because ":/" paths can be loaded only from registered resources.
    initUpgradeResources();
    need_ = QPixmap(QStringLiteral(":/pic/resources/pic/need_update.png"));
    noNeed_ = QPixmap(QStringLiteral(":/pic/resources/pic/no_need_update.png"));
}

void MyItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() != 3 && index.column() != 4) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    if (index.data(DeviceModel::FailedRole).toBool()) {
        // The image's update was started and did not finish.
        painter->save();
        // The save and restore around this keep the red pen from reaching cells painted later with
        // the same painter.
        painter->setPen(QColor(235, 80, 80));
        painter->drawText(option.rect, Qt::AlignCenter, tr("Failed"));
        painter->restore();
        return;
    }
    const QPixmap& picture = index.data(Qt::DisplayRole).toBool() ? need_ : noNeed_;
    const QPoint centre = option.rect.center();
    // The picture is drawn unscaled around the cell's centre: 16 pixels wide with the centre at x
    // 50, it starts at 42.
    painter->drawPixmap(centre.x() - picture.width() / 2, centre.y() - picture.height() / 2, picture);
}
