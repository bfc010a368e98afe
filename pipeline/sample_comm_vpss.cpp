// VPSS groups and the bind family.
#include "sample_comm_vpss.h"

namespace {

// Brings VPSS groups up and down, and links or unlinks the channels of processing units through
// the SYS unit. Start and stop walk the same array of enable flags, so a group should be stopped
// with the flags it was started with. The bind functions differ only in how they place their
// arguments into two addresses of module, device and channel; a shared macro makes the platform
// call and returns its result. The output-to-output pair at the end works without that macro, and
// its unbind finds the source by itself.
constexpr int kFlagChannels = 4;  // channels whose enable flags are read

// The test is for exactly 1, not for non-zero, so a flag of 2 or -1 leaves the channel off.
bool channel_enabled(const HI_S32* flags, int chn) { return flags[chn] == 1; }

}  // namespace

// The flag array needs at least four entries. The codes of the platform are only printed here; the
// caller sees HI_FAILURE for every kind of failure.
HI_S32 SAMPLE_COMM_VPSS_Start(VPSS_GRP VpssGrp, const HI_S32* pas32ChnEnable, const VPSS_GRP_ATTR_S* pstVpssGrpAttr,
                              const VPSS_CHN_ATTR_S* pastVpssChnAttr) {
    HI_S32 s32Ret = HI_MPI_VPSS_CreateGrp(VpssGrp, pstVpssGrpAttr);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VPSS_CreateGrp(grp:%d) failed with %#x!\n", VpssGrp, (unsigned)s32Ret);
        return HI_FAILURE;
    }
    for (int chn = 0; chn < kFlagChannels; ++chn) {
        if (!channel_enabled(pas32ChnEnable, chn)) continue;
        // The attributes are indexed by channel number and not packed: with flags {0, 1, 0, 1}
        // entries 1 and 3 are read, and entries 0 and 2 are ignored. They are set before the
        // channel is enabled.
        s32Ret = HI_MPI_VPSS_SetChnAttr(VpssGrp, chn, &pastVpssChnAttr[chn]);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT("HI_MPI_VPSS_SetChnAttr failed with %#x\n", (unsigned)s32Ret);
            return HI_FAILURE;
        }
        s32Ret = HI_MPI_VPSS_EnableChn(VpssGrp, chn);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT("HI_MPI_VPSS_EnableChn failed with %#x\n", (unsigned)s32Ret);
            return HI_FAILURE;
        }
    }
    // The group starts last, once its enabled channels are configured.
    s32Ret = HI_MPI_VPSS_StartGrp(VpssGrp);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VPSS_StartGrp failed with %#x\n", (unsigned)s32Ret);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

// Teardown runs in the reverse order of the start: the group stops, its channels are disabled, and
// the group is destroyed last. A channel enabled at start but not flagged here would not be
// disabled before the destroy.
HI_S32 SAMPLE_COMM_VPSS_Stop(VPSS_GRP VpssGrp, const HI_S32* pas32ChnEnable) {
    SAMPLE_CHECK_STEP(HI_MPI_VPSS_StopGrp(VpssGrp));
    for (int chn = 0; chn < kFlagChannels; ++chn) {
        if (channel_enabled(pas32ChnEnable, chn)) SAMPLE_CHECK_STEP(HI_MPI_VPSS_DisableChn(VpssGrp, chn));
    }
    SAMPLE_CHECK_STEP(HI_MPI_VPSS_DestroyGrp(VpssGrp));
    return HI_SUCCESS;
}

// One member of the bind family: the platform call on the two addresses; a
// refusal prints the red line with the member's label, name and line.
#define SAMPLE_SYS_LINK(call, label, src_mod, src_dev, src_chn, dst_mod, dst_dev, dst_chn) \
    do {                                                                                     \
        const MPP_CHN_S stSrcChn = {(src_mod), (src_dev), (src_chn)};                        \
        const MPP_CHN_S stDestChn = {(dst_mod), (dst_dev), (dst_chn)};                       \
        SAMPLE_CHECK_RET(call(&stSrcChn, &stDestChn), label);                                \
        return HI_SUCCESS;                                                                   \
    } while (0)

// The variable arguments are six values in a fixed order: source module, device and channel, then
// the same for the destination. The expansion ends in a return, so it forms the whole body of a
// function and nothing placed after it would run.
#define SAMPLE_BIND(label, ...) SAMPLE_SYS_LINK(HI_MPI_SYS_Bind, label, __VA_ARGS__)
// An unbind names both ends exactly as the bind did, so each pair of functions below must place
// its arguments alike.
#define SAMPLE_UNBIND(label, ...) SAMPLE_SYS_LINK(HI_MPI_SYS_UnBind, label, __VA_ARGS__)

