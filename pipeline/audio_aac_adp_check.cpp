// Checks of the AAC encoder attribute and of the configuration built from it:
// the common fields, then the sample rates and bit rates of each AAC type.
#include <stddef.h>

#include "audio_aac_adp.h"
#include "audio_log.h"

namespace {

// Bit rates (bit/s) allowed at one sample rate, for mono and for stereo.
struct RateLimits {
    // Sample rate in Hz and key of the row. It is compared for equality, so a rate between two
    // rows is rejected, not rounded to a neighbour.
    HI_S32 rate;
    // Both ends of a range are allowed: AACLC in mono at 8000 Hz accepts 16000 and 48000
    // themselves.
    HI_S32 min_mono, min_stereo;
    HI_S32 max_mono, max_stereo;
    HI_S32 rec_mono, rec_stereo;  // only printed
};

// kOutEqualsIn compares the two counts and leaves their value open; kBothStereo demands 2 on both
// sides.
enum class ChannelRule { kOutEqualsIn, kBothStereo };

// Holds what differs between the AAC types, while check_profile holds the steps they share. A new
// limit therefore belongs in a table, not in the code.
struct ProfileRules {
    const char* name;
    ChannelRule channels;
    // Serves as a printf format with two int arguments in this order, so a replacement text must
    // keep exactly two %d.
    const char* channel_message;  // output count, input count
    // Points at one of the static tables below and is not owned; count is its number of rows.
    const RateLimits* limits;
    size_t count;
};

constexpr RateLimits kAacLc[] = {
    {8000, 16000, 16000, 48000, 96000, 24000, 32000},
    {16000, 24000, 24000, 96000, 192000, 48000, 48000},
    {22050, 32000, 32000, 132000, 265000, 64000, 48000},
    {24000, 32000, 32000, 144000, 288000, 48000, 48000},
    {32000, 32000, 32000, 192000, 320000, 48000, 128000},
    {44100, 48000, 48000, 265000, 320000, 64000, 128000},
    {48000, 48000, 48000, 288000, 320000, 64000, 128000},
};

// There is no row for 8000 Hz, so EAAC at that rate ends in the invalid samplerate message.
constexpr RateLimits kEaac[] = {
    {16000, 24000, 24000, 48000, 96000, 32000, 32000},
    {22050, 32000, 32000, 64000, 128000, 48000, 64000},
    {24000, 32000, 32000, 64000, 128000, 48000, 64000},
    {32000, 32000, 32000, 64000, 128000, 48000, 64000},
    {44100, 32000, 32000, 64000, 128000, 48000, 64000},
    {48000, 32000, 32000, 64000, 128000, 48000, 64000},
};

// Only the stereo columns take effect, because kBothStereo turns away a mono configuration before
// the rows are searched.
constexpr RateLimits kEaacPlus[] = {
    {16000, 16000, 16000, 48000, 48000, 32000, 32000},
    {22050, 16000, 16000, 64000, 64000, 32000, 32000},
    {24000, 16000, 16000, 64000, 64000, 32000, 32000},
    {32000, 16000, 16000, 64000, 64000, 32000, 32000},
    {44100, 16000, 16000, 64000, 64000, 48000, 48000},
    {48000, 16000, 16000, 64000, 64000, 48000, 48000},
};

constexpr RateLimits kAacLd[] = {
    {8000, 16000, 16000, 96000, 192000, 24000, 48000},
    {16000, 24000, 32000, 192000, 320000, 48000, 96000},
    {22050, 32000, 48000, 256000, 320000, 48000, 96000},
    {24000, 32000, 48000, 256000, 320000, 64000, 128000},
    {32000, 48000, 64000, 320000, 320000, 64000, 128000},
    {44100, 64000, 44000, 320000, 320000, 128000, 256000},
    {48000, 64000, 64000, 320000, 320000, 128000, 256000},
};

constexpr RateLimits kAacEld[] = {
    {8000, 32000, 64000, 96000, 192000, 32000, 64000},
    {16000, 16000, 32000, 256000, 320000, 48000, 96000},
    {22050, 24000, 32000, 256000, 320000, 48000, 96000},
    {24000, 24000, 32000, 256000, 320000, 64000, 128000},
    {32000, 32000, 64000, 320000, 320000, 64000, 128000},
    {44100, 96000, 192000, 320000, 320000, 128000, 256000},
    {48000, 96000, 192000, 320000, 320000, 128000, 256000},
};

// Taking the table as a reference to an array lets N be deduced, so count follows by itself when a
// row is added.
template <size_t N>
constexpr ProfileRules rules(const char* name, ChannelRule channels, const char* message, const RateLimits (&limits)[N]) {
    return {name, channels, message, limits, N};
}

// Channel rule, then the rate's row, then the bit rate within the row.
HI_S32 check_profile(const char* func, const ProfileRules& p, const AACENC_CONFIG* c) {
    // Tested before the rows, since the choice between mono and stereo columns below looks at the
    // input count alone.
    const bool channels_ok = p.channels == ChannelRule::kBothStereo
                                 ? (c->nChannelsIn == 2 && c->nChannelsOut == 2)
                                 : c->nChannelsOut == c->nChannelsIn;
    if (!channels_ok) {
        char text[96];
        // AUDIO_PRT_INFO_IN joins its format to string literals, which a format held in a variable
        // cannot do. The text is therefore built here first and printed through %s; snprintf cuts
        // it at 95 characters.
        snprintf(text, sizeof text, p.channel_message, c->nChannelsOut, c->nChannelsIn);
        AUDIO_PRT_INFO_IN(func, "%s", text);
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }
    for (size_t i = 0; i < p.count; ++i) {
        const RateLimits& r = p.limits[i];
        if (r.rate != c->sampleRate) continue;
        // An input count other than 1 selects the stereo columns; fill_config produces only 1 or
        // 2.
        const bool mono = c->nChannelsIn == 1;
        const HI_S32 lo = mono ? r.min_mono : r.min_stereo;
        const HI_S32 hi = mono ? r.max_mono : r.max_stereo;
        // AACLC in stereo at 16000 Hz gives lo 24000 and hi 192000: 24000 passes, 192001 is
        // refused. The recommended rate appears in the message but does not affect the result.
        if (c->bitRate < lo || c->bitRate > hi) {
            AUDIO_PRT_INFO_IN(func, "%s %d Hz bitRate(%d) should be %d ~ %d, recommed %d", p.name, r.rate, c->bitRate, lo, hi,
                            mono ? r.rec_mono : r.rec_stereo);
            return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
        }
        // A rate occurs once per table, so the first matching row decides.
        return HI_SUCCESS;
    }
    // Reached only when no row has the configured rate.
    AUDIO_PRT_INFO_IN(func, "%s invalid samplerate(%d)", p.name, c->sampleRate);
    return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
}

}  // namespace

