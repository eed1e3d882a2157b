#pragma once
// A plain UDP socket for test peers (simulated hubs written in the test itself).
#include <cstdint>
#include <string>
#include <vector>

namespace netns {

struct Datagram {
    std::vector<uint8_t> bytes;
    std::string fromIp;
    uint16_t fromPort = 0;
};

class UdpPeer {
public:
    // Takes the descriptor (from hubUdpSocket or hostUdpSocket).
    explicit UdpPeer(int fd = -1) : fd_(fd) {}
    ~UdpPeer();
    UdpPeer(UdpPeer&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UdpPeer& operator=(UdpPeer&& other) noexcept;
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool sendTo(const std::string& ip, uint16_t port, const std::vector<uint8_t>& bytes);
    bool sendTo(const std::string& ip, uint16_t port, const std::string& bytes);
    // Waits up to timeoutMs for one datagram.
    bool receive(Datagram& out, int timeoutMs);
    // Everything queued now, without waiting.
    std::vector<Datagram> drain();

private:
    int fd_;
};

} // namespace netns
