/*
 * Filters events to keep the wheel from changing value controls inside scroll areas. guards()
 * decides from a widget's type and ancestors whether it is concerned. eventFilter() uses that
 * answer twice: on polish or a new parent it removes wheel focus, and on a wheel event over an
 * unfocused control it sends a copy to the scroll area's viewport and stops the original.
 */
#include "app/shell/widgets/wheelguard.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

WheelGuard::WheelGuard(QObject* parent)
    : QObject(parent)
{}

WheelGuard::~WheelGuard() = default;

bool WheelGuard::guards(const QWidget* w)
{
    if (!w)
        return false;
    // A scroll bar is also a QAbstractSlider, but scrolling is its purpose, so it is left out.
    const bool valueControl = qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        (qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w));
    if (!valueControl)
        return false;
    // The nearest deciding ancestor wins. The window test comes last so that a scroll area which
    // is itself a window still counts.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(p))
            return false;  // a combo's own list, a cell editor
        if (qobject_cast<const QScrollArea*>(p))
            return true;
        if (p->isWindow())
            return false;
    }
    return false;
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Polish:
    // Polish comes once, so a control moved into a scroll area later is caught by its change of
    // parent.
    case QEvent::ParentChange:
        // The wheel never gives these controls the focus; a click or Tab does.
        if (guards(w) && (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            w->setFocusPolicy(Qt::StrongFocus);
        return false;
    case QEvent::Wheel:
        if (guards(w) && !w->hasFocus()) {
            // The control keeps its value; the scroll area around it gets the wheel.
            QScrollArea* area = nullptr;
            for (QWidget* p = w->parentWidget(); p && !area; p = p->parentWidget())
                area = qobject_cast<QScrollArea*>(p);
            if (area) {
                auto* wheel = static_cast<QWheelEvent*>(event);
                QWidget* viewport = area->viewport();
                // The position must be in the receiver's own coordinates, so it is worked out
                // afresh from the global one.
                const QPointF at = viewport->mapFromGlobal(wheel->globalPosition().toPoint());
                QWheelEvent passed(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                    wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
                // The copy passes through this filter again, but a viewport is not a value
                // control, so it goes on untouched. Delivery is synchronous, which allows an event
                // on the stack.
                QCoreApplication::sendEvent(viewport, &passed);
            }
            // Both steps are needed: for wheel events Qt goes on to the parent widget unless the
            // event is accepted as well as filtered, and the panel would then scroll twice.
            event->accept();
            return true;
        }
        return false;
    default:
        return false;
    }
}
