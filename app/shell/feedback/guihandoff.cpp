/*
 * Hands work to the object's thread through a locked queue and a queued call.
 */
#include "app/shell/feedback/guihandoff.h"

#include <QThread>

GuiHandoff::GuiHandoff(QObject* parent)
    : QObject(parent)
{
}

bool GuiHandoff::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

void GuiHandoff::post(std::function<void()> work)
{
    if (onOwnThread()) {
        work();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
}

void GuiHandoff::drain()
{
    // The batch is swapped out so that work runs unlocked and other threads can post meanwhile.
    // One drain may empty the queue for several; the later ones find nothing.
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        work.swap(m_queue);
    }
    for (auto& w : work)
        w();
}
