// The input mode switch: the inputs go down, come up again with their pipes
// created and channels configured, the ISP is told the new WDR mode or
// resolution and waited for, and then the pipes start and the channels are
// enabled.
#include <unistd.h>

#include <chrono>
#include <iterator>

#include "sample_comm_isp.h"
#include "sample_comm_vi.h"
#include "sample_comm_vi_entries.h"

namespace {

// How long the ISP may take to finish a switch.
constexpr std::chrono::milliseconds kIspSwitchLimit(2000);

// First half of a split bring-up: the pipe exists afterwards but does not run until
// start_pipe_only, once the ISP has switched.
HI_S32 create_pipe_only(const SAMPLE_VI_INFO_S&, VI_PIPE ViPipe, VI_PIPE_ATTR_S* pstPipeAttr) {
    if (SAMPLE_COMM_VI_ModeSwitchCreateSingleViPipe(ViPipe, pstPipeAttr) != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VI_StartSingleViPipe  %d failed!\n", ViPipe);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

// Second half: expects a pipe that create_pipe_only has created. The attributes are passed along
// but have no effect at this point.
HI_S32 start_pipe_only(const SAMPLE_VI_INFO_S&, VI_PIPE ViPipe, VI_PIPE_ATTR_S* pstPipeAttr) {
    if (SAMPLE_COMM_VI_ModeSwitch_EnableSingleViPipe(ViPipe, pstPipeAttr) != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VI_StartSingleViPipe  %d failed!\n", ViPipe);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

// Waits until the ISP of `pipe` has finished the switch: the WDR switch when
// the WDR mode changed, else the resolution switch.
HI_S32 wait_isp_switch(ISP_DEV pipe, bool wdr_changed) {
    // The steady clock does not jump when the system time is set, so the limit stays 2000 ms of
    // real waiting.
    const auto deadline = std::chrono::steady_clock::now() + kIspSwitchLimit;
    for (;;) {
        ISP_INNER_STATE_INFO_S stInnerStateInfo{};
        const HI_S32 s32Ret = HI_MPI_ISP_QueryInnerStateInfo(pipe, &stInnerStateInfo);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT("HI_MPI_ISP_QueryInnerStateInfo failed with %#x!\n", s32Ret);
            return HI_FAILURE;
        }
        // Just the flag for the kind of switch requested is looked at; the other one being set
        // does not end the wait.
        if (wdr_changed && stInnerStateInfo.bWDRSwitchFinish == HI_TRUE) {
            SAMPLE_PRT("WDR switch finish!\n");
            return HI_SUCCESS;
        }
        if (!wdr_changed && stInnerStateInfo.bResSwitchFinish == HI_TRUE) {
            SAMPLE_PRT("Res switch finish!\n");
            return HI_SUCCESS;
        }
        // Tested after the query, so the state is read at least once and a finish seen in the last
        // round still counts as success.
        if (std::chrono::steady_clock::now() >= deadline) {
            SAMPLE_PRT("ISP %d did not finish the switch within %lld ms!\n", pipe,
                       static_cast<long long>(kIspSwitchLimit.count()));
            return HI_FAILURE;
        }
        // One millisecond between queries keeps the loop from spinning; with the 2000 ms limit
        // that makes about 2000 queries at most.
        usleep(1000);
    }
}

}  // namespace

HI_S32 SAMPLE_COMM_VI_SwitchMode_StopVI(SAMPLE_VI_CONFIG_S* pstViConfigSrc) {
    // The devices and pipes go down before the receiver that feeds them. If the first step fails,
    // the receiver is left running.
    static const ViStep steps[] = {
        {SAMPLE_COMM_VI_DestroyVi, "SAMPLE_COMM_VI_DestroyVi failed !"},
        {SAMPLE_COMM_VI_StopMIPI, "SAMPLE_COMM_VI_StopMIPI failed !"},
    };
    return vi_run_steps(pstViConfigSrc, steps, std::size(steps), __FUNCTION__, __LINE__);
}

HI_S32 SAMPLE_COMM_VI_SwitchMode(SAMPLE_VI_CONFIG_S* pstViConfigDes) {
    // The inputs must already be down through SwitchMode_StopVI. The second step creates pipes
    // without starting them, and the third changes the ISP settings, waits, and then starts pipes
    // and channels itself, so nothing follows it.
    static const ViStep steps[] = {
        {SAMPLE_COMM_VI_StartMIPI, "SAMPLE_COMM_VI_StartMIPI failed!"},
        {SAMPLE_COMM_ModeSwitch_VI_CreateVi, "SAMPLE_COMM_VI_CreateVi failed!"},
        {SAMPLE_COMM_VI_SwitchISPMode, "SAMPLE_COMM_ModeSwitch_VI_CreateIsp!"},
    };
    return vi_run_steps(pstViConfigDes, steps, std::size(steps), __FUNCTION__, __LINE__);
}

// A failed creation leaves no pipe behind, so there is nothing to undo here.
HI_S32 SAMPLE_COMM_VI_ModeSwitchCreateSingleViPipe(VI_PIPE ViPipe, VI_PIPE_ATTR_S* pstPipeAttr) {
    const HI_S32 s32Ret = HI_MPI_VI_CreatePipe(ViPipe, pstPipeAttr);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VI_CreatePipe failed with %#x!\n", s32Ret);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_ModeSwitch_StartViPipe(SAMPLE_VI_INFO_S* pstViInfo) {
    // false because the pipes after a failed one have not been created yet; undoing the earlier
    // ones is enough.
    return vi_start_pipes(pstViInfo, create_pipe_only, false);
}

// Sets channel attributes without enabling the channels, which waits for
// SAMPLE_COMM_VI_StartPipe_Chn. On a failure it undoes nothing itself, since vi_create_single
// stops the pipes and the device.
HI_S32 SAMPLE_COMM_VI_ModeSwitch_StartViChn(SAMPLE_VI_INFO_S* pstViInfo) {
    for (HI_S32 i = 0; i < WDR_MAX_PIPE_NUM; ++i) {
        const VI_PIPE ViPipe = pstViInfo->stPipeInfo.aPipe[i];
        // Skips unused slots and the further pipes of a WDR input. With two pipes in WDR mode,
        // element 0 gets attributes and element 1 does not.
        if (!vi_is_pipe(ViPipe) || !vi_pipe_carries_chn(*pstViInfo, i)) continue;
        if (vi_set_chn_attr(*pstViInfo, ViPipe) != HI_SUCCESS) return HI_FAILURE;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_ModeSwitch_VI_CreateSingleVi(SAMPLE_VI_INFO_S* pstViInfo) {
    // Reuses the ordinary device, binding and undo sequence, with the create-only pipe step and
    // the attribute-only channel step put in.
    return vi_create_single(pstViInfo, SAMPLE_COMM_VI_ModeSwitch_StartViPipe, SAMPLE_COMM_VI_ModeSwitch_StartViChn);
}

HI_S32 SAMPLE_COMM_ModeSwitch_VI_CreateVi(SAMPLE_VI_CONFIG_S* pstViConfig) {
    VI_CHECK_CONFIG(pstViConfig);
    return vi_create_all(pstViConfig, SAMPLE_COMM_ModeSwitch_VI_CreateSingleVi);
}

HI_S32 SAMPLE_COMM_VI_SwitchISPMode(SAMPLE_VI_CONFIG_S* pstViConfig) {
    VI_CHECK_CONFIG(pstViConfig);
    ISP_DEV last = 0;
    WDR_MODE_E wdr_before = WDR_MODE_NONE, wdr_after = WDR_MODE_NONE;
    for (HI_S32 n = 0; n < pstViConfig->s32WorkingViNum; ++n) {
        const SAMPLE_VI_INFO_S& e = vi_working_entry(pstViConfig, n);
        for (HI_S32 i = 0; i < WDR_MAX_PIPE_NUM; ++i) {
            const ISP_DEV IspDev = e.stPipeInfo.aPipe[i];
            if (!vi_is_pipe(IspDev)) continue;
            ISP_PUB_ATTR_S stPubAttr;
            SAMPLE_COMM_ISP_GetIspAttrBySns(e.stSnsInfo.enSnsType, &stPubAttr);
            // The WDR mode comes from the configuration and replaces whatever the sensor's table
            // holds.
            stPubAttr.enWDRMode = e.stDevInfo.enWDRMode;
            SAMPLE_PRT("SAMPLE_COMM_VI_CreateIsp enWDRMode is %d!\n", e.stDevInfo.enWDRMode);
            // The further pipes of a WDR input have no ISP of their own, so there is nothing to
            // read or set for them.
            if (!vi_pipe_carries_chn(e, i)) continue;
            ISP_PUB_ATTR_S stPrePubAttr;
            // The old attributes must be read before the new ones are set, or the two WDR modes
            // compared below would be equal.
            HI_S32 s32Ret = HI_MPI_ISP_GetPubAttr(IspDev, &stPrePubAttr);
            if (s32Ret != HI_SUCCESS) {
                SAMPLE_PRT("GetPubAttr failed with %#x!\n", s32Ret);
                SAMPLE_COMM_ISP_Stop(IspDev);
                return HI_FAILURE;
            }
            s32Ret = HI_MPI_ISP_SetPubAttr(IspDev, &stPubAttr);
            if (s32Ret != HI_SUCCESS) {
                SAMPLE_PRT("SetPubAttr failed with %#x!\n", s32Ret);
                SAMPLE_COMM_ISP_Stop(IspDev);
                return HI_FAILURE;
            }
            // Overwritten on each pass, so after the loops these three describe the last ISP that
            // was set.
            last = IspDev;
            wdr_before = stPrePubAttr.enWDRMode;
            wdr_after = stPubAttr.enWDRMode;
        }
    }
    // A changed WDR mode waits for the WDR flag, and an unchanged one for the resolution flag. The
    // pipes start after this, so no frames reach the ISP in the middle of its switch.
    if (wait_isp_switch(last, wdr_before != wdr_after) != HI_SUCCESS) return HI_FAILURE;
    return SAMPLE_COMM_ModeSwitch_VI_StartPipe_Chn(pstViConfig);
}

HI_S32 SAMPLE_COMM_VI_ModeSwitch_EnableSingleViPipe(VI_PIPE ViPipe, VI_PIPE_ATTR_S* pstPipeAttr) {
    (void)pstPipeAttr;
    const HI_S32 s32Ret = HI_MPI_VI_StartPipe(ViPipe);
    if (s32Ret != HI_SUCCESS) {
        // The failed pipe is destroyed here, which is why vi_start_pipes has to take care of just
        // the other elements.
        HI_MPI_VI_DestroyPipe(ViPipe);
        SAMPLE_PRT("HI_MPI_VI_StartPipe failed with %#x!\n", s32Ret);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_ModeSwitch_EnableViPipe(SAMPLE_VI_INFO_S* pstViInfo) {
    // The pipes were created in the first step: on a failure the later ones go too.
    return vi_start_pipes(pstViInfo, start_pipe_only, true);
}

HI_S32 SAMPLE_COMM_VI_StartPipe_Chn(SAMPLE_VI_INFO_S* pstViInfo) {
    HI_S32 s32Ret = SAMPLE_COMM_VI_ModeSwitch_EnableViPipe(pstViInfo);
    if (s32Ret != HI_SUCCESS) {
        // vi_start_pipes has already removed the pipes, so what remains is the device started
        // during creation.
        SAMPLE_COMM_VI_StopDev(pstViInfo);
        return s32Ret;
    }
    s32Ret = SAMPLE_COMM_VI_StartViChn(pstViInfo);
    if (s32Ret != HI_SUCCESS) {
        // Here the pipes are running, so they are stopped before the device that feeds them.
        SAMPLE_COMM_VI_StopViPipe(pstViInfo);
        SAMPLE_COMM_VI_StopDev(pstViInfo);
        return s32Ret;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_ModeSwitch_VI_StartPipe_Chn(SAMPLE_VI_CONFIG_S* pstViConfig) {
    VI_CHECK_CONFIG(pstViConfig);
    for (HI_S32 i = 0; i < pstViConfig->s32WorkingViNum; ++i) {
        const HI_S32 s32Ret = SAMPLE_COMM_VI_StartPipe_Chn(&vi_working_entry(pstViConfig, i));
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT("SAMPLE_COMM_VI_CreateSingleVi failed !\n");
            // Entry i has cleaned up after itself, so the loop covers those before it: a failure
            // at i = 2 takes down entries 0 and 1.
            for (HI_S32 j = 0; j < i; ++j) SAMPLE_COMM_VI_DestroySinglePipe_Chn(&vi_working_entry(pstViConfig, j));
            return s32Ret;
        }
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_DestroySinglePipe_Chn(SAMPLE_VI_INFO_S* pstViInfo) {
    // Channels stop before the pipes they belong to. The device is not touched, and the result is
    // success whatever the two calls return.
    SAMPLE_COMM_VI_StopViChn(pstViInfo);
    SAMPLE_COMM_VI_StopViPipe(pstViInfo);
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_ExitMpp(HI_S32 s32Ret) {
    // Zero or a positive status means there is no failure to clean up after, and the media system
    // stays up.
    if (s32Ret >= 0) return HI_SUCCESS;
    // The system is shut down before the video buffer pools, because its modules may still hold
    // buffers from them.
    if (HI_MPI_SYS_Exit() != HI_SUCCESS) {
        SAMPLE_PRT("sys exit fail\n");
        return HI_FAILURE;
    }
    if (HI_MPI_VB_Exit() != HI_SUCCESS) {
        SAMPLE_PRT("vb exit fail\n");
        return HI_FAILURE;
    }
    // A completed shutdown still returns failure, so a caller that passes -1 and returns this
    // result keeps reporting its own error.
    return HI_FAILURE;
}
