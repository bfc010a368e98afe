// Which of the three temporal-layer files of the layer thread a stream goes
// to, by the reference type of its picture.
#pragma once

#include "hi_venc.h"

#define VENC_LAYER_FILES 3

// The reference type of a stream; payloads without one count as intra
// pictures (type 0).
HI_S32 VENC_StreamRefType(PAYLOAD_TYPE_E enType, const VENC_STREAM_S* pstStream);
// Layer 0 takes reference types 0 and 2, layer 1 also 3, layer 2 every type.
bool VENC_LayerTakes(int layer, HI_S32 refType);
