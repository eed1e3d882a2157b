#pragma once

#include <QLabel>

// A label that lets mouse presses, releases and moves go on to its parent.
class QLabelEx : public QLabel
{
    Q_OBJECT
public:
    explicit QLabelEx(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
