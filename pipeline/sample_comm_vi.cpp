// The local input on the VI unit: the VI-VPSS modes of its pipes, then per
// input the device, its binding to pipes, the pipes and the channels; and the
// way down again.
#include <iterator>

#include "hi_vi.h"
#include "sample_comm_isp.h"
#include "sample_comm_vi.h"
#include "sample_comm_vi_entries.h"

// Brings the VI inputs up and takes them down again through the driver, working from the caller's
// configuration. A start runs the receiver, the pipe modes and then, for each working input,
// device, binding, pipes and channels; a stop ends the ISP first, then each input from its
// channels back to its device, and the receiver last. Nothing is remembered here between calls, so
// a stop must get the same entries as the start. When creating one input fails, its own earlier
// stages and the inputs created before it are taken down.
HI_S32 SAMPLE_COMM_VI_SetParam(SAMPLE_VI_CONFIG_S* pstViConfig) {
    VI_CHECK_CONFIG(pstViConfig);
    // Every first pipe is checked before the modes are read, because the second loop uses it as an
    // index into aenMode without checking again. One bad input therefore leaves the modes of all
    // inputs unchanged.
    for (HI_S32 i = 0; i < pstViConfig->s32WorkingViNum; ++i) {
        const SAMPLE_VI_INFO_S& e = vi_working_entry(pstViConfig, i);
        if (!vi_is_pipe(e.stPipeInfo.aPipe[0])) {
            SAMPLE_PRT("invalid first pipe %d of input %d\n", e.stPipeInfo.aPipe[0], pstViConfig->as32WorkingViId[i]);
            return HI_FAILURE;
        }
    }
    VI_VPSS_MODE_S stVIVPSSMode;
    // One structure holds the modes of all pipes, so the current one is read and only the entries
    // of working inputs are replaced. Filling a new structure instead would overwrite the modes of
    // pipes this configuration does not name.
    HI_S32 s32Ret = HI_MPI_SYS_GetVIVPSSMode(&stVIVPSSMode);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("Get VI-VPSS mode Param failed with %#x!\n", s32Ret);
        return HI_FAILURE;
    }
    for (HI_S32 i = 0; i < pstViConfig->s32WorkingViNum; ++i) {
        const SAMPLE_VI_INFO_S& e = vi_working_entry(pstViConfig, i);
        stVIVPSSMode.aenMode[e.stPipeInfo.aPipe[0]] = e.stPipeInfo.enMastPipeMode;
        const VI_PIPE snap = e.stPipeInfo.aPipe[1];
        // An element 1 that is no pipe is skipped here without an error, unlike a bad first pipe.
        // With aPipe {0, 1, -1, -1} and both snap flags set, aenMode[0] comes from enMastPipeMode
        // and aenMode[1] from enSnapVpssMode; with either flag clear only aenMode[0] changes.
        if (e.stSnapInfo.bSnapOn && e.stSnapInfo.bSnapTwoPipes && vi_is_pipe(snap))
            stVIVPSSMode.aenMode[snap] = e.stSnapInfo.enSnapVpssMode;
    }
    s32Ret = HI_MPI_SYS_SetVIVPSSMode(&stVIVPSSMode);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("Set VI-VPSS mode Param failed with %#x!\n", s32Ret);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

