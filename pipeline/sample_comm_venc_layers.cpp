/*
 * Sorts streams into nested layers: whatever a lower layer takes, the higher ones take as well.
 */
#include "sample_comm_venc_layers.h"

HI_S32 VENC_StreamRefType(PAYLOAD_TYPE_E enType, const VENC_STREAM_S* pstStream) {
    if (enType == PT_H264) return pstStream->stH264Info.enRefType;
    if (enType == PT_H265) return pstStream->stH265Info.enRefType;
    // This type passes every layer's test, so such payloads go to all three files.
    return BASE_IDRSLICE;
}

bool VENC_LayerTakes(int layer, HI_S32 refType) {
    switch (layer) {
        case 0: return refType == BASE_IDRSLICE || refType == BASE_PSLICE_REFBYBASE;
        case 1:
            return refType == BASE_IDRSLICE || refType == BASE_PSLICE_REFBYBASE || refType == BASE_PSLICE_REFBYENHANCE;
        default: return true;
    }
}
