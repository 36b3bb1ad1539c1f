#pragma once
// Preset capture for the preset-capture host (host type 4): values written for a
// parameter are kept in memory under the parameter's name instead of being sent.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "boardlink/param_catalogue.h"

namespace zq {

struct PresetCapture {
  std::array<std::vector<int32_t>, kParamCount> values;
  std::array<std::string, kParamCount> names;  // 8-bit text
};

// What the host receives per parameter (16 bytes on 64-bit Windows).
struct PresetEntry {
  const char* name;  // valid until the next capture for that parameter or release
  int32_t index;
  int32_t count;
};

// Stores `count` values at element (address - 0x10000 x (index + 1)) onward.
// Refused (false, nothing stored): an index outside the catalogue, a negative count,
// or elements that reach past the 0x10000 element slots a parameter's address range
// holds, which is what a huge or wrapped element index computes to.
bool CaptureValues(PresetCapture& capture, int32_t index, uint32_t address, const char* name, const int32_t* values,
                   int32_t count);

// Fills kParamCount entries in index order; a parameter never written has "" and 0 values.
void ListPresets(const PresetCapture* capture, PresetEntry* entries);

// Copies at most `count` captured values of `index`; asking for more than was captured
// is clamped to the captured count, an index outside the catalogue copies nothing.
// Returns the number of values copied.
int32_t CopyPresetValues(const PresetCapture* capture, int32_t index, int32_t* destination, int32_t count);

}  // namespace zq
