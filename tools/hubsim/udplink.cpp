#include "tools/hubsim/udplink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace hubsim {

namespace {

int bindUdp(const std::string& ip, uint16_t port, std::string* error)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (error)
            *error = ip + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string hexPrefix(const uint8_t* d, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(digits[d[i] >> 4]);
        s.push_back(digits[d[i] & 15]);
    }
    return s;
}

} // namespace

size_t hubFrameLength(const uint8_t* f, size_t avail)
{
    if (avail < 8 || f[0] != 0xFD)
        return 0;
    switch (f[1]) {
    case 1: case 2: case 3: case 6: return 13;
    case 5: return 17;
    case 9: return 37;
    case 4: return f[6];
    case 11: return size_t(f[6]) | (size_t(f[7]) << 8);
    default: return 0;
    }
}

UdpLink::UdpLink(std::vector<UdpHubSetup> hubs, uint16_t hostPort) : hostPort_(hostPort)
{
    for (auto& setup : hubs) {
        auto s = std::make_unique<Served>();
        s->setup = std::move(setup);
        s->hub = std::make_unique<Hub>(s->setup.config);
        hubs_.push_back(std::move(s));
    }
}

UdpLink::~UdpLink()
{
    stop();
    for (auto& s : hubs_)
        if (s->fd >= 0)
            ::close(s->fd);
    if (announceFd_ >= 0)
        ::close(announceFd_);
    if (queryFd_ >= 0)
        ::close(queryFd_);
}

int64_t UdpLink::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void UdpLink::setLogger(std::function<void(const std::string&)> logger)
{
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        logger_ = std::move(logger);
    }
    for (auto& s : hubs_) {
        const std::string who = s->setup.address;
        s->hub->setLogger([this, who](const std::string& line) { log(who + " " + line); });
    }
}

void UdpLink::log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(logMutex_);
    if (logger_)
        logger_(line);
}

bool UdpLink::open(std::string* error)
{
    announceFd_ = bindUdp("0.0.0.0", kAnnouncePort, error);
    if (announceFd_ < 0)
        return false;
    queryFd_ = bindUdp("0.0.0.0", hostPort_, error);
    if (queryFd_ < 0)
        return false;
    for (auto& s : hubs_) {
        s->fd = bindUdp(s->setup.address, hostPort_, error);
        if (s->fd < 0)
            return false;
        const std::string& host = s->setup.config.hostAddress;
        const auto colon = host.find(':');
        if (s->setup.joinHost && colon != std::string::npos && !s->setup.config.streamAtStart) {
            s->hostIp = host.substr(0, colon);
            s->hostPort = uint16_t(std::atoi(host.c_str() + colon + 1));
            s->knewHostAt = nowMs();
            log(s->setup.address + " join host=" + host);
            sendRecord(*s);
        }
        if (s->setup.config.streamAtStart && colon != std::string::npos) {
            // A hub that was streaming before the host came up still knows where to send.
            s->hostIp = host.substr(0, colon);
            s->hostPort = uint16_t(std::stoi(host.substr(colon + 1)));
            s->knewHostAt = nowMs();
            s->hub->startStreamingAt(s->knewHostAt);
        }
    }
    return true;
}

