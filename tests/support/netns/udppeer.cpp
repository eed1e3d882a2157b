/*
 * Sends and receives IPv4 datagrams over one owned descriptor, so that a test can play a network
 * peer. A move leaves -1 behind, which keeps two peers from closing the same descriptor. Failures
 * come back as false, and drain() is receive() repeated with no wait.
 */
#include "tests/support/netns/udppeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace netns {

UdpPeer::~UdpPeer()
{
    if (fd_ >= 0)
        ::close(fd_);
}

UdpPeer& UdpPeer::operator=(UdpPeer&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool UdpPeer::sendTo(const std::string& ip, uint16_t port, const std::vector<uint8_t>& bytes)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (fd_ < 0 || inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1)
        return false;
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           ssize_t(bytes.size());
}

bool UdpPeer::sendTo(const std::string& ip, uint16_t port, const std::string& bytes)
{
    return sendTo(ip, port, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

bool UdpPeer::receive(Datagram& out, int timeoutMs)
{
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    // An IPv4 UDP payload is at most 65507 bytes, so a whole datagram fits without truncation.
    uint8_t buf[65536];
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    // poll() can announce a datagram that is then dropped for a bad checksum; MSG_DONTWAIT keeps
    // the read from blocking then.
    const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fl);
    // Zero is a valid empty datagram, so only a negative count fails.
    if (n < 0)
        return false;
    out.bytes.assign(buf, buf + n);
    char ip[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    out.fromIp = ip;
    out.fromPort = ntohs(from.sin_port);
    return true;
}

std::vector<Datagram> UdpPeer::drain()
{
    std::vector<Datagram> all;
    Datagram d;
    while (receive(d, 0))
        all.push_back(d);
    return all;
}

} // namespace netns
