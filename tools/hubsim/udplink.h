#pragma once
// Serves simulated hubs over UDP in real time. Each hub talks from its own address at the
// host port; all of them listen on the wildcard address at the announcement port (8009)
// and the host port (7009), where the host's broadcasts arrive (Linux hands broadcasts
// only to sockets bound to the wildcard address).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/hubsim/hub.h"

namespace hubsim {

struct UdpHubSetup {
    std::string address;            // the hub's own IPv4 address
    Config config;
    int framesPerDatagram = 1;      // motion frames joined into one datagram
    // A hub that has just joined its router: it knows the host from config.hostAddress and
    // sends it its answer record at once, before any announcement.
    bool joinHost = false;
};

class UdpLink {
public:
    static constexpr uint16_t kAnnouncePort = 8009;

    explicit UdpLink(std::vector<UdpHubSetup> hubs, uint16_t hostPort = 7009);
    ~UdpLink();
    UdpLink(const UdpLink&) = delete;
    UdpLink& operator=(const UdpLink&) = delete;

    // Binds every socket; false with the reason.
    bool open(std::string* error = nullptr);
    void start();
    void stop();

    // Silences or revives a hub (by index) from any thread.
    void setSilent(size_t hub, bool silent);
    // Lines of what the hubs received and sent ("<addr> recv ...", "<addr> announce ...").
    void setLogger(std::function<void(const std::string&)> logger);
    Hub& hub(size_t i) { return *hubs_[i]->hub; }
    size_t hubCount() const { return hubs_.size(); }

    static int64_t nowMs();

private:
    struct Served {
        UdpHubSetup setup;
        std::unique_ptr<Hub> hub;
        int fd = -1;
        std::string hostIp;        // learned from the announcement (or the configured host)
        uint16_t hostPort = 0;
        std::atomic<bool> silent{false};
        int64_t knewHostAt = -1;
        int64_t silentSince = -1;
        bool recordSent = false;
        std::vector<uint8_t> motionBatch;
        int batched = 0;
    };
    void run();
    void handleAnnouncement(const uint8_t* data, size_t len, int64_t now);
    void sendRecord(Served& s);
    void feedAll(const uint8_t* data, size_t len, int64_t now);
    void pump(Served& s, int64_t now);
    void sendTo(Served& s, const uint8_t* data, size_t len);
    void log(const std::string& line);

    std::vector<std::unique_ptr<Served>> hubs_;
    uint16_t hostPort_;
    int announceFd_ = -1;
    int queryFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex logMutex_;
    std::function<void(const std::string&)> logger_;
};

// Frame length of the frame at f by its type byte (0: not a frame start the hub sends).
size_t hubFrameLength(const uint8_t* f, size_t avail);

} // namespace hubsim
