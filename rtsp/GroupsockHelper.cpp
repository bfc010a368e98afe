/*
 * Opens and tunes the UDP sockets for RTP and RTCP and compares host addresses. bindEvenPortPair
 * lets the system choose a port, keeps it only if it is even and its upper neighbour can be bound
 * too, and otherwise starts again. The buffer and address helpers keep no state and work on
 * whatever they are given.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "GroupsockHelper.hh"

namespace {

// Bounds the search, since each odd port or occupied neighbour uses up one attempt.
constexpr int kPortPairAttempts = 100;

// A UDP socket bound to `port` (0: any); -1 on failure.
int bound_udp_socket(unsigned short port) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Returns 0 when the lookup fails, which bindEvenPortPair treats as an unusable port.
unsigned short local_port(int s) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

}  // namespace

bool bindEvenPortPair(int& rtpSocket, int& rtcpSocket, unsigned short& rtpPort, std::string& error) {
    for (int attempt = 0; attempt < kPortPairAttempts; ++attempt) {
        const int rtp = bound_udp_socket(0);
        if (rtp < 0) {
            error = std::string("Unable to create an RTP socket: ") + std::strerror(errno);
            return false;
        }
        const unsigned short port = local_port(rtp);
        // Port 50000 passes and RTCP then tries 50001; port 50001 is odd and is given back.
        // Skipping 65534 keeps the RTCP port below 65535.
        if (port == 0 || port % 2 != 0 || port == 65534) {
            close(rtp);  // an odd port: try again (the system hands out ports at random)
            continue;
        }
        const int rtcp = bound_udp_socket(static_cast<unsigned short>(port + 1));
        // The neighbour could not be bound, so the RTP socket is closed as well; keeping it would
        // leak a descriptor on each failed attempt.
        if (rtcp < 0) {
            close(rtp);
            continue;
        }
        // The outputs are written only on success, so a failure leaves the caller's variables
        // untouched. From here the caller owns both sockets.
        rtpSocket = rtp;
        rtcpSocket = rtcp;
        rtpPort = port;
        return true;
    }
    error = "Unable to find a free even/odd pair of UDP ports";
    return false;
}

unsigned increaseReceiveBufferTo(int socket, unsigned requestedSize) {
    int size = static_cast<int>(requestedSize);
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    int granted = 0;
    socklen_t len = sizeof granted;
    // Linux reports twice the size that was set, to account for its own bookkeeping, so the figure
    // compared and returned includes that extra.
    getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &len);
    if (granted < static_cast<int>(requestedSize)) {  // root may go past the system's limit
        size = static_cast<int>(requestedSize);
        if (setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) == 0) {
            getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &len);
        }
    }
    return static_cast<unsigned>(granted);
}

namespace {

// The IPv4 address of `a`, also when mapped into IPv6; false for other addresses.
bool ipv4Of(const sockaddr_storage& a, in_addr& out) {
    if (a.ss_family == AF_INET) {
        out = reinterpret_cast<const sockaddr_in&>(a).sin_addr;
        return true;
    }
    if (a.ss_family != AF_INET6) return false;
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
    if (!IN6_IS_ADDR_V4MAPPED(&v6)) return false;
    std::memcpy(&out, v6.s6_addr + 12, sizeof out);
    return true;
}

}  // namespace

bool sameHost(const sockaddr_storage& a, const sockaddr_storage& b) {
    in_addr a4{}, b4{};
    const bool aIs4 = ipv4Of(a, a4), bIs4 = ipv4Of(b, b4);
    if (aIs4 || bIs4) return aIs4 && bIs4 && a4.s_addr == b4.s_addr;
    if (a.ss_family != AF_INET6 || b.ss_family != AF_INET6) return false;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, sizeof(in6_addr)) == 0;
}