// Hands down its own name so that the message shows this function, although the printed line
// number is the one in check_profile. The pointer is used without a null test, which
// AencAACCheckConfig makes before calling.
HI_S32 AencCheckAACLCConfig(AACENC_CONFIG* pconfig) {
    static constexpr ProfileRules r = rules("AACLC", ChannelRule::kOutEqualsIn,
                                            "AACLC nChannelsOut(%d) in not equal to nChannelsIn(%d)", kAacLc);
    return check_profile(__FUNCTION__, r, pconfig);
}

HI_S32 AencCheckEAACConfig(AACENC_CONFIG* pconfig) {
    static constexpr ProfileRules r = rules("EAAC", ChannelRule::kOutEqualsIn,
                                            "EAAC nChannelsOut(%d) is not equal to nChannelsIn(%d)", kEaac);
    return check_profile(__FUNCTION__, r, pconfig);
}

HI_S32 AencCheckEAACPLUSConfig(AACENC_CONFIG* pconfig) {
    static constexpr ProfileRules r = rules("EAACPLUS", ChannelRule::kBothStereo,
                                            "EAACPLUS nChannelsOut(%d) and nChannelsIn(%d) should be 2", kEaacPlus);
    return check_profile(__FUNCTION__, r, pconfig);
}

HI_S32 AencCheckAACLDConfig(AACENC_CONFIG* pconfig) {
    static constexpr ProfileRules r = rules("AACLD", ChannelRule::kOutEqualsIn,
                                            "AACLD nChannelsOut(%d) in not equal to nChannelsIn(%d)", kAacLd);
    return check_profile(__FUNCTION__, r, pconfig);
}

