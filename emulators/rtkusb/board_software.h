#pragma once
// The software the programming tool installs on the emulated board. A programmed
// board holds the DSP module's image (our module form) from kImageBase on, its
// software check block at 0x5FFCB440 and, from 0x5FFCB450, one address per parameter
// the installed version supports, in catalogue order: the address of that parameter's
// field in the image. So a register write to a published address lands in the field.
#include <array>
#include <cstdint>
#include <optional>

namespace zq::rtkusb {

using SoftwareVersion = std::array<uint8_t, 4>;  // major, minor, revision, build

// A word of a DSP module field.
struct FieldWord {
  uint32_t paramId;
  uint32_t word;
};

// The board address of a ParamId's field (0..68), 0 for any other id; and its size.
uint32_t FieldAddress(uint32_t paramId);
uint32_t FieldWordCount(uint32_t paramId);
// The field word at a board address, if the address falls in one.
std::optional<FieldWord> FieldAt(uint32_t address);

// Erases the board memory and installs `version` (nothing for nullopt): the module's
// fields with their reset values, the address table of the parameters it supports and
// the check block (with foreign check words when `wrongCheck`). The board file must
// exist (PowerUpBoard).
bool InstallSoftware(const std::optional<SoftwareVersion>& version, bool wrongCheck);

}  // namespace zq::rtkusb