// For VI the device slot holds the pipe, and for VO it holds the layer. Arguments (0, 1, 2, 3)
// link {VI, 0, 1} to {VO, 2, 3}.
HI_S32 SAMPLE_COMM_VI_Bind_VO(VI_PIPE a, VI_CHN b, VO_LAYER c, VO_CHN d) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(VI-VO)", HI_ID_VI, a, b, HI_ID_VO, c, d);
}
HI_S32 SAMPLE_COMM_VI_UnBind_VO(VI_PIPE a, VI_CHN b, VO_LAYER c, VO_CHN d) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(VI-VO)", HI_ID_VI, a, b, HI_ID_VO, c, d);
}
// A VPSS group as destination is addressed by its number in the device slot and a fixed channel 0:
// (0, 1, 2) links {VI, 0, 1} to {VPSS, 2, 0}.
HI_S32 SAMPLE_COMM_VI_Bind_VPSS(VI_PIPE a, VI_CHN b, VPSS_GRP c) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(VI-VPSS)", HI_ID_VI, a, b, HI_ID_VPSS, c, 0);
}
HI_S32 SAMPLE_COMM_VI_UnBind_VPSS(VI_PIPE a, VI_CHN b, VPSS_GRP c) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(VI-VPSS)", HI_ID_VI, a, b, HI_ID_VPSS, c, 0);
}
// An encoder channel goes into the channel slot with device 0, the opposite of a VPSS group: (0,
// 1, 2) ends at {VENC, 0, 2}. Swapping the two would address another encoder channel.
HI_S32 SAMPLE_COMM_VI_Bind_VENC(VI_PIPE a, VI_CHN b, VENC_CHN c) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(VI-VENC)", HI_ID_VI, a, b, HI_ID_VENC, 0, c);
}
HI_S32 SAMPLE_COMM_VI_UnBind_VENC(VI_PIPE a, VI_CHN b, VENC_CHN c) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(VI-VENC)", HI_ID_VI, a, b, HI_ID_VENC, 0, c);
}
// As a source, VPSS uses both slots, group and channel, since each output channel of a group can
// be linked on its own.
HI_S32 SAMPLE_COMM_VPSS_Bind_AVS(VPSS_GRP a, VPSS_CHN b, HI_S32 c, HI_S32 d) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(VPSS-AVS)", HI_ID_VPSS, a, b, HI_ID_AVS, c, d);
}
HI_S32 SAMPLE_COMM_VPSS_UnBind_AVS(VPSS_GRP a, VPSS_CHN b, HI_S32 c, HI_S32 d) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(VPSS-AVS)", HI_ID_VPSS, a, b, HI_ID_AVS, c, d);
}
HI_S32 SAMPLE_COMM_VPSS_Bind_MCF(VPSS_GRP a, VPSS_CHN b, HI_S32 c, HI_S32 d) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(VPSS-MCF)", HI_ID_VPSS, a, b, HI_ID_MCF, c, d);
}
HI_S32 SAMPLE_COMM_VPSS_UnBind_MCF(VPSS_GRP a, VPSS_CHN b, HI_S32 c, HI_S32 d) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(VPSS-MCF)", HI_ID_VPSS, a, b, HI_ID_MCF, c, d);
}
HI_S32 SAMPLE_COMM_VPSS_Bind_VO(VPSS_GRP a, VPSS_CHN b, VO_LAYER c, VO_CHN d) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(VPSS-VO)", HI_ID_VPSS, a, b, HI_ID_VO, c, d);
}
HI_S32 SAMPLE_COMM_VPSS_UnBind_VO(VPSS_GRP a, VPSS_CHN b, VO_LAYER c, VO_CHN d) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(VPSS-VO)", HI_ID_VPSS, a, b, HI_ID_VO, c, d);
}
// Arguments (3, 1, 5) link {VPSS, 3, 1} to {VENC, 0, 5}.
HI_S32 SAMPLE_COMM_VPSS_Bind_VENC(VPSS_GRP a, VPSS_CHN b, VENC_CHN c) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(VPSS-VENC)", HI_ID_VPSS, a, b, HI_ID_VENC, 0, c);
}
HI_S32 SAMPLE_COMM_VPSS_UnBind_VENC(VPSS_GRP a, VPSS_CHN b, VENC_CHN c) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(VPSS-VENC)", HI_ID_VPSS, a, b, HI_ID_VENC, 0, c);
}
// Both ends are the same module, so only the position tells them apart: the first pair is the
// source, the second the destination.
HI_S32 SAMPLE_COMM_AVS_Bind_AVS(HI_S32 a, HI_S32 b, HI_S32 c, HI_S32 d) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(AVS-AVS)", HI_ID_AVS, a, b, HI_ID_AVS, c, d);
}
HI_S32 SAMPLE_COMM_AVS_UnBind_AVS(HI_S32 a, HI_S32 b, HI_S32 c, HI_S32 d) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(AVS-AVS)", HI_ID_AVS, a, b, HI_ID_AVS, c, d);
}
// The channel of the destination is again fixed at 0, as for the other links into a VPSS group.
HI_S32 SAMPLE_COMM_AVS_Bind_VPSS(HI_S32 a, HI_S32 b, VPSS_GRP c) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(AVS-VPSS)", HI_ID_AVS, a, b, HI_ID_VPSS, c, 0);
}
HI_S32 SAMPLE_COMM_AVS_UnBind_VPSS(HI_S32 a, HI_S32 b, VPSS_GRP c) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(AVS-VPSS)", HI_ID_AVS, a, b, HI_ID_VPSS, c, 0);
}
HI_S32 SAMPLE_COMM_AVS_Bind_VENC(HI_S32 a, HI_S32 b, VENC_CHN c) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(AVS-VENC)", HI_ID_AVS, a, b, HI_ID_VENC, 0, c);
}
HI_S32 SAMPLE_COMM_AVS_UnBind_VENC(HI_S32 a, HI_S32 b, VENC_CHN c) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(AVS-VENC)", HI_ID_AVS, a, b, HI_ID_VENC, 0, c);
}
HI_S32 SAMPLE_COMM_AVS_Bind_VO(HI_S32 a, HI_S32 b, VO_LAYER c, VO_CHN d) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(AVS-VO)", HI_ID_AVS, a, b, HI_ID_VO, c, d);
}
HI_S32 SAMPLE_COMM_AVS_UnBind_VO(HI_S32 a, HI_S32 b, VO_LAYER c, VO_CHN d) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(AVS-VO)", HI_ID_AVS, a, b, HI_ID_VO, c, d);
}
// Each end is given by one number, but in different slots: the decoder channel in the channel
// slot, the group in the device slot. Arguments (4, 2) link {VDEC, 0, 4} to {VPSS, 2, 0}.
HI_S32 SAMPLE_COMM_VDEC_Bind_VPSS(VDEC_CHN a, VPSS_GRP b) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(VDEC-VPSS)", HI_ID_VDEC, 0, a, HI_ID_VPSS, b, 0);
}
HI_S32 SAMPLE_COMM_VDEC_UnBind_VPSS(VDEC_CHN a, VPSS_GRP b) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(VDEC-VPSS)", HI_ID_VDEC, 0, a, HI_ID_VPSS, b, 0);
}
// Here VI is the receiving end, with its pipe and channel in the same slots as when it is a
// source.
HI_S32 SAMPLE_COMM_MCF_Bind_VI(HI_S32 a, HI_S32 b, VI_PIPE c, VI_CHN d) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(MCF-VI)", HI_ID_MCF, a, b, HI_ID_VI, c, d);
}
HI_S32 SAMPLE_COMM_MCF_UnBind_VI(HI_S32 a, HI_S32 b, VI_PIPE c, VI_CHN d) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(MCF-VI)", HI_ID_MCF, a, b, HI_ID_VI, c, d);
}
// This is the opposite direction to the MCF-VI pair above and a separate link, so undoing one does
// not name the other.
HI_S32 SAMPLE_COMM_VI_Bind_MCF(VI_PIPE a, VI_CHN b, HI_S32 c, HI_S32 d) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(VI-MCF)", HI_ID_VI, a, b, HI_ID_MCF, c, d);
}
HI_S32 SAMPLE_COMM_VI_UnBind_MCF(VI_PIPE a, VI_CHN b, HI_S32 c, HI_S32 d) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(VI-MCF)", HI_ID_VI, a, b, HI_ID_MCF, c, d);
}
HI_S32 SAMPLE_COMM_MCF_Bind_VO(HI_S32 a, HI_S32 b, VO_LAYER c, VO_CHN d) {
    SAMPLE_BIND("HI_MPI_SYS_Bind(MCF-VO)", HI_ID_MCF, a, b, HI_ID_VO, c, d);
}
HI_S32 SAMPLE_COMM_MCF_UnBind_VO(HI_S32 a, HI_S32 b, VO_LAYER c, VO_CHN d) {
    SAMPLE_UNBIND("HI_MPI_SYS_UnBind(MCF-VO)", HI_ID_MCF, a, b, HI_ID_VO, c, d);
}

