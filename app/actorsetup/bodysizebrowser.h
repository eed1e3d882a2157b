#pragma once
// The tree of body-size profiles: two columns without a header, a grid line under every
// row and beside each segment's label.
#include <QTreeWidget>

class BodySizeBrowser : public QTreeWidget
{
    Q_OBJECT
public:
    explicit BodySizeBrowser(QWidget* parent = nullptr);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
