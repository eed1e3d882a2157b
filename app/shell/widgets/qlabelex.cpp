/*
 * Hands mouse events to QWidget's handlers, which ignore them so the parent gets them, and skips
 * QLabel's link and selection handling.
 */
#include "app/shell/widgets/qlabelex.h"

QLabelEx::QLabelEx(QWidget* parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void QLabelEx::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}

void QLabelEx::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

void QLabelEx::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
}
