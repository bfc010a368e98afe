// Runs the stream intake in the test's own thread against given URLs: one
// shared record, one scheduler, the slots filled as the configuration would.
#pragma once

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stream_ring.h"
#include "testRTSPClient.h"

// The intake's process-wide state as a fresh process has it. Clients of an
// earlier test in this process stay on their own scheduler, but no longer
// count: the last of this test's sources to close ends the intake.
inline void forgetEarlierClients() {
    rtspClientCount = 0;
    for (int k = 0; k < RTSP_SOURCE_SLOTS; ++k) firststream[k] = k == 0 ? 1 : 0;
}

class IntakeHarness {
public:
    IntakeHarness() : msg_(new message_info) {
        ringInitAll(msg_.get());
        for (int k = 0; k < RING_COUNT; ++k) msg_->not_show[k] = -1;
        fifo = msg_.get();
        forgetEarlierClients();
        scheduler_ = BasicTaskScheduler::createNew(10000);
        env_ = BasicUsageEnvironment::createNew(*scheduler_);
    }

    // Clients still open when a test ends stay on their scheduler, which stays
    // reachable (with the record they write into) for the process's lifetime.
    ~IntakeHarness() {
        static auto* kept = new std::vector<void*>;  // never destroyed
        kept->push_back(msg_.release());
        kept->push_back(scheduler_);
        kept->push_back(env_);
    }

    void setSlots(const std::vector<std::string>& urls) {
        std::memset(rtsp_address, 0, sizeof rtsp_address);
        for (size_t k = 0; k < urls.size() && k < RTSP_SOURCE_SLOTS; ++k) {
            std::strncpy(rtsp_address[k], urls[k].c_str(), RTSP_URL_SLOT_SIZE - 1);
        }
    }

    void open() { openSources(*env_); }

    // Runs the event loop until `done` is true; false when `ms` milliseconds
    // pass first.
    bool runUntil(int ms, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            scheduler_->SingleStep();
            look();
            if (done()) return true;
        }
        return done();
    }

    // Runs the event loop for `ms` milliseconds, or until `done` is true.
    void runFor(int ms, const std::function<bool()>& done = nullptr) {
        runUntil(ms, done ? done : [] { return false; });
    }

    // What a reader of ring k looking between two passes of the event loop
    // saw: the write index and the marked end, each time either changed.
    struct Look {
        uint32_t written, unitend;
        bool operator==(const Look&) const = default;
    };
    const std::vector<Look>& looks(int k) const { return looks_[k]; }

    // The ends marked in ring k, in the order such a reader saw them.
    std::vector<uint32_t> marksSeen(int k) const {
        std::vector<uint32_t> marks;
        for (const Look& l : looks_[k]) {
            if (l.unitend != 0 && (marks.empty() || marks.back() != l.unitend)) marks.push_back(l.unitend);
        }
        return marks;
    }

    message_info* msg() { return msg_.get(); }
    UsageEnvironment& env() { return *env_; }

    // The units of ring k, each without its start code, in ring order.
    std::vector<std::string> units(int k) const {
        std::vector<std::string> out;
        const uint8_t* ring = msg_->buff[k];
        const uint32_t end = msg_->writerindex[k];
        uint32_t pos = 0;
        std::vector<uint32_t> starts;
        for (uint32_t i = 0; i + 4 <= end; ++i) {
            if (ring[i] == 0 && ring[i + 1] == 0 && ring[i + 2] == 0 && ring[i + 3] == 1) starts.push_back(i);
        }
        for (size_t s = 0; s < starts.size(); ++s) {
            pos = starts[s] + 4;
            const uint32_t stop = s + 1 < starts.size() ? starts[s + 1] : end;
            out.emplace_back(reinterpret_cast<const char*>(ring + pos), stop - pos);
        }
        return out;
    }

    // True when ring k holds a unit of that NAL unit type (5: an IDR picture).
    bool hasUnitType(int k, int type) const {
        for (const std::string& u : units(k)) {
            if (!u.empty() && (u[0] & 0x1f) == type) return true;
        }
        return false;
    }

private:
    void look() {
        pthread_mutex_lock(&mutex);  // a sending thread may be reading the ring meanwhile
        for (int k = 0; k < RING_COUNT; ++k) {
            const Look now{msg_->writerindex[k], msg_->unitend[k]};
            if (looks_[k].empty() || !(looks_[k].back() == now)) looks_[k].push_back(now);
        }
        pthread_mutex_unlock(&mutex);
    }

    std::unique_ptr<message_info> msg_;
    std::vector<Look> looks_[RING_COUNT];
    BasicTaskScheduler* scheduler_;
    UsageEnvironment* env_;
};
