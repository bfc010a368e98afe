// Sockets bound to a free port on the loopback address.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// Binds a new socket of `type` (SOCK_STREAM, SOCK_DGRAM) to 127.0.0.1 on a
// port the system picks. The socket, or -1; `*address` gets where it is bound.
inline int loopback_socket(int type, sockaddr_in* address) {
    const int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return -1;
    *address = addr;
    return s;
}

// A TCP socket on the loopback address, listening when `backlog` is above 0.
// The socket, or -1; `*port` gets the port.
inline int bound_loopback_socket(unsigned short* port, int backlog) {
    sockaddr_in addr{};
    const int s = loopback_socket(SOCK_STREAM, &addr);
    if (s < 0 || (backlog > 0 && listen(s, backlog) != 0)) return -1;
    *port = ntohs(addr.sin_port);
    return s;
}
