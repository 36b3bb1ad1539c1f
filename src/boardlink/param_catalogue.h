#pragma once
// The DSP parameters as the host sends them: name, values per write, supporting
// versions, send priority, one row per ParamId.
#include <cstdint>

#include "module/dsp_params.h"

namespace zq {

struct ParamCatalogueRow {
  const wchar_t* name;  // the text writers pass; empty for ParamId_DSPPlatform
  int32_t valueCount;
  uint32_t lowestVersion;  // packed
  uint32_t highestVersion;
  uint32_t priority;  // larger is sent earlier within one transfer
};

const ParamCatalogueRow& CatalogueRow(int32_t index);  // a ParamId
inline bool IsCatalogueIndex(int32_t index) { return IsParamId(index); }

}  // namespace zq