// Takes the attributes of the sensor kind from its table and then lets the entry override the WDR
// mode and, for some pipe modes, the data rate. The attributes have to be set before the device is
// enabled.
HI_S32 SAMPLE_COMM_VI_StartDev(SAMPLE_VI_INFO_S* pstViInfo) {
    VI_DEV_ATTR_S stViDevAttr;
    SAMPLE_COMM_VI_GetDevAttrBySns(pstViInfo->stSnsInfo.enSnsType, &stViDevAttr);
    stViDevAttr.stWDRAttr.enWDRMode = pstViInfo->stDevInfo.enWDRMode;
    if (vi_mode_double_rate(pstViInfo->stPipeInfo.enMastPipeMode)) stViDevAttr.enDataRate = DATA_RATE_X2;
    const VI_DEV ViDev = pstViInfo->stDevInfo.ViDev;
    HI_S32 s32Ret = HI_MPI_VI_SetDevAttr(ViDev, &stViDevAttr);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VI_SetDevAttr failed with %#x!\n", s32Ret);
        return HI_FAILURE;
    }
    s32Ret = HI_MPI_VI_EnableDev(ViDev);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VI_EnableDev failed with %#x!\n", s32Ret);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_StopDev(SAMPLE_VI_INFO_S* pstViInfo) {
    const HI_S32 s32Ret = HI_MPI_VI_DisableDev(pstViInfo->stDevInfo.ViDev);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VI_DisableDev failed with %#x!\n", s32Ret);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_BindPipeDev(SAMPLE_VI_INFO_S* pstViInfo) {
    VI_DEV_BIND_PIPE_S stDevBindPipe;
    // The zeroing matters because u32Num serves below as the running index and has to begin at 0.
    hi_memset(&stDevBindPipe, sizeof(stDevBindPipe), 0, sizeof(stDevBindPipe));
    // Packs the valid pipes to the front in their order: aPipe {0, -1, 2, -1} gives u32Num 2 and
    // PipeId {0, 2}.
    for (HI_S32 i = 0; i < WDR_MAX_PIPE_NUM; ++i) {
        if (vi_is_pipe(pstViInfo->stPipeInfo.aPipe[i]))
            stDevBindPipe.PipeId[stDevBindPipe.u32Num++] = pstViInfo->stPipeInfo.aPipe[i];
    }
    const HI_S32 s32Ret = HI_MPI_VI_SetDevBindPipe(pstViInfo->stDevInfo.ViDev, &stDevBindPipe);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VI_SetDevBindPipe failed with %#x!\n", s32Ret);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_StartSingleViPipe(VI_PIPE ViPipe, VI_PIPE_ATTR_S* pstPipeAttr) {
    HI_S32 s32Ret = HI_MPI_VI_CreatePipe(ViPipe, pstPipeAttr);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VI_CreatePipe failed with %#x!\n", s32Ret);
        return HI_FAILURE;
    }
    s32Ret = HI_MPI_VI_StartPipe(ViPipe);
    if (s32Ret != HI_SUCCESS) {
        // The created pipe is destroyed here because vi_start_pipes, when it undoes its work,
        // leaves out the element that failed.
        HI_MPI_VI_DestroyPipe(ViPipe);
        SAMPLE_PRT("HI_MPI_VI_StartPipe failed with %#x!\n", s32Ret);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_StopSingleViPipe(VI_PIPE ViPipe) {
    HI_S32 s32Result = HI_SUCCESS;
    HI_S32 s32Ret = HI_MPI_VI_StopPipe(ViPipe);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VI_StopPipe failed with %#x!\n", s32Ret);
        s32Result = HI_FAILURE;  // the pipe is destroyed all the same
    }
    s32Ret = HI_MPI_VI_DestroyPipe(ViPipe);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VI_DestroyPipe failed with %#x!\n", s32Ret);
        s32Result = HI_FAILURE;
    }
    return s32Result;
}

// Runs `one` on each valid pipe and returns its first failure. `one` must clean up its own pipe
// when it fails, since the undo covers only the others. Set undo_later when the later pipes
// already exist and must go as well.
HI_S32 vi_start_pipes(SAMPLE_VI_INFO_S* pstViInfo, vi_pipe_step one, bool undo_later) {
    const SAMPLE_PIPE_INFO_S& pipes = pstViInfo->stPipeInfo;
    for (HI_S32 i = 0; i < WDR_MAX_PIPE_NUM; ++i) {
        const VI_PIPE ViPipe = pipes.aPipe[i];
        if (!vi_is_pipe(ViPipe)) continue;
        VI_PIPE_ATTR_S stPipeAttr;
        // Filled anew for each pipe, so whatever a step changes through the pointer does not reach
        // the next pipe.
        SAMPLE_COMM_VI_GetPipeAttrBySns(pstViInfo->stSnsInfo.enSnsType, &stPipeAttr);
        const HI_S32 s32Ret = one(*pstViInfo, ViPipe, &stPipeAttr);
        if (s32Ret != HI_SUCCESS) {
            for (HI_S32 j = 0; j < WDR_MAX_PIPE_NUM; ++j) {
                // With aPipe {0, 1, 2, 3} and a failure at i = 2, pipes 0 and 1 are stopped; with
                // undo_later pipe 3 is stopped too.
                if (vi_is_pipe(pipes.aPipe[j]) && (j < i || (undo_later && j > i)))
                    SAMPLE_COMM_VI_StopSingleViPipe(pipes.aPipe[j]);
            }
            return s32Ret;
        }
    }
    return HI_SUCCESS;
}

