// The fake "/dev/acodec": the inner audio codec's kernel driver. It checks
// each request's encoding and argument, keeps the codec's state (resets, rate
// code, input) and logs every request.
#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/fake_devices.h"
#include "hi_acodec.h"
#include "mpi_test_acodec.h"

using namespace mpi::core;

namespace mpi::acodec {
namespace {

constexpr const char* kNode = ACODEC_DEV_NAME;
constexpr int kReset = 0x00;
constexpr int kSetRate = 0x05;
constexpr int kSelectInput = 0x06;

bool known_rate_code(int32_t code) { return code == 0 || (code >= ACODEC_FS_8000 && code <= ACODEC_FS_96000); }

struct Fault {
    int nr;
    int nth;
    int err;
    int seen = 0;
};

class AcodecDriver : public FakeDevice {
public:
    int ioctl(unsigned long request, void* arg) override {
        std::lock_guard<std::mutex> l(lock);
        mpi_test::AcodecRequest r;
        r.code = static_cast<uint32_t>(request);
        r.nr = static_cast<int>(r.code & 0xFF);
        r.error = check_encoding(r.code, arg);
        if (r.error == 0 && r.nr != kReset) std::memcpy(&r.value, arg, sizeof r.value);
        if (r.error == 0) r.error = injected(r.nr);
        if (r.error == 0) r.error = apply(r);
        log.push_back(r);
        if (r.error == 0) return 0;
        errno = r.error;
        return -1;
    }

    std::mutex lock;
    std::vector<mpi_test::AcodecRequest> log;
    std::vector<Fault> faults;
    mpi_test::AcodecState state;

private:
    static int check_encoding(uint32_t code, const void* arg) {
        if (code == ACODEC_RESET) return 0;
        if (code != ACODEC_SET_SAMPLE_RATE && code != ACODEC_SELECT_INPUT) return ENOTTY;
        return arg ? 0 : EFAULT;
    }

    int injected(int nr) {
        for (Fault& f : faults) {
            if (f.nr == nr && ++f.seen == f.nth) return f.err;
        }
        return 0;
    }

    int apply(const mpi_test::AcodecRequest& r) {
        switch (r.nr) {
            case kReset:
                ++state.resets;
                state.rate_code = -1;
                state.input = -1;
                return 0;
            case kSetRate:
                if (!known_rate_code(r.value)) return EINVAL;
                if (r.value != 0) state.rate_code = r.value;  // code 0 keeps the rate
                return 0;
            case kSelectInput:
                if (r.value < 0 || r.value >= ACODEC_INPUT_BUTT) return EINVAL;
                state.input = r.value;
                return 0;
        }
        return ENOTTY;
    }
};

// The driver is loaded with the platform, before the program starts.
AcodecDriver& unit() { return loaded_driver<AcodecDriver>(kNode); }
[[maybe_unused]] const bool g_loaded = (unit(), true);

}  // namespace
}  // namespace mpi::acodec

namespace mpi_test {

using mpi::acodec::unit;

std::vector<AcodecRequest> acodec_log() {
    std::lock_guard<std::mutex> l(unit().lock);
    return unit().log;
}

AcodecState acodec_state() {
    std::lock_guard<std::mutex> l(unit().lock);
    return unit().state;
}

void acodec_fail(int nr, int nth, int err) {
    std::lock_guard<std::mutex> l(unit().lock);
    unit().faults.push_back({nr, nth, err});
}

void acodec_set_present(bool present) { mpi::core::set_fake_device_present(mpi::acodec::kNode, present); }

void acodec_reset() {
    {
        std::lock_guard<std::mutex> l(unit().lock);
        unit().state = {};
        unit().log.clear();
        unit().faults.clear();
    }
    acodec_set_present(true);
}

int acodec_open_descriptors() { return mpi::core::open_fake_descriptors(mpi::acodec::kNode); }

}  // namespace mpi_test
