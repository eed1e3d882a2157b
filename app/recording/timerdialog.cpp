/*
 * Runs a modal dialog with a countdown from 15: exec starts the timer, each tick lowers the count
 * and reports it, and the timer stops at zero. Nothing here closes the dialog at zero; that is
 * left to the callback.
 */
#include "app/recording/timerdialog.h"

#include <QTimerEvent>

namespace {
int g_timerDialogInterval = 1000;
}  // namespace

TimerDialog::TimerDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
    , m_interval(g_timerDialogInterval)
{
}

TimerDialog::~TimerDialog() = default;

void TimerDialog::setTickCallback(std::function<void(int)> callback)
{
    m_tick = std::move(callback);
}

void TimerDialog::setTickInterval(int ms)
{
    // Zero and negative values fall back to 1000. Existing dialogs keep the interval they copied
    // when made.
    g_timerDialogInterval = ms > 0 ? ms : 1000;
}

int TimerDialog::tickInterval()
{
    return g_timerDialogInterval;
}

int TimerDialog::exec()
{
    m_timerId = startTimer(m_interval, Qt::CoarseTimer);
    return QDialog::exec();
}

void TimerDialog::timerEvent(QTimerEvent* event)
{
    if (m_timerId != 0 && event->timerId() == m_timerId) tick();
    QDialog::timerEvent(event);
}

void TimerDialog::tick()
{
    --m_remaining;
    if (m_tick) m_tick(m_remaining);
    if (m_remaining <= 0 && m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}