// One pipe of the input start: the snap pipe of a two-pipe snap is only
// created, every other pipe created and started.
static HI_S32 start_or_create_pipe(const SAMPLE_VI_INFO_S& e, VI_PIPE ViPipe, VI_PIPE_ATTR_S* pstPipeAttr) {
    const SAMPLE_SNAP_INFO_S& snap = e.stSnapInfo;
    // The test goes by pipe number, not by position in aPipe. A SnapPipeId that is missing from
    // aPipe is never met here and so never created.
    if (snap.bSnapOn && snap.bSnapTwoPipes && ViPipe == snap.SnapPipeId) {
        const HI_S32 s32Ret = HI_MPI_VI_CreatePipe(ViPipe, pstPipeAttr);
        if (s32Ret != HI_SUCCESS) SAMPLE_PRT("HI_MPI_VI_CreatePipe failed with %#x!\n", s32Ret);
        return s32Ret;
    }
    if (SAMPLE_COMM_VI_StartSingleViPipe(ViPipe, pstPipeAttr) != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VI_StartSingleViPipe  %d failed!\n", ViPipe);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_StartViPipe(SAMPLE_VI_INFO_S* pstViInfo) {
    // Later pipes have not been touched when one fails, so undo_later is false.
    return vi_start_pipes(pstViInfo, start_or_create_pipe, false);
}

HI_S32 SAMPLE_COMM_VI_StopViPipe(SAMPLE_VI_INFO_S* pstViInfo) {
    // Failures of single pipes are only printed, so one bad pipe does not keep the others alive. A
    // snap pipe that was created but not started takes the same path, and it is destroyed whatever
    // its stop call returns.
    for (HI_S32 i = 0; i < WDR_MAX_PIPE_NUM; ++i)
        if (vi_is_pipe(pstViInfo->stPipeInfo.aPipe[i])) SAMPLE_COMM_VI_StopSingleViPipe(pstViInfo->stPipeInfo.aPipe[i]);
    return HI_SUCCESS;
}

// Starts from the table of the sensor kind and replaces the four format fields with those of the
// entry; the other attributes stay as the table gives them.
HI_S32 vi_set_chn_attr(const SAMPLE_VI_INFO_S& e, VI_PIPE ViPipe) {
    VI_CHN_ATTR_S stChnAttr;
    SAMPLE_COMM_VI_GetChnAttrBySns(e.stSnsInfo.enSnsType, &stChnAttr);
    stChnAttr.enPixelFormat = e.stChnInfo.enPixelFormat;
    stChnAttr.enDynamicRange = e.stChnInfo.enDynamicRange;
    stChnAttr.enVideoFormat = e.stChnInfo.enVideoFormat;
    stChnAttr.enCompressMode = e.stChnInfo.enCompressMode;
    const HI_S32 s32Ret = HI_MPI_VI_SetChnAttr(ViPipe, e.stChnInfo.ViChn, &stChnAttr);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VI_SetChnAttr failed with %#x!\n", s32Ret);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

// Disables the channels of the first `elements` pipe elements that carry one.
static HI_S32 disable_channels(const SAMPLE_VI_INFO_S& e, HI_S32 elements) {
    // Mirrors the condition under which SAMPLE_COMM_VI_StartViChn enables a channel; in other
    // modes there is nothing to disable. The two must change together.
    if (!vi_mode_enables_chn(e.stPipeInfo.enMastPipeMode)) return HI_SUCCESS;
    for (HI_S32 i = 0; i < elements; ++i) {
        const VI_PIPE ViPipe = e.stPipeInfo.aPipe[i];
        if (!vi_is_pipe(ViPipe) || !vi_pipe_carries_chn(e, i)) continue;
        const HI_S32 s32Ret = HI_MPI_VI_DisableChn(ViPipe, e.stChnInfo.ViChn);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT("HI_MPI_VI_DisableChn failed with %#x!\n", s32Ret);
            return HI_FAILURE;
        }
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_StartViChn(SAMPLE_VI_INFO_S* pstViInfo) {
    const SAMPLE_VI_INFO_S& e = *pstViInfo;
    for (HI_S32 i = 0; i < WDR_MAX_PIPE_NUM; ++i) {
        const VI_PIPE ViPipe = e.stPipeInfo.aPipe[i];
        if (!vi_is_pipe(ViPipe) || !vi_pipe_carries_chn(e, i)) continue;
        // The attributes are set in every pipe mode, while enabling below depends on the mode.
        if (vi_set_chn_attr(e, ViPipe) != HI_SUCCESS) {
            disable_channels(e, i);  // those this call enabled
            return HI_FAILURE;
        }
        if (vi_mode_enables_chn(e.stPipeInfo.enMastPipeMode)) {
            const HI_S32 s32Ret = HI_MPI_VI_EnableChn(ViPipe, e.stChnInfo.ViChn);
            if (s32Ret != HI_SUCCESS) {
                SAMPLE_PRT("HI_MPI_VI_EnableChn failed with %#x!\n", s32Ret);
                // Passing i leaves out the current element, whose channel did not get enabled: a
                // failure at element 2 disables those of elements 0 and 1.
                disable_channels(e, i);
                return HI_FAILURE;
            }
        }
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_StopViChn(SAMPLE_VI_INFO_S* pstViInfo) { return disable_channels(*pstViInfo, WDR_MAX_PIPE_NUM); }

// Holds the order and the undo of one input, while the caller supplies the pipe and channel
// stages. Each stage must undo its own partial work before it returns a failure, because only the
// stages before it are taken down here.
HI_S32 vi_create_single(SAMPLE_VI_INFO_S* pstViInfo, HI_S32 (*pipes)(SAMPLE_VI_INFO_S*),
                        HI_S32 (*chns)(SAMPLE_VI_INFO_S*)) {
    HI_S32 s32Ret = SAMPLE_COMM_VI_StartDev(pstViInfo);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VI_StartDev failed !\n");
        return s32Ret;
    }
    s32Ret = SAMPLE_COMM_VI_BindPipeDev(pstViInfo);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VI_BindPipeDev failed !\n");
        SAMPLE_COMM_VI_StopDev(pstViInfo);
        return s32Ret;
    }
    s32Ret = pipes(pstViInfo);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VI_StartViPipe failed !\n");
        // No pipe is stopped here: the failed pipe stage has already removed its own.
        SAMPLE_COMM_VI_StopDev(pstViInfo);
        return s32Ret;
    }
    s32Ret = chns(pstViInfo);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VI_StartViChn failed !\n");
        // The channel stage has disabled its channels by now, so the pipes go next and the device
        // last, the reverse of the start.
        SAMPLE_COMM_VI_StopViPipe(pstViInfo);
        SAMPLE_COMM_VI_StopDev(pstViInfo);
        return s32Ret;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_CreateSingleVi(SAMPLE_VI_INFO_S* pstViInfo) {
    return vi_create_single(pstViInfo, SAMPLE_COMM_VI_StartViPipe, SAMPLE_COMM_VI_StartViChn);
}

// Goes down in the reverse order of the start and ignores the results, so a channel that cannot be
// disabled does not leave the pipes and the device running.
HI_S32 SAMPLE_COMM_VI_DestroySingleVi(SAMPLE_VI_INFO_S* pstViInfo) {
    SAMPLE_COMM_VI_StopViChn(pstViInfo);
    SAMPLE_COMM_VI_StopViPipe(pstViInfo);
    SAMPLE_COMM_VI_StopDev(pstViInfo);
    return HI_SUCCESS;
}

// Creates every working input with `create`; when one fails, destroys those
// created before it.
HI_S32 vi_create_all(SAMPLE_VI_CONFIG_S* pstViConfig, HI_S32 (*create)(SAMPLE_VI_INFO_S*)) {
    for (HI_S32 i = 0; i < pstViConfig->s32WorkingViNum; ++i) {
        const HI_S32 s32Ret = create(&vi_working_entry(pstViConfig, i));
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT("SAMPLE_COMM_VI_CreateSingleVi failed !\n");
            // Input i is left out because `create` cleans up after itself: a failure at i = 2
            // destroys inputs 0 and 1. The same destroy function is used whatever `create` was
            // passed.
            for (HI_S32 j = 0; j < i; ++j) SAMPLE_COMM_VI_DestroySingleVi(&vi_working_entry(pstViConfig, j));
            return s32Ret;
        }
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_CreateVi(SAMPLE_VI_CONFIG_S* pstViConfig) {
    VI_CHECK_CONFIG(pstViConfig);
    return vi_create_all(pstViConfig, SAMPLE_COMM_VI_CreateSingleVi);
}

HI_S32 SAMPLE_COMM_VI_DestroyVi(SAMPLE_VI_CONFIG_S* pstViConfig) {
    VI_CHECK_CONFIG(pstViConfig);
    for (HI_S32 i = 0; i < pstViConfig->s32WorkingViNum; ++i)
        SAMPLE_COMM_VI_DestroySingleVi(&vi_working_entry(pstViConfig, i));
    return HI_SUCCESS;
}

// Runs the steps in table order and ends at the first failure, without undoing the steps before
// it. func and line come from the caller, so the message points to the start or stop that failed
// and not to this loop.
HI_S32 vi_run_steps(SAMPLE_VI_CONFIG_S* config, const ViStep* steps, size_t n, const char* func, int line) {
    for (size_t i = 0; i < n; ++i) {
        if (steps[i].run(config) != HI_SUCCESS) {
            vi_print_at(func, line, "%s", steps[i].failure);
            return HI_FAILURE;
        }
    }
    return HI_SUCCESS;
}

// The modes are set before SAMPLE_COMM_VI_CreateVi makes the pipes that will run in them, so the
// table order must be kept.
HI_S32 SAMPLE_COMM_VI_StartVi(SAMPLE_VI_CONFIG_S* pstViConfig) {
    VI_CHECK_CONFIG(pstViConfig);
    // No ISP step: the local input bypasses the ISP, and a raw input starts its own.
    static const ViStep steps[] = {
        {SAMPLE_COMM_VI_StartMIPI, "SAMPLE_COMM_VI_StartMIPI failed!"},
        {SAMPLE_COMM_VI_SetParam, "SAMPLE_COMM_VI_SetParam failed!"},
        {SAMPLE_COMM_VI_CreateVi, "SAMPLE_COMM_VI_CreateVi failed!"},
    };
    return vi_run_steps(pstViConfig, steps, std::size(steps), __FUNCTION__, __LINE__);
}

// The ISP ends before the pipes it works on are destroyed, and the receiver stops once no device
// takes data from it. A failing step keeps the later ones from running.
HI_S32 SAMPLE_COMM_VI_StopVi(SAMPLE_VI_CONFIG_S* pstViConfig) {
    static const ViStep steps[] = {
        {SAMPLE_COMM_VI_DestroyIsp, "SAMPLE_COMM_VI_DestroyIsp failed !"},
        {SAMPLE_COMM_VI_DestroyVi, "SAMPLE_COMM_VI_DestroyVi failed !"},
        {SAMPLE_COMM_VI_StopMIPI, "SAMPLE_COMM_VI_StopMIPI failed !"},
    };
    return vi_run_steps(pstViConfig, steps, std::size(steps), __FUNCTION__, __LINE__);
}
