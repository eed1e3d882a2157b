#pragma once
// Paints the two state columns of the device tables as pictures: a red mark when the image
// needs an update, a green one when not.
#include <QItemDelegate>
#include <QPixmap>

class MyItemDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit MyItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    const QPixmap& needPicture() const { return need_; }
    const QPixmap& noNeedPicture() const { return noNeed_; }

private:
    QPixmap need_;
    QPixmap noNeed_;
};
