#pragma once
// The 69 DSP parameters: name, values per write, supporting versions, send priority.
#include <cstdint>

namespace zq {

constexpr int kParamCount = 69;

struct ParamCatalogueRow {
  const wchar_t* name;  // the text writers pass; empty for ParamId_DSPPlatform
  int32_t valueCount;
  uint32_t lowestVersion;  // packed
  uint32_t highestVersion;
  uint32_t priority;  // larger is sent earlier within one transfer
};

// Catalogue indexes the board link itself uses.
constexpr int32_t kParamModuleVersion = 8;
constexpr int32_t kParamDspPlatform = 28;

const ParamCatalogueRow& CatalogueRow(int32_t index);  // index 0..68
inline bool IsCatalogueIndex(int32_t index) { return index >= 0 && index < kParamCount; }

}  // namespace zq
