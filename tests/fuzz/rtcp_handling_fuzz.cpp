// Fuzzes what a receiving subsession does with RTCP: sender reports and BYE
// (with or without a reason), after an RTP packet of a sender whose SSRC the
// input's first four bytes give.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "BasicUsageEnvironment.hh"
#include "H264VideoRTPSource.hh"
#include "RTCP.hh"

namespace {

BasicTaskScheduler* g_scheduler;
UsageEnvironment* g_env;

// Binds to port 0, so the kernel picks a free port; getsockname then writes that port into address
// for the senders to use.
int loopbackSocket(sockaddr_in& address) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    return s;
}

// The handler owns the reason text and must free it; delete[] also accepts null.
void onBye(void* count, char const* reason) {
    delete[] reason;
    ++*static_cast<int*>(count);
}

void afterFrame(void*, unsigned, unsigned, timeval, unsigned) {}

}  // namespace

// The scheduler and environment are made once and shared by all inputs, so each run has to close
// what it registers with them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_scheduler = BasicTaskScheduler::createNew(10000);
    g_env = BasicUsageEnvironment::createNew(*g_scheduler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    sockaddr_in rtpAddress, rtcpAddress, senderAddress;
    const int rtpSocket = loopbackSocket(rtpAddress), rtcpSocket = loopbackSocket(rtcpAddress);
    const int sender = loopbackSocket(senderAddress);
    RTPSource* source = H264VideoRTPSource::createNew(*g_env, rtpSocket, 96, 90000);
    RTCPInstance* rtcp = RTCPInstance::createNew(*g_env, rtcpSocket, source, "fuzz");
    sockaddr_storage server{};
    // Both RTP and RTCP leave from the one sender socket, so its address and port are what both
    // receivers are told to expect.
    std::memcpy(&server, &senderAddress, sizeof senderAddress);
    source->setExpectedSender(server);
    rtcp->setExpectedSender(server);
    int byes = 0;
    rtcp->setByeWithReasonHandler(onBye, &byes);
    uint8_t frame[256];
    source->getNextFrame(frame, sizeof frame, afterFrame, nullptr, nullptr, nullptr);
    // A 12-byte RTP header and one payload byte. Payload type 96 matches the one given to
    // createNew, and the input's first four bytes fill the SSRC field.
    const uint8_t packet[13] = {0x80, 96, 0, 1, 0, 0, 0, 0, data[0], data[1], data[2], data[3], 0x41};
    sendto(sender, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&rtpAddress), sizeof rtpAddress);
    sendto(sender, data + 4, size - 4, 0, reinterpret_cast<sockaddr*>(&rtcpAddress), sizeof rtcpAddress);
    // A fixed number of steps bounds the run, whatever the input causes.
    for (int step = 0; step < 4; ++step) g_scheduler->SingleStep(1);
    // rtcp was created with a pointer to source, so it goes first. The sockets close only after
    // the objects using them, and byes outlives the handler that counts into it.
    Medium::close(rtcp);
    Medium::close(source);
    close(rtpSocket);
    close(rtcpSocket);
    close(sender);
    return 0;
}
