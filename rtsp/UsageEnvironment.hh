// The event-loop scheduler and the console environment that every RTSP
// object reports through.
#pragma once

#include <cstdint>
#include <string>

using Boolean = unsigned char;
using portNumBits = uint16_t;
constexpr Boolean False = 0;
constexpr Boolean True = 1;

using TaskFunc = void(void* clientData);
using TaskToken = void*;
// Called with the conditions that hold on the socket (SOCKET_READABLE, ...).
using BackgroundHandlerProc = void(void* clientData, int mask);

constexpr int SOCKET_READABLE = 1 << 1;
constexpr int SOCKET_WRITABLE = 1 << 2;
constexpr int SOCKET_EXCEPTION = 1 << 3;

class TaskScheduler {
public:
    virtual ~TaskScheduler() = default;

    // Runs `proc(clientData)` once, from the event loop, after the delay.
    virtual TaskToken scheduleDelayedTask(int64_t microseconds, TaskFunc* proc, void* clientData) = 0;
    // Cancels a pending task and clears the token; a null or spent token is fine.
    virtual void unscheduleDelayedTask(TaskToken& prevTask) = 0;

    // Calls `handler` whenever one of `conditionSet` holds on the socket;
    // a null handler or an empty set removes the socket.
    virtual void setBackgroundHandling(int socketNum, int conditionSet, BackgroundHandlerProc* handler,
                                       void* clientData) = 0;
    void turnOnBackgroundReadHandling(int socketNum, BackgroundHandlerProc* handler, void* clientData) {
        setBackgroundHandling(socketNum, SOCKET_READABLE, handler, clientData);
    }
    void turnOffBackgroundReadHandling(int socketNum) { setBackgroundHandling(socketNum, 0, nullptr, nullptr); }
    void disableBackgroundHandling(int socketNum) { setBackgroundHandling(socketNum, 0, nullptr, nullptr); }

    // Runs until `*watchVariable` is non-zero (forever when it is null).
    virtual void doEventLoop(char volatile* watchVariable = nullptr) = 0;
};

class UsageEnvironment {
public:
    explicit UsageEnvironment(TaskScheduler& scheduler) : fScheduler(scheduler) {}
    virtual ~UsageEnvironment() = default;

    TaskScheduler& taskScheduler() const { return fScheduler; }

    // The reason of the last failure, for the caller to print.
    char const* getResultMsg() const { return fResultMsg.c_str(); }
    void setResultMsg(char const* msg);
    void setResultMsg(char const* msg1, char const* msg2);
    void setResultMsg(char const* msg1, char const* msg2, char const* msg3);
    // The message followed by the text of `err` (errno when 0).
    void setResultErrMsg(char const* msg, int err = 0);

    // Console output (standard error).
    virtual UsageEnvironment& operator<<(char const* str) = 0;
    virtual UsageEnvironment& operator<<(int i) = 0;
    virtual UsageEnvironment& operator<<(unsigned u) = 0;
    virtual UsageEnvironment& operator<<(double d) = 0;

private:
    TaskScheduler& fScheduler;
    std::string fResultMsg;
};
