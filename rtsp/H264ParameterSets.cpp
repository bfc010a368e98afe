/*
 * Splits a comma-separated Base64 list and decodes each item into its own record, keeping the list
 * order.
 */
#include <cstring>

#include "Base64.hh"
#include "H264ParameterSets.hh"

SPropRecord* parseSPropParameterSets(char const* sPropParameterSetsStr, unsigned& numSPropRecords) {
    numSPropRecords = 0;
    if (sPropParameterSetsStr == nullptr) return nullptr;
    // There is one more item than commas: "a,b" gives 2 records, and a trailing comma adds a
    // record for the empty item after it.
    unsigned count = 1;
    for (char const* p = sPropParameterSetsStr; *p != '\0'; ++p) {
        if (*p == ',') ++count;
    }
    auto* records = new SPropRecord[count];
    char const* item = sPropParameterSetsStr;
    for (unsigned i = 0; i < count; ++i) {
        char const* comma = std::strchr(item, ',');
        const unsigned len = comma ? static_cast<unsigned>(comma - item) : static_cast<unsigned>(std::strlen(item));
        records[i].sPropBytes = base64Decode(item, len, records[i].sPropLength);
        item = comma ? comma + 1 : item + len;
    }
    numSPropRecords = count;
    return records;
}
