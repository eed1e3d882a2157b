#include "app/shell/dialogs/floatlabel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimerEvent>

FloatLabel::FloatLabel(QWidget* parent)
    : QLabel(parent, Qt::FramelessWindowHint | Qt::Tool)
{
    setObjectName(QStringLiteral("FloatLabel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    retranslateUi();
}

void FloatLabel::retranslateUi()
{
    setText(tr("<h1>Press \"ESC\" to exit full screen.</h1>"));
    adjustSize();
    place();
}

void FloatLabel::place()
{
    if (QWidget* p = parentWidget()) {
        const QPoint origin = p->mapToGlobal(QPoint(0, 0));
        move(origin.x() + (p->width() - width()) / 2, origin.y() + 150);
    }
}

void FloatLabel::showEvent(QShowEvent* event)
{
    place();
    if (timer_) killTimer(timer_);
    timer_ = startTimer(2000);
    QLabel::showEvent(event);
}

void FloatLabel::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timer_) {
        killTimer(timer_);
        timer_ = 0;
        hide();
        return;
    }
    QLabel::timerEvent(event);
}

void FloatLabel::keyPressEvent(QKeyEvent* event)
{
    if (QWidget* p = parentWidget()) {
        QCoreApplication::postEvent(p, new QKeyEvent(event->type(), event->key(), event->modifiers(), event->text(),
                                                     event->isAutoRepeat(), static_cast<ushort>(event->count())));
        return;
    }
    QLabel::keyPressEvent(event);
}
