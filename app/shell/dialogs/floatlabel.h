#pragma once
#include <QLabel>

// The full-screen hint: a frameless, translucent tool window near the top centre of its
// parent, kept there while the parent moves or resizes. Every showing starts its hide
// timer afresh; key presses go on to the parent.
class FloatLabel : public QLabel
{
    Q_OBJECT
public:
    static constexpr int kHideIntervalMs = 2000;

    explicit FloatLabel(QWidget* parent = nullptr);
    int hideTimerId() const { return timer_; }

    // The hide interval of every hint (kHideIntervalMs unless changed; tests scale it).
    static int hideInterval();
    static void setHideInterval(int ms);

public slots:
    void setVisible(bool visible) override;
    void retranslateUi();

protected:
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    int timer_ = 0;
};
