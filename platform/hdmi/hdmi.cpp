// HDMI transmitter: init, open, attributes, start, stop, close and deinit.
#include <mutex>

#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "core/unit.h"
#include "hdmi/unit.h"
#include "units.h"

using namespace mpi::core;

namespace mpi::hdmi {
namespace {

HI_S32 err(HI_ERRNO_E e) { return HI_DEF_ERR(HI_ID_HDMI, e); }

// What the transmitter reports after it is opened.
HI_HDMI_ATTR_S default_attr() {
    // Value-initialised, so every field not named below reads as zero.
    HI_HDMI_ATTR_S a{};
    a.bEnableHdmi = HI_TRUE;
    a.bEnableVideo = HI_TRUE;
    a.enVideoFmt = HI_HDMI_VIDEO_FMT_1080P_60;
    a.enVidInMode = HI_HDMI_VIDEO_MODE_YCBCR444;
    a.enVidOutMode = HI_HDMI_VIDEO_MODE_YCBCR444;
    a.enOutCscQuantization = HI_HDMI_QUANTIZATION_LIMITED_RANGE;
    a.enDeepColorMode = HI_HDMI_DEEP_COLOR_24BIT;
    a.bEnableAudio = HI_TRUE;
    a.enSoundIntf = HI_HDMI_SND_INTERFACE_I2S;
    a.enSampleRate = HI_HDMI_SAMPLE_RATE_48K;
    a.enBitDepth = HI_HDMI_BIT_DEPTH_16;
    a.bEnableAviInfoFrame = HI_TRUE;
    a.bEnableAudInfoFrame = HI_TRUE;
    a.enDefaultMode = HI_HDMI_FORCE_HDMI;
    return a;
}

// A C caller can store any integer in a HI_BOOL; 2, for example, is refused here.
bool valid_bool(HI_BOOL b) { return b == HI_FALSE || b == HI_TRUE; }

bool valid(const HI_HDMI_ATTR_S& a) {
    // Deep colour is matched against the listed values, not a range, so any other number is
    // refused.
    const bool deep = a.enDeepColorMode == HI_HDMI_DEEP_COLOR_24BIT || a.enDeepColorMode == HI_HDMI_DEEP_COLOR_30BIT ||
                      a.enDeepColorMode == HI_HDMI_DEEP_COLOR_36BIT || a.enDeepColorMode == HI_HDMI_DEEP_COLOR_OFF;
    return valid_bool(a.bEnableHdmi) && valid_bool(a.bEnableVideo) && a.enVideoFmt >= 0 &&
           a.enVideoFmt < HI_HDMI_VIDEO_FMT_BUTT && a.enVidInMode >= 0 && a.enVidInMode < HI_HDMI_VIDEO_MODE_BUTT &&
           a.enVidOutMode >= 0 && a.enVidOutMode < HI_HDMI_VIDEO_MODE_BUTT && a.enOutCscQuantization >= 0 &&
           a.enOutCscQuantization < HI_HDMI_QUANTIZATION_BUTT && deep && valid_bool(a.bEnableAudio) &&
           a.enSoundIntf >= 0 && a.enSoundIntf < HI_HDMI_SND_INTERFACE_BUTT && a.enDefaultMode >= 0 &&
           a.enDefaultMode <= HI_HDMI_INIT_BOOT_CONFIG;
}

// Runs `body` on the state of HDMI device 0 under the unit's lock, once the
// transmitter is initialised.
template <class Body>
HI_S32 with_hdmi(HI_HDMI_ID_E id, Body&& body) {
    // The order of the tests decides the code returned: a wrong id gives HI_ERRNO_INVALID_DEVID
    // even when SYS is not running.
    if (id != HI_HDMI_ID_0) return err(HI_ERRNO_INVALID_DEVID);
    if (!sys_running()) return err(HI_ERRNO_NOT_READY);
    std::lock_guard<std::mutex> l(unit().lock);
    // Tested under the lock, which stays held through `body`, so a DeInit on another thread cannot
    // come between the test and the work. `body` must not take the lock again: std::mutex is not
    // recursive.
    if (!unit().initialised) return err(HI_ERRNO_NOT_READY);
    return body(unit());
}

}  // namespace

Hdmi& unit() { return core::lasting<Hdmi>(); }

const UnitDescriptor descriptor{
    .name = "HDMI",
    .module = HI_ID_HDMI,
    .exit_order = 60,
    .shut_down = [] {
        // Unlike HI_MPI_HDMI_DeInit, this does not refuse an open transmitter: it is closed and
        // uninitialised in one step. The unit has no worker to join, so holding the lock here is
        // fine.
        std::lock_guard<std::mutex> l(unit().lock);
        unit().reset();
    },
};

}  // namespace mpi::hdmi

