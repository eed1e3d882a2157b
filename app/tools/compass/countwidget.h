#pragma once
// The count-down before the collection: a translucent window over the wizard that counts
// down once per step of the timer table and then starts the collection.
#include <QWidget>

class CountWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CountWidget(QWidget* parent = nullptr);

    // Covers the parent dialog and counts down from n.
    void start(int n);
    // Ends a count-down without starting the collection.
    void stop();
    int count() const { return count_; }
    bool running() const { return timer_ != 0; }

signals:
    void sig_startCollectData();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int count_ = 0;
    int timer_ = 0;
};
