#pragma once
// Key encoding of FoxPro compound indexes. Internal to the CDX code.

#include <cstdint>
#include <string>
#include <vector>

#include "toris/dbf/cdx_format.h"
#include "toris/dbf/cdx_index.h"

namespace toris::dbf::cdx {

// Numeric and date keys: the IEEE-754 double big-endian, the sign bit flipped for values >= 0 and every
// bit inverted for negative values, so that unsigned byte order equals numeric order; -0 is stored as 0.
std::string EncodeNumberKey(double value);

// Character keys: the bytes blank-padded or cut to the key length.
std::string FitCharacterKey(std::string text, uint16_t keyLength);

// The entries a full re-index gives a tag: records its FOR clause admits (deleted ones included), sorted
// by key and then record number; UNIQUE keeps only the first (lowest) record number of each key.
std::vector<Entry> ComputeTagEntries(const CdxKeyMaker& maker, bool unique, CdxRecords records);

}  // namespace toris::dbf::cdx
