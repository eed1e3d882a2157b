#pragma once

#include <QWidget>

// A plain container whose mouse presses, releases and moves end here and never
// reach its parents (a click on an empty part of a panel does not drag its dock).
class QWidgetEx : public QWidget
{
    Q_OBJECT
public:
    explicit QWidgetEx(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
