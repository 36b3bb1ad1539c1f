#include "boardlink/param_table.h"

#include "boardlink/dsp_version.h"
#include "diag/trace_target.h"

namespace zq {
namespace {

constexpr uint32_t kAddressStride = 0x10000;

}  // namespace

ParamTable::ParamTable() {
  for (int32_t i = 0; i < kParamCount; ++i) {
    const ParamCatalogueRow& row = CatalogueRow(i);
    ranges[i] = {row.lowestVersion, row.highestVersion};
    priorities[i] = row.priority;
  }
}

uint32_t ParamTable::AddressOf(int32_t index) const { return IsCatalogueIndex(index) ? addresses[index] : 0; }

int32_t ParamTable::PriorityOf(int32_t index) const {
  return IsCatalogueIndex(index) ? static_cast<int32_t>(priorities[index]) : 0;
}

void ParamTable::SetVersion(uint8_t major, uint8_t minor, uint8_t revision, uint8_t build) {
  versionBytes[0] = major;
  versionBytes[1] = minor;
  versionBytes[2] = revision;
  versionBytes[3] = build;
  version = PackVersion(major, minor, revision, build);
}

ParamTable& LibraryParamTable() {
  static ParamTable table;
  return table;
}

bool IsParamSupported(const ParamTable& table, int32_t index, uint32_t version, DBG_TRACE* trace) {
  const VersionRange range = table.ranges[index];
  if (version < range.min && range.max >= version) {
    ZQ_TRACE(trace, L"Version of parameter #%i is not supported.\n", index);
    return false;
  }
  if (range.max < version) {
    ZQ_TRACE(trace, L"Parameter #%i is deprecated.\n", index);
    return false;
  }
  return true;
}

int32_t GenerateModuleAddresses(ParamTable& table, DBG_TRACE* trace) {
  int32_t generated = 0;
  for (int32_t i = 0; i < kParamCount; ++i) {
    const VersionRange range = table.ranges[i];
    if (range.min == 0 || range.max == 0) continue;
    if (!IsParamSupported(table, i, table.version, trace)) continue;
    table.addresses[i] = kAddressStride * static_cast<uint32_t>(generated + 1);
    ++generated;
  }
  return generated;
}

void GeneratePresetManagerAddresses(ParamTable& table, DBG_TRACE* trace) {
  ZQ_TRACE(trace, L"PresetManager: Generating addresses for %i parameters...\n", kParamCount);
  for (int32_t i = 0; i < kParamCount; ++i) table.addresses[i] = kAddressStride * static_cast<uint32_t>(i + 1);
  ZQ_TRACE(trace, L"Done. %i addresses generated.\n", kParamCount);
}

}  // namespace zq
