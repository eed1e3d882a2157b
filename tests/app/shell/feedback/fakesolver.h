/*
 * Lets a test drive playback and solving observers by hand: code under test registers through the
 * two source interfaces, then the test passes a callable that runs on each registered observer in
 * the calling thread. One mutex guards both lists and stays held for the whole notification. The
 * pointers are not owned, so an observer has to leave before it is destroyed.
 */
#pragma once

#include "app/shell/feedback/solvernotices.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace feedbacktest {

// Stands in for the play controller and the actor solver: keeps the registered
// observers under a mutex and calls every one of them in registration order.
class FakeSolver : public PlaybackSource, public SolvingSource
{
public:
    void addDelegate(PlaybackDelegate* d) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_delegates.push_back(d);
    }
    void removeDelegate(PlaybackDelegate* d) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_delegates.erase(std::remove(m_delegates.begin(), m_delegates.end(), d), m_delegates.end());
    }
    void addSolvingFactorsListener(SolvingFactorsListener* l) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listeners.push_back(l);
    }
    void removeSolvingFactorsListener(SolvingFactorsListener* l) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
    }

    void playback(const std::function<void(PlaybackDelegate*)>& notice)
    {
        // std::mutex is not recursive, so a notice must not register, remove or count observers on
        // this object from the same thread. Holding the lock also keeps the list from changing
        // under the loop.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (PlaybackDelegate* d : m_delegates)
            notice(d);
    }
    void solving(const std::function<void(SolvingFactorsListener*)>& notice)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (SolvingFactorsListener* l : m_listeners)
            notice(l);
    }
    size_t delegateCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_delegates.size();
    }
    size_t listenerCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_listeners.size();
    }

private:
    std::mutex m_mutex;
    std::vector<PlaybackDelegate*> m_delegates;
    std::vector<SolvingFactorsListener*> m_listeners;
};

} // namespace feedbacktest