using namespace mpi::hdmi;

extern "C" {

HI_S32 HI_MPI_HDMI_Init(HI_VOID) {
    return gate("HI_MPI_HDMI_Init", {}, []() -> HI_S32 {
        if (!sys_running()) return err(HI_ERRNO_NOT_READY);
        std::lock_guard<std::mutex> l(unit().lock);
        // A repeated Init succeeds and changes nothing: attributes set since the first one stay.
        // After DeInit or SYS exit the defaults are loaded afresh.
        if (!unit().initialised) unit().attr = default_attr();
        unit().initialised = true;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_HDMI_DeInit(HI_VOID) {
    return gate("HI_MPI_HDMI_DeInit", {}, []() -> HI_S32 {
        if (!sys_running()) return err(HI_ERRNO_NOT_READY);
        std::lock_guard<std::mutex> l(unit().lock);
        if (!unit().initialised) return err(HI_ERRNO_NOT_READY);
        // Testing `open` also covers a started transmitter, because Start needs it open and Close
        // clears both flags.
        if (unit().open) return err(HI_ERRNO_BUSY);
        unit().reset();
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_HDMI_Open(HI_HDMI_ID_E id) {
    return gate("HI_MPI_HDMI_Open", {id}, [&]() -> HI_S32 {
        return with_hdmi(id, [](Hdmi& s) -> HI_S32 {
            if (s.open) return err(HI_ERRNO_EXIST);
            s.open = true;  // with the attributes it had when last closed
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_HDMI_Close(HI_HDMI_ID_E id) {
    return gate("HI_MPI_HDMI_Close", {id}, [&]() -> HI_S32 {
        return with_hdmi(id, [](Hdmi& s) -> HI_S32 {
            if (!s.open) return err(HI_ERRNO_UNEXIST);
            // Keeps the rule that `started` implies `open`; after a reopen the transmitter is
            // stopped until the next Start.
            s.started = false;
            s.open = false;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_HDMI_GetAttr(HI_HDMI_ID_E id, HI_HDMI_ATTR_S* attr) {
    return gate("HI_MPI_HDMI_GetAttr", {id}, [&]() -> HI_S32 {
        // Tested before the id and the state, so a null pointer gives HI_ERRNO_NULL_PTR whatever
        // else is wrong.
        if (!attr) return err(HI_ERRNO_NULL_PTR);
        return with_hdmi(id, [&](Hdmi& s) -> HI_S32 {
            if (!s.open) return err(HI_ERRNO_UNEXIST);
            *attr = s.attr;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_HDMI_SetAttr(HI_HDMI_ID_E id, const HI_HDMI_ATTR_S* attr) {
    // The argument list is built before the body runs its null test, so `attr` must be guarded
    // here too; -1 stands for a null pointer.
    return gate("HI_MPI_HDMI_SetAttr", {id, attr ? attr->enVideoFmt : -1}, [&]() -> HI_S32 {
        if (!attr) return err(HI_ERRNO_NULL_PTR);
        return with_hdmi(id, [&](Hdmi& s) -> HI_S32 {
            if (!s.open) return err(HI_ERRNO_UNEXIST);
            // The whole record is checked before the copy, so a refused call leaves the earlier
            // attributes in force. `started` is not consulted: attributes may change while the
            // transmitter runs.
            if (!valid(*attr)) return err(HI_ERRNO_ILLEGAL_PARAM);
            s.attr = *attr;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_HDMI_Start(HI_HDMI_ID_E id) {
    return gate("HI_MPI_HDMI_Start", {id}, [&]() -> HI_S32 {
        return with_hdmi(id, [](Hdmi& s) -> HI_S32 {
            if (!s.open) return err(HI_ERRNO_UNEXIST);
            // Starting twice succeeds.
            s.started = true;
            return HI_SUCCESS;
        });
    });
}

HI_S32 HI_MPI_HDMI_Stop(HI_HDMI_ID_E id) {
    return gate("HI_MPI_HDMI_Stop", {id}, [&]() -> HI_S32 {
        return with_hdmi(id, [](Hdmi& s) -> HI_S32 {
            if (!s.open) return err(HI_ERRNO_UNEXIST);
            // Succeeds also when not started; the transmitter stays open and keeps its attributes,
            // so Start alone resumes it.
            s.started = false;
            return HI_SUCCESS;
        });
    });
}

}  // extern "C"
