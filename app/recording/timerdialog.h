#pragma once
// A dialog that counts down once a second while it runs modally; subclasses react to
// each tick through a callback.
#include <QDialog>

#include <functional>

class TimerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TimerDialog(QWidget* parent = nullptr);
    ~TimerDialog() override;

    void setTickCallback(std::function<void(int)> callback);
    int remaining() const { return m_remaining; }
    // One step of the count: down by one, the callback, and the timer stopped at zero.
    void tick();

    // The tick interval of dialogs made from now on (1000 ms unless changed; tests).
    static void setTickInterval(int ms);
    static int tickInterval();

public slots:
    int exec() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int m_remaining = 15;
    int m_timerId = 0;
    int m_interval = 1000;
    std::function<void(int)> m_tick;
};
