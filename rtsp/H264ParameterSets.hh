// The "sprop-parameter-sets" attribute of an H.264 session description.
#pragma once

class SPropRecord {
public:
    unsigned sPropLength = 0;
    unsigned char* sPropBytes = nullptr;  // new[]; freed by the caller, not here
};

// Decodes a comma-separated list of Base64 items into a new[] array of
// records, their count in numSPropRecords. An empty text gives one empty
// record; null gives none (null result).
SPropRecord* parseSPropParameterSets(char const* sPropParameterSetsStr, unsigned& numSPropRecords);