void UdpLink::start()
{
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void UdpLink::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void UdpLink::setSilent(size_t hub, bool silent)
{
    if (hub < hubs_.size())
        hubs_[hub]->silent = silent;
}

void UdpLink::sendTo(Served& s, const uint8_t* data, size_t len)
{
    // A hub that went away ("disconnect") answers nothing, not even the search.
    if (s.hostIp.empty() || s.silent || s.hub->disconnected())
        return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(s.hostPort);
    if (inet_pton(AF_INET, s.hostIp.c_str(), &a.sin_addr) != 1)
        return;
    ::sendto(s.fd, data, len, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

void UdpLink::handleAnnouncement(const uint8_t* d, size_t n, int64_t now)
{
    // "OK", address text, a zero byte, decimal port, CR, LF.
    if (n < 6 || d[0] != 'O' || d[1] != 'K')
        return;
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(d + 2, 0, n - 2));
    if (!zero)
        return;
    const std::string ip(reinterpret_cast<const char*>(d + 2), size_t(zero - d - 2));
    std::string port;
    for (const uint8_t* p = zero + 1; p < d + n && *p >= '0' && *p <= '9'; ++p)
        port.push_back(char(*p));
    if (port.empty() || n < 2 || d[n - 2] != '\r' || d[n - 1] != '\n')
        return;
    log("* announce len=" + std::to_string(n) + " host=" + ip + ":" + port);
    for (auto& sp : hubs_) {
        Served& s = *sp;
        s.hostIp = ip;
        s.hostPort = uint16_t(std::stoi(port));
        if (s.knewHostAt < 0)
            s.knewHostAt = now;
        sendRecord(s);
    }
}

void UdpLink::sendRecord(Served& s)
{
    const Config& c = s.setup.config;
    if (std::any_of(c.failures.begin(), c.failures.end(), [](const Failure& f) { return f.kind == Failure::NoRecord; }))
        return;
    // The answer record: "OK", a 32-bit number, two characters, "HVK", CR, LF.
    uint8_t rec[13] = {'O', 'K', 0, 0, 0, 0, uint8_t(c.identity[0]), uint8_t(c.identity[1]), 'H', 'V', 'K', '\r', '\n'};
    std::memcpy(rec + 2, &c.identityNumber, 4);
    const bool split = std::any_of(
        c.failures.begin(), c.failures.end(), [](const Failure& f) { return f.kind == Failure::RecordSplit; });
    if (split) {
        sendTo(s, rec, 8);
        sendTo(s, rec + 8, 5);
    } else {
        sendTo(s, rec, 13);
    }
    s.recordSent = true;
}

void UdpLink::feedAll(const uint8_t* data, size_t len, int64_t now)
{
    for (auto& s : hubs_)
        s->hub->receive(data, len, now);
}

void UdpLink::pump(Served& s, int64_t now)
{
    const Config& c = s.setup.config;
    if (s.knewHostAt >= 0) {
        for (const Failure& f : c.failures) {
            if (f.kind == Failure::Silent && !s.silent && s.silentSince < 0 && now - s.knewHostAt >= f.value) {
                s.silent = true;
                s.silentSince = now;
                log(s.setup.address + " silent");
            }
            if (f.kind == Failure::Return && s.silent && s.silentSince >= 0 && now - s.silentSince >= f.value) {
                s.silent = false;
                s.silentSince = -2; // once
                log(s.setup.address + " return");
            }
        }
    }
    Bytes out;
    s.hub->takeDue(now, out);
    size_t i = 0;
    while (i < out.size()) {
        size_t len = hubFrameLength(out.data() + i, out.size() - i);
        if (len == 0 || i + len > out.size()) {
            // Noise or a cut frame: it leaves as it is.
            sendTo(s, out.data() + i, out.size() - i);
            break;
        }
        if (out[i + 1] == 9 && s.setup.framesPerDatagram > 1) {
            s.motionBatch.insert(s.motionBatch.end(), out.begin() + long(i), out.begin() + long(i + len));
            if (++s.batched >= s.setup.framesPerDatagram) {
                sendTo(s, s.motionBatch.data(), s.motionBatch.size());
                s.motionBatch.clear();
                s.batched = 0;
            }
        } else {
            sendTo(s, out.data() + i, len);
        }
        i += len;
    }
}

void UdpLink::run()
{
    std::vector<pollfd> fds;
    fds.push_back({announceFd_, POLLIN, 0});
    fds.push_back({queryFd_, POLLIN, 0});
    for (auto& s : hubs_)
        fds.push_back({s->fd, POLLIN, 0});
    std::vector<uint8_t> buf(65536);
    while (!stop_) {
        int64_t now = nowMs();
        int64_t next = now + 20;
        for (auto& s : hubs_)
            next = std::min(next, s->hub->nextEventMs());
        const int timeout = int(std::clamp<int64_t>(next - now, 0, 20));
        for (auto& f : fds)
            f.revents = 0;
        ::poll(fds.data(), fds.size(), timeout);
        now = nowMs();
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!(fds[k].revents & POLLIN))
                continue;
            for (;;) {
                sockaddr_in from{};
                socklen_t fl = sizeof from;
                const ssize_t n = ::recvfrom(fds[k].fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
                if (n < 0)
                    break;
                char ip[INET_ADDRSTRLEN] = {0};
                inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
                const std::string who = std::string(ip) + ":" + std::to_string(ntohs(from.sin_port));
                if (k == 0) {
                    handleAnnouncement(buf.data(), size_t(n), now);
                } else if (k == 1) {
                    log("* broadcast from " + who + " len=" + std::to_string(n) + " " +
                        hexPrefix(buf.data(), std::min<size_t>(size_t(n), 13)));
                    feedAll(buf.data(), size_t(n), now);
                } else {
                    Served& s = *hubs_[k - 2];
                    s.hub->receive(buf.data(), size_t(n), now);
                }
            }
        }
        for (auto& s : hubs_)
            pump(*s, now);
    }
}

} // namespace hubsim
