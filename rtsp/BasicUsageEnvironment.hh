// The poll-based scheduler and the standard-error environment.
#pragma once

#include <map>
#include <memory>

#include "UsageEnvironment.hh"

class BasicTaskScheduler : public TaskScheduler {
public:
    // One wait of the event loop lasts at most `maxSchedulerGranularity` microseconds.
    static BasicTaskScheduler* createNew(unsigned maxSchedulerGranularity = 10000);
    ~BasicTaskScheduler() override;

    TaskToken scheduleDelayedTask(int64_t microseconds, TaskFunc* proc, void* clientData) override;
    void unscheduleDelayedTask(TaskToken& prevTask) override;
    void setBackgroundHandling(int socketNum, int conditionSet, BackgroundHandlerProc* handler,
                               void* clientData) override;
    void doEventLoop(char volatile* watchVariable = nullptr) override;

    // One pass of the loop: waits for sockets up to the granularity or the next
    // task, runs the ready socket handlers, then the due tasks.
    void SingleStep(unsigned maxDelayTime = 0);

protected:
    explicit BasicTaskScheduler(unsigned maxSchedulerGranularity);

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

class BasicUsageEnvironment : public UsageEnvironment {
public:
    static BasicUsageEnvironment* createNew(TaskScheduler& scheduler);

    UsageEnvironment& operator<<(char const* str) override;
    UsageEnvironment& operator<<(int i) override;
    UsageEnvironment& operator<<(unsigned u) override;
    UsageEnvironment& operator<<(double d) override;

protected:
    explicit BasicUsageEnvironment(TaskScheduler& scheduler) : UsageEnvironment(scheduler) {}
};
