// One loop for every socket and delayed task of the process's RTSP clients.
// The sockets wait in one epoll set, so that a pass costs what is ready, not
// what is open.
#include <sys/epoll.h>
#include <unistd.h>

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
    int epoll = epoll_create1(EPOLL_CLOEXEC);
    std::vector<epoll_event> ready = std::vector<epoll_event>(64);  // reused between passes

    ~Impl() { close(epoll); }
    void watch(int fd, int conditions, bool known);
    void pollSockets(int64_t timeoutUs);
    void runDueTasks();
};

namespace {

uint32_t epoll_events(int conditions) {
    uint32_t events = 0;
    if (conditions & SOCKET_READABLE) events |= EPOLLIN;
    if (conditions & SOCKET_WRITABLE) events |= EPOLLOUT;
    if (conditions & SOCKET_EXCEPTION) events |= EPOLLPRI;
    return events;
}

}  // namespace

// A socket closed without its handler removed has left the set by itself,
// and its number may come back for a new socket: add what is not there.
void BasicTaskScheduler::Impl::watch(int fd, int conditions, bool known) {
    epoll_event e{};
    e.events = epoll_events(conditions);
    e.data.fd = fd;
    if (known && epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &e) == 0) return;
    if (epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e) != 0 && errno == EEXIST) epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &e);
}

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
    auto it = fImpl->sockets.find(socketNum);
    if (handler == nullptr || conditionSet == 0) {
        if (it == fImpl->sockets.end()) return;
        fImpl->sockets.erase(it);
        epoll_ctl(fImpl->epoll, EPOLL_CTL_DEL, socketNum, nullptr);
        return;
    }
    fImpl->watch(socketNum, conditionSet, it != fImpl->sockets.end());
    fImpl->sockets[socketNum] = SocketHandler{conditionSet, handler, clientData};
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
    const int timeoutMs = static_cast<int>((timeoutUs + 999) / 1000);  // never wakes before a task is due
    const int n = epoll_wait(epoll, ready.data(), static_cast<int>(ready.size()), timeoutMs);
    if (n <= 0) return;  // timeout, or EINTR (a signal): the loop simply goes on
    // A handler may add or remove handlers (also its own); look each up afresh.
    for (int i = 0; i < n; ++i) {
        const int fd = ready[size_t(i)].data.fd;
        const uint32_t revents = ready[size_t(i)].events;
        auto it = sockets.find(fd);
        if (it == sockets.end()) continue;
        const SocketHandler h = it->second;
        int mask = 0;
        if (revents & (EPOLLIN | EPOLLHUP | EPOLLERR)) mask |= SOCKET_READABLE;
        if (revents & (EPOLLOUT | EPOLLHUP | EPOLLERR)) mask |= SOCKET_WRITABLE;
        if (revents & (EPOLLPRI | EPOLLERR)) mask |= SOCKET_EXCEPTION;
        mask &= h.conditions | SOCKET_EXCEPTION;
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
