#pragma once
// The DSP parameter table: for each of the 69 catalogue indexes the DSP address and
// the send priority, plus the DSP module version the addresses were made for.
#include <array>
#include <cstdint>

namespace zq {

constexpr int kParamCount = 69;

struct ParamTable {
  ParamTable();
  uint32_t version = 0;  // packed major << 24 | minor << 16 | revision << 8 | build
  std::array<uint32_t, kParamCount> addresses{};
  std::array<int32_t, kParamCount> priorities{};
};

// The table shared by every graph whose platform is not iSST.
ParamTable& LibraryParamTable();

}  // namespace zq
