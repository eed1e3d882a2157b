#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

// Runs work on the thread of this object: at once when posted from it, otherwise queued
// under a mutex and run by a queued call there. Nothing of the work runs on the caller's
// thread when that is another one.
class GuiHandoff : public QObject
{
    Q_OBJECT
public:
    explicit GuiHandoff(QObject* parent = nullptr);

    void post(std::function<void()> work);
    bool onOwnThread() const;

private:
    void drain();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
};
