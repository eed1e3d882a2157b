#include "tools/hubsim/ptylink.h"

#include "tools/ptyclaim/ptyclaim.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

namespace hubsim {

PtyLink::PtyLink(Hub& hub) : hub_(hub) {}

PtyLink::~PtyLink()
{
    stop();
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

int64_t PtyLink::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool PtyLink::open()
{
    std::string name;
    if (!ptyclaim::open(&master_, &slave_, &name))
        return false;
    termios t{};
    if (::tcgetattr(slave_, &t) != 0)
        return false;
    ::cfsetispeed(&t, B921600);
    ::cfsetospeed(&t, B921600);
    if (::tcsetattr(slave_, TCSANOW, &t) != 0)
        return false;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    slavePath_ = name;
    return true;
}

void PtyLink::start()
{
    if (thread_.joinable() || master_ < 0)
        return;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void PtyLink::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void PtyLink::closeMaster()
{
    closeRequested_ = true;
}

void PtyLink::run()
{
    Bytes backlog;
    size_t backlogPos = 0;
    uint8_t buf[4096];
    while (!stop_) {
        if (closeRequested_ || hub_.disconnected()) {
            if (master_ >= 0) {
                ::close(master_);
                master_ = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const int64_t now = nowMs();
        if (backlogPos >= backlog.size()) {
            backlog.clear();
            backlogPos = 0;
        }
        hub_.takeDue(now, backlog);
        // Sleeps until the millisecond of the next event begins: a timeout counted from the
        // truncated millisecond would wake up to a millisecond after it.
        using namespace std::chrono;
        nanoseconds wait = milliseconds(5);
        const int64_t next = hub_.nextEventMs();
        if (next != INT64_MAX) {
            const nanoseconds left = steady_clock::time_point(milliseconds(next)) - steady_clock::now();
            wait = std::clamp<nanoseconds>(left, nanoseconds(0), wait);
        }
        const timespec timeout{time_t(wait.count() / 1000000000), long(wait.count() % 1000000000)};
        pollfd p{master_, POLLIN, 0};
        if (backlogPos < backlog.size())
            p.events |= POLLOUT;
        const int r = ::ppoll(&p, 1, &timeout, nullptr);
        if (r < 0 && errno != EINTR)
            break;
        if (r > 0 && (p.revents & POLLIN)) {
            for (;;) {
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0)
                    break;
                hub_.receive(buf, size_t(n), nowMs());
            }
        }
        if (backlogPos < backlog.size() && (r == 0 || (p.revents & POLLOUT))) {
            const ssize_t n = ::write(master_, backlog.data() + backlogPos, backlog.size() - backlogPos);
            if (n > 0)
                backlogPos += size_t(n);
        }
    }
}

} // namespace hubsim
