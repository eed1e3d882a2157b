/*
 * Empty mouse handlers leave each event accepted, so Qt does not pass it on.
 */
#include "app/shell/widgets/qwidgetex.h"

QWidgetEx::QWidgetEx(QWidget* parent)
    : QWidget(parent)
{
}

void QWidgetEx::mousePressEvent(QMouseEvent*) {}

void QWidgetEx::mouseReleaseEvent(QMouseEvent*) {}

void QWidgetEx::mouseMoveEvent(QMouseEvent*) {}
