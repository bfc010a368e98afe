// Write-back capture of the output: the default configuration, start and stop.
#include "sample_comm_vo.h"

namespace {

// Configures write-back capture of the video output and switches it on and off. A caller fills a
// configuration with the defaults, changes what it needs, and passes the same structure to start
// and later to stop. Start folds the override fields into the nested attributes and source, then
// hands those to the platform. The structure carries all the state between the calls.
constexpr HI_U32 kWbcDepth = 5;
// Start compares the dynamic range and compression overrides with this value before casting them
// to their enums, so it never reaches the platform as a setting.
constexpr HI_S32 kKeep = -1;  // an override that keeps the attribute's own value

}  // namespace

// Both pointers are checked before anything is written, so a refused call leaves both structures
// as they were.
HI_S32 SAMPLE_PRIVATE_VO_GetDefWbcAttr(VO_WBC_ATTR_S* pstWbcAttr, VO_WBC_SOURCE_S* pstWbcSource) {
    if (pstWbcAttr == NULL) {
        printf("pstWbcAttr is NULL !!, Line:%d,Func:%s\n", __LINE__, __FUNCTION__);
        return HI_FAILURE;
    }
    if (pstWbcSource == NULL) {
        printf("pstWbcSource is NULL !!, Line:%d,Func:%s\n", __LINE__, __FUNCTION__);
        return HI_FAILURE;
    }
    *pstWbcAttr = VO_WBC_ATTR_S{};
    pstWbcAttr->stTargetSize = {1920, 1080};
    pstWbcAttr->enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    pstWbcAttr->u32FrameRate = 30;
    pstWbcAttr->enDynamicRange = DYNAMIC_RANGE_SDR8;
    pstWbcAttr->enCompressMode = COMPRESS_MODE_NONE;
    *pstWbcSource = VO_WBC_SOURCE_S{};
    // The default source is a whole output device, number 0.
    pstWbcSource->enSourceType = VO_WBC_SOURCE_DEV;
    pstWbcSource->u32SourceId = 0;
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VO_GetDefWBCConfig(SAMPLE_VO_WBC_CONFIG_S* pWbcConfig) {
    if (pWbcConfig == NULL) {
        SAMPLE_PRT("Error:argument can not be NULL\n");
        return HI_FAILURE;
    }
    pWbcConfig->VoWbc = 0;
    pWbcConfig->enSourceType = VO_WBC_SOURCE_DEV;
    pWbcConfig->enDynamicRange = kKeep;
    pWbcConfig->enCompressMode = kKeep;
    // Any negative depth makes start skip the depth call.
    pWbcConfig->s32Depth = -1;
    // The result needs no check: the two addresses are members of a structure already known to be
    // non-null, and null is the only failure.
    SAMPLE_PRIVATE_VO_GetDefWbcAttr(&pWbcConfig->stWbcAttr, &pWbcConfig->stWbcSource);
    return HI_SUCCESS;
}

HI_S32 SAMPLE_PRIVATE_VO_StartWbc(VO_WBC VoWbc, const VO_WBC_ATTR_S* pstWbcAttr,
                                  const VO_WBC_SOURCE_S* pstWbcSource) {
    // Source and attributes are set before the enable, so that capture begins with both in place.
    SAMPLE_CHECK_STEP(HI_MPI_VO_SetWBCSource(VoWbc, pstWbcSource));
    SAMPLE_CHECK_STEP(HI_MPI_VO_SetWBCAttr(VoWbc, pstWbcAttr));
    SAMPLE_CHECK_STEP(HI_MPI_VO_EnableWBC(VoWbc));
    return HI_SUCCESS;
}

// The overrides are written into the caller's own structure and stay there. After a start with a
// given dynamic range, a second start with that override set back to kKeep still uses the earlier
// range.
HI_S32 SAMPLE_COMM_VO_StartWBC(SAMPLE_VO_WBC_CONFIG_S* pWbcConfig) {
    if (pWbcConfig == NULL) {
        SAMPLE_PRT("Error:argument can not be NULL\n");
        return HI_FAILURE;
    }
    if (pWbcConfig->enDynamicRange != kKeep)
        pWbcConfig->stWbcAttr.enDynamicRange = DYNAMIC_RANGE_E(pWbcConfig->enDynamicRange);
    if (pWbcConfig->enCompressMode != kKeep)
        pWbcConfig->stWbcAttr.enCompressMode = COMPRESS_MODE_E(pWbcConfig->enCompressMode);
    // This comes before the source, the attributes and the enable, so a failure here returns the
    // platform's code before capture is enabled.
    if (pWbcConfig->s32Depth >= 0) {
        HI_S32 s32Ret = HI_MPI_VO_SetWBCDepth(pWbcConfig->VoWbc, kWbcDepth);
        if (s32Ret != HI_SUCCESS) {
            printf("Dev(%d) HI_MPI_VO_SetWbcDepth errno %#x\n", pWbcConfig->VoWbc, (unsigned)s32Ret);
            return s32Ret;
        }
    }
    // The outer source type replaces the nested one on every start, so a change made only in
    // stWbcSource is lost. The source id has no outer copy and is taken from stWbcSource.
    pWbcConfig->stWbcSource.enSourceType = pWbcConfig->enSourceType;
    return SAMPLE_PRIVATE_VO_StartWbc(pWbcConfig->VoWbc, &pWbcConfig->stWbcAttr, &pWbcConfig->stWbcSource);
}

HI_S32 SAMPLE_PRIVATE_VO_StopWbc(VO_WBC VoWbc) {
    SAMPLE_CHECK_STEP(HI_MPI_VO_DisableWBC(VoWbc));
    return HI_SUCCESS;
}

// Only VoWbc is read, so later changes to the other fields do not matter to the stop.
HI_S32 SAMPLE_COMM_VO_StopWBC(SAMPLE_VO_WBC_CONFIG_S* pWbcConfig) {
    if (pWbcConfig == NULL) {
        SAMPLE_PRT("Error:argument can not be NULL\n");
        return HI_FAILURE;
    }
    return SAMPLE_PRIVATE_VO_StopWbc(pWbcConfig->VoWbc);
}
