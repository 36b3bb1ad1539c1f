#pragma once
// The DSP parameter table: the DSP software version in use and, per catalogue index,
// the DSP address (0 = not supported), the supporting version range and the send
// priority. The first 16 bytes are filled byte for byte from the Realtek board.
#include <array>
#include <cstdint>

#include "boardlink/param_catalogue.h"

namespace zq {

struct DBG_TRACE;

struct VersionRange {
  uint32_t min;  // packed
  uint32_t max;
};

struct ParamTable {
  ParamTable();  // ranges and priorities from the catalogue, addresses 0

  uint32_t checkWord0 = 0;  // board software identification (Realtek platform)
  uint32_t checkWord1 = 0;
  uint32_t version = 0;  // packed major << 24 | minor << 16 | revision << 8 | build
  uint8_t versionBytes[4] = {};  // major, minor, revision, build
  std::array<uint32_t, kParamCount> addresses{};
  std::array<VersionRange, kParamCount> ranges{};
  std::array<uint32_t, kParamCount> priorities{};

  // What writers pass with a catalogue index; 0 for an index outside the catalogue.
  uint32_t AddressOf(int32_t index) const;
  int32_t PriorityOf(int32_t index) const;
  // Sets the four bytes and the packed value from them.
  void SetVersion(uint8_t major, uint8_t minor, uint8_t revision, uint8_t build);
  void ClearAddresses() { addresses.fill(0); }
};

// The table shared by every graph on the Realtek platform; it outlives the graphs.
ParamTable& LibraryParamTable();

// The support test: logs "not supported" or "deprecated" and answers whether the
// row's range holds the packed version.
bool IsParamSupported(const ParamTable& table, int32_t index, uint32_t version, DBG_TRACE* trace);

// Module addresses 0x10000 x (n + 1) for the n-th supported row, in index order.
// Returns n. The caller holds the board runtime's lock.
int32_t GenerateModuleAddresses(ParamTable& table, DBG_TRACE* trace);
// The preset-capture host without a module: 0x10000 x (i + 1) for every row.
void GeneratePresetManagerAddresses(ParamTable& table, DBG_TRACE* trace);

}  // namespace zq
