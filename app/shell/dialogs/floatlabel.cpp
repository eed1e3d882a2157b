#include "app/shell/dialogs/floatlabel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimerEvent>

namespace {
int g_interval = FloatLabel::kHideIntervalMs;
}

int FloatLabel::hideInterval()
{
    return g_interval;
}

void FloatLabel::setHideInterval(int ms)
{
    g_interval = ms > 0 ? ms : kHideIntervalMs;
}

FloatLabel::FloatLabel(QWidget* parent)
    : QLabel(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FloatLabel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    // Light text on a dark plate: readable with and without a compositing window manager.
    setStyleSheet(QStringLiteral("FloatLabel { color: #F0F0F0; background-color: rgba(20, 20, 20, 170);"
                                 " border-radius: 8px; padding: 6px 16px; }"));
    retranslateUi();
    // The window reaches its full-screen size after the hint showed: it follows.
    if (parent)
        parent->installEventFilter(this);
}

void FloatLabel::retranslateUi()
{
    setText(tr("<h1>Press \"ESC\" to exit full screen.</h1>"));
    resize(sizeHint());
    place();
}

void FloatLabel::place()
{
    // A top-level tool window: screen coordinates.
    if (QWidget* p = parentWidget()) {
        const QPoint origin = p->mapToGlobal(QPoint(0, 0));
        move(origin.x() + (p->width() - width()) / 2, origin.y() + 150);
    }
}

void FloatLabel::setVisible(bool visible)
{
    if (timer_) {
        killTimer(timer_);
        timer_ = 0;
    }
    if (visible) {
        place();
        timer_ = startTimer(g_interval, Qt::CoarseTimer);
    }
    QLabel::setVisible(visible);
}

void FloatLabel::timerEvent(QTimerEvent* event)
{
    // A stale event of a timer killed at a later showing does nothing.
    if (timer_ && event->timerId() == timer_) {
        hide();
        return;
    }
    QLabel::timerEvent(event);
}

bool FloatLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && isVisible() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QLabel::eventFilter(watched, event);
}

bool FloatLabel::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        if (QWidget* p = parentWidget()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            QCoreApplication::postEvent(
                p, new QKeyEvent(QEvent::KeyPress, key->key(), key->modifiers(), QStringLiteral("postedevent")));
        }
    }
    return QLabel::event(event);
}
