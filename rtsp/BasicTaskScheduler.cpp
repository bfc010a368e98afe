// One poll loop for every socket and delayed task of the process's RTSP clients.
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <set>
#include <utility>
#include <vector>

#include "BasicUsageEnvironment.hh"

namespace {

int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// About a century: a longer delay is as good as never and could overflow the deadline.
constexpr int64_t kMaxDelayUs = int64_t(100) * 366 * 24 * 3600 * 1000000;

struct Task {
    TaskFunc* proc;
    void* clientData;
    int64_t deadline;
};

struct SocketHandler {
    int conditions;
    BackgroundHandlerProc* proc;
    void* clientData;
};

}  // namespace

struct BasicTaskScheduler::Impl {
    unsigned granularity;
    uint64_t nextTaskId = 1;
    std::map<uint64_t, Task> tasks;
    std::set<std::pair<int64_t, uint64_t>> queue;  // (deadline, id), earliest first
    std::map<int, SocketHandler> sockets;
    std::vector<pollfd> pollSet;  // reused between passes

    void pollSockets(int64_t timeoutUs);
    void runDueTasks();
};

BasicTaskScheduler* BasicTaskScheduler::createNew(unsigned maxSchedulerGranularity) {
    return new BasicTaskScheduler(maxSchedulerGranularity);
}

BasicTaskScheduler::BasicTaskScheduler(unsigned maxSchedulerGranularity) : fImpl(new Impl) {
    fImpl->granularity = maxSchedulerGranularity;
}

BasicTaskScheduler::~BasicTaskScheduler() = default;

TaskToken BasicTaskScheduler::scheduleDelayedTask(int64_t microseconds, TaskFunc* proc, void* clientData) {
    if (microseconds < 0) microseconds = 0;
    if (microseconds > kMaxDelayUs) microseconds = kMaxDelayUs;  // keeps the deadline in range
    const uint64_t id = fImpl->nextTaskId++;
    const int64_t deadline = now_us() + microseconds;
    fImpl->tasks[id] = Task{proc, clientData, deadline};
    fImpl->queue.emplace(deadline, id);
    return reinterpret_cast<TaskToken>(static_cast<uintptr_t>(id));
}

void BasicTaskScheduler::unscheduleDelayedTask(TaskToken& prevTask) {
    const uint64_t id = reinterpret_cast<uintptr_t>(prevTask);
    prevTask = nullptr;
    auto it = fImpl->tasks.find(id);
    if (it == fImpl->tasks.end()) return;
    fImpl->queue.erase({it->second.deadline, id});
    fImpl->tasks.erase(it);
}

void BasicTaskScheduler::setBackgroundHandling(int socketNum, int conditionSet, BackgroundHandlerProc* handler,
                                               void* clientData) {
    if (socketNum < 0) return;
    if (handler == nullptr || conditionSet == 0) {
        fImpl->sockets.erase(socketNum);
    } else {
        fImpl->sockets[socketNum] = SocketHandler{conditionSet, handler, clientData};
    }
}

void BasicTaskScheduler::doEventLoop(char volatile* watchVariable) {
    while (watchVariable == nullptr || *watchVariable == 0) SingleStep();
}

void BasicTaskScheduler::SingleStep(unsigned maxDelayTime) {
    int64_t timeout = fImpl->granularity;
    if (maxDelayTime > 0 && maxDelayTime < timeout) timeout = maxDelayTime;
    if (!fImpl->queue.empty()) {
        const int64_t untilNext = fImpl->queue.begin()->first - now_us();
        if (untilNext < timeout) timeout = untilNext < 0 ? 0 : untilNext;
    }
    fImpl->pollSockets(timeout);
    fImpl->runDueTasks();
}

void BasicTaskScheduler::Impl::pollSockets(int64_t timeoutUs) {
    pollSet.clear();
    for (const auto& [fd, h] : sockets) {
        short events = 0;
        if (h.conditions & SOCKET_READABLE) events |= POLLIN;
        if (h.conditions & SOCKET_WRITABLE) events |= POLLOUT;
        if (h.conditions & SOCKET_EXCEPTION) events |= POLLPRI;
        pollSet.push_back(pollfd{fd, events, 0});
    }
    const timespec ts{static_cast<time_t>(timeoutUs / 1000000), static_cast<long>(timeoutUs % 1000000) * 1000};
    const int n = ppoll(pollSet.data(), pollSet.size(), &ts, nullptr);
    if (n <= 0) return;  // timeout, or EINTR (a signal): the loop simply goes on
    // A handler may add or remove handlers (also its own); look each up afresh.
    for (const pollfd& p : pollSet) {  // handlers never rebuild the poll set
        if (p.revents == 0) continue;
        auto it = sockets.find(p.fd);
        if (it == sockets.end()) continue;
        const SocketHandler h = it->second;
        int mask = 0;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) mask |= SOCKET_READABLE;
        if (p.revents & (POLLOUT | POLLHUP | POLLERR)) mask |= SOCKET_WRITABLE;
        if (p.revents & (POLLPRI | POLLERR | POLLNVAL)) mask |= SOCKET_EXCEPTION;
        mask &= h.conditions | SOCKET_EXCEPTION;
        if (p.revents & POLLNVAL) {  // a socket closed without removing its handler
            sockets.erase(it);
        }
        if (mask != 0) h.proc(h.clientData, mask);
    }
}

void BasicTaskScheduler::Impl::runDueTasks() {
    // Tasks scheduled while this pass runs wait for the next pass.
    const uint64_t idLimit = nextTaskId;
    const int64_t now = now_us();
    auto it = queue.begin();
    while (it != queue.end() && it->first <= now) {
        const uint64_t id = it->second;
        if (id >= idLimit) {
            ++it;
            continue;
        }
        const Task task = tasks[id];
        tasks.erase(id);
        queue.erase(it);
        task.proc(task.clientData);
        it = queue.begin();  // the task may have changed the queue
    }
}
