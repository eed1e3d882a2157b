#pragma once
// Serves a Hub on a pseudo-terminal in real time: the master side is always drained,
// answers and motion leave when they are due.
#include <atomic>
#include <string>
#include <thread>

#include "tools/hubsim/hub.h"

namespace hubsim {

class PtyLink {
public:
    explicit PtyLink(Hub& hub);
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    // Opens the pair in raw mode; the slave path is valid once this returned true.
    bool open();
    const std::string& slavePath() const { return slavePath_; }
    void start();
    void stop();
    // Closes the master side now, as a hub that went away.
    void closeMaster();

    static int64_t nowMs();

private:
    void run();

    Hub& hub_;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closeRequested_{false};
};

} // namespace hubsim