// The platform is called directly because the shared macro would print a message on a refusal.
HI_S32 SAMPLE_COMM_VO_Bind_VO(VO_LAYER a, VO_CHN b, VO_LAYER c, VO_CHN d) {
    const MPP_CHN_S stSrcChn = {HI_ID_VO, a, b};
    const MPP_CHN_S stDestChn = {HI_ID_VO, c, d};
    return HI_MPI_SYS_Bind(&stSrcChn, &stDestChn);
}

// The arguments name the receiving window, not the source as in the other unbinds that start with
// a VO address.
HI_S32 SAMPLE_COMM_VO_UnBind_VO(VO_LAYER a, VO_CHN b) {
    const MPP_CHN_S stDestChn = {HI_ID_VO, a, b};
    MPP_CHN_S stSrcChn = {};
    // A failed lookup, such as for a window that nothing feeds, returns its code and no unbind is
    // tried.
    HI_S32 s32Ret = HI_MPI_SYS_GetBindbyDest(&stDestChn, &stSrcChn);
    if (s32Ret != HI_SUCCESS) return s32Ret;
    // Only an output-to-output binding is this operation's to remove.
    if (stSrcChn.enModId != HI_ID_VO) return HI_ERR_SYS_UNEXIST;
    // The source found by the lookup completes the pair. If a VI channel feeds the window, the
    // check above has already returned HI_ERR_SYS_UNEXIST and that link stays in place.
    return HI_MPI_SYS_UnBind(&stSrcChn, &stDestChn);
}