HI_S32 AencCheckAACELDConfig(AACENC_CONFIG* pconfig) {
    static constexpr ProfileRules r = rules("AACELD", ChannelRule::kOutEqualsIn,
                                            "AACELD nChannelsOut(%d) in not equal to nChannelsIn(%d)", kAacEld);
    return check_profile(__FUNCTION__, r, pconfig);
}

// The common fields are tested first and the type's own check runs last, so the first violated
// rule sets the message and the returned code.
HI_S32 AencAACCheckConfig(AACENC_CONFIG* pconfig) {
    if (pconfig == HI_NULL) {
        AUDIO_PRT_INFO("pconfig is null");
        return HI_ERR_AENC_AAC_NULL_PTR;
    }
    if (pconfig->coderFormat < AAC_TYPE_AACLC || pconfig->coderFormat > AAC_TYPE_AACELD) {
        AUDIO_PRT_INFOF("aacenc coderFormat(%d) invalid", pconfig->coderFormat);
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }
    if (pconfig->quality < 0 || pconfig->quality > 3) {
        AUDIO_PRT_INFOF("aacenc quality(%d) invalid", pconfig->quality);
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }
    if (pconfig->bitsPerSample != 16) {
        AUDIO_PRT_INFOF("aacenc bitsPerSample(%d) should be 16", pconfig->bitsPerSample);
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }
    // The cast turns a negative value into a large unsigned one, so a single comparison covers
    // both ends of the range.
    if ((HI_U32)pconfig->transtype > AAC_TRANS_TYPE_LATM_MCP1) {
        AUDIO_PRT_INFOF("invalid transtype(%d), not in [0, 2]", pconfig->transtype);
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }
    // Half the sample rate is the highest frequency the samples can carry. At 22050 Hz the limit
    // is 11025, at 8000 Hz it is 4000; 0 skips the range test.
    const HI_S32 half = pconfig->sampleRate / 2;
    if (pconfig->bandWidth != 0 && (pconfig->bandWidth < 1000 || pconfig->bandWidth > half)) {
        AUDIO_PRT_INFOF("AAC bandWidth(%d) should be 0, or 1000 ~ %d", pconfig->bandWidth, half);
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }
    switch (pconfig->coderFormat) {
        case AAC_TYPE_AACLC: return AencCheckAACLCConfig(pconfig);
        case AAC_TYPE_EAAC: return AencCheckEAACConfig(pconfig);
        case AAC_TYPE_EAACPLUS: return AencCheckEAACPLUSConfig(pconfig);
        case AAC_TYPE_AACLD: return AencCheckAACLDConfig(pconfig);
        // Only AAC_TYPE_AACELD gets here, because the range test above has removed values outside
        // the enum.
        default: return AencCheckAACELDConfig(pconfig);
    }
}

// Works on the caller's attribute before anything is allocated. The pairing of transport and AAC
// type is tested only here, not again in AencAACCheckConfig. The pointer must not be null.
HI_S32 AencCheckAACAttr(const AENC_ATTR_AAC_S* pstAACAttr) {
    if (pstAACAttr->enBitWidth != AUDIO_BIT_WIDTH_16) {
        AUDIO_PRT_INFO("invalid bitwidth for AAC encoder");
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }
    if (pstAACAttr->enSoundMode >= AUDIO_SOUND_MODE_BUTT) {
        AUDIO_PRT_INFO("invalid sound mode for AAC encoder");
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }
    // This has to be caught here: fill_config sets two channels for EAACPLUS whatever the sound
    // mode, so a mono attribute would pass the later channel rule, while EncodeAACFrm would supply
    // samples for one channel only.
    if (pstAACAttr->enAACType == AAC_TYPE_EAACPLUS && pstAACAttr->enSoundMode != AUDIO_SOUND_MODE_STEREO) {
        AUDIO_PRT_INFO("invalid sound mode for AAC encoder");
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }
    // The ADTS header has a two-bit profile field, too small for the object types of AACLD and
    // AACELD.
    if (pstAACAttr->enTransType == AAC_TRANS_TYPE_ADTS &&
        (pstAACAttr->enAACType == AAC_TYPE_AACLD || pstAACAttr->enAACType == AAC_TYPE_AACELD)) {
        AUDIO_PRT_INFO("AACLD or AACELD not support AAC_TRANS_TYPE_ADTS");
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }
    return HI_SUCCESS;
}
