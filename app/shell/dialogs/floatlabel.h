#pragma once
#include <QLabel>

// The full-screen hint: a frameless, translucent tool window at the top centre of its
// parent that hides itself 2000 ms after each show and posts key presses to its parent.
class FloatLabel : public QLabel
{
    Q_OBJECT
public:
    explicit FloatLabel(QWidget* parent = nullptr);
    void retranslateUi();
    int hideTimerId() const { return timer_; }

protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();
    int timer_ = 0;
};
