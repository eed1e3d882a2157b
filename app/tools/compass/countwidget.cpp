/*
 * Counts down on a window timer, repainting itself and the dialog at each step, and emits the
 * start signal when the count reaches zero.
 */
#include "app/tools/compass/countwidget.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QTimerEvent>

#include "app/tools/compass/compasstimings.h"

CountWidget::CountWidget(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("CountWidget"));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(0.5);
    setFixedSize(690, 500);
}

void CountWidget::start(int n)
{
    if (QWidget* dialog = parentWidget())
        setGeometry(dialog->geometry());
    count_ = n;
    // A restart drops the running timer; otherwise two would tick and only the newer could be
    // stopped.
    if (timer_)
        killTimer(timer_);
    timer_ = startTimer(compasstool::timings().countDownMs);
    show();
    raise();
}

void CountWidget::stop()
{
    if (timer_)
        killTimer(timer_);
    timer_ = 0;
    hide();
}

void CountWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_)
        return;
    // With start(3) and 1000 ms steps the window repaints 2, 1 and 0, and the signal follows after
    // about three seconds.
    --count_;
    setAttribute(Qt::WA_TranslucentBackground);
    repaint();
    if (QWidget* dialog = parentWidget())
        dialog->repaint();
    if (count_ > 0)
        return;
    // Timer and window are gone before the signal, so a slot sees running() false and may start
    // again.
    killTimer(timer_);
    timer_ = 0;
    hide();
    emit sig_startCollectData();
}

void CountWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap back(QStringLiteral(":/wizard/resources/wizard/CountDownBack.png"));
    if (!back.isNull())
        painter.drawPixmap(QRect(0, 0, back.width(), back.height() - 240), back);
    QFont font(QStringLiteral("Calibri"), 80);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The corner points are inclusive, so the number is centred in a square of 148 pixels: 427 -
    // 280 + 1.
    painter.drawText(QRect(QPoint(280, 120), QPoint(427, 267)), Qt::AlignCenter, QStringLiteral("%1").arg(count_));
}
