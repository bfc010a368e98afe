// The channels of a unit that has a fixed number of them (the decoders and
// encoders): their checks, their addresses, and their creation and
// destruction, serialised per channel.
#pragma once

#include <memory>
#include <mutex>

#include "core/lifecycle.h"
#include "hi_types.h"

namespace mpi::core {

template <class Channel, int kCount>
class ChannelUnit {
public:
    // The unit's codes for the failures every channel call checks first.
    struct Codes {
        HI_S32 invalid_chnid, null_ptr, not_ready;
    };

    explicit ChannelUnit(Codes codes) : codes_(codes) {
        for (int i = 0; i < kCount; ++i) channels_[i] = std::make_unique<Channel>(i);
    }

    static bool valid(int chn) { return chn >= 0 && chn < kCount; }

    // The checks every channel call starts with, in the platform's order:
    // the channel number, the record pointer, the running system.
    HI_S32 check(int chn, const void* ptr = &kPresent) const {
        if (!valid(chn)) return codes_.invalid_chnid;
        if (!ptr) return codes_.null_ptr;
        if (!sys_running()) return codes_.not_ready;
        return HI_SUCCESS;
    }

    Channel& operator[](int chn) { return *channels_[chn]; }

    // Runs `f` on the channel while no other creation or destruction of it runs.
    template <class F>
    auto administer(int chn, F&& f) {
        std::lock_guard<std::mutex> l(admin_[chn]);
        return f(*channels_[chn]);
    }

    HI_S32 destroy(int chn) {
        return administer(chn, [](Channel& c) { return c.destroy(); });
    }

    // A system exit: every channel ends.
    void shut_down() {
        for (int chn = 0; chn < kCount; ++chn) administer(chn, [](Channel& c) { c.shut_down(); });
    }

private:
    static constexpr char kPresent = 0;
    const Codes codes_;
    std::mutex admin_[kCount];
    std::unique_ptr<Channel> channels_[kCount];
};

}  // namespace mpi::core
