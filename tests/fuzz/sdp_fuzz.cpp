// Fuzzes the SDP parser and the parameter-set decoder behind it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "H264ParameterSets.hh"
#include "SDPParser.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SdpSession session;
    std::string error;
    // c_str() makes the parser see the input only up to its first zero byte.
    if (!parseSdp(text.c_str(), session, error)) return 0;
    for (const SdpMedia& m : session.media) {
        auto it = m.fmtp.find("sprop-parameter-sets");
        if (it == m.fmtp.end()) continue;
        unsigned count = 0;
        SPropRecord* records = parseSPropParameterSets(it->second.c_str(), count);
        // The caller owns the result: each record's bytes are an allocation of their own, freed
        // before the array that points to them.
        for (unsigned i = 0; i < count; ++i) delete[] records[i].sPropBytes;
        delete[] records;
    }
    return 0;
}
