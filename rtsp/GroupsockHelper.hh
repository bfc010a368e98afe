// UDP socket helpers for RTP reception.
#pragma once

#include <sys/socket.h>

#include <string>

// Binds two UDP sockets on the wildcard address: RTP on an even port chosen
// by the system, RTCP on the next one. Both are non-blocking and close on
// exec. False with the reason in `error` when no pair could be had.
bool bindEvenPortPair(int& rtpSocket, int& rtcpSocket, unsigned short& rtpPort, std::string& error);

// Raises the socket's receive buffer towards `requestedSize`; returns the size granted.
unsigned increaseReceiveBufferTo(int socket, unsigned requestedSize);

// True when both addresses name the same host (IPv4, IPv6, or IPv4 mapped
// into IPv6); ports are not compared.
bool sameHost(const sockaddr_storage& a, const sockaddr_storage& b);
