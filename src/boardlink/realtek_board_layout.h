#pragma once
// What the board link and the board software agree on: where the software check block
// and the parameter address table sit in the DSP's memory, the two check words that
// say "our software runs here", and the newest software version the link can drive.
// The emulated board (emulators/rtkusb) publishes exactly this.
#include <cstdint>

#include "boardlink/dsp_version.h"
#include "module/module_image.h"

namespace zq {

// The check words are those the DSP module places at the head of its image.
constexpr uint32_t kExpectedCheckWord0 = intel_adsp::qnaudio::kSoftwareCheckWord0;
constexpr uint32_t kExpectedCheckWord1 = intel_adsp::qnaudio::kSoftwareCheckWord1;

// SoftwareCheckBlock: check word 0, check word 1, packed version, version bytes.
constexpr uint32_t kSoftwareCheckAddress = 0x5FFCB440;
constexpr uint32_t kSoftwareCheckBytes = 16;
// One word per parameter the software supports, in catalogue order, without gaps.
constexpr uint32_t kBoardAddressTableAddress = 0x5FFCB450;

// The firmware is current when its revision byte is this one.
constexpr uint8_t kBoardFirmwareRevision = 19;
// The newest board software the link drives: 1.1.19.8.
constexpr uint8_t kBoardNewestVersion[4] = {1, 1, 19, 8};

// Each part at most that of 1.1.19.8.
constexpr bool IsSupportedBoardVersion(const uint8_t (&v)[4]) {
  return v[0] <= kBoardNewestVersion[0] && v[1] <= kBoardNewestVersion[1] && v[2] <= kBoardNewestVersion[2] &&
         v[3] <= kBoardNewestVersion[3];
}

// The tools beside the host program, and the file the dump tool writes.
constexpr wchar_t kBoardLibraryName[] = L"RTKUSB32.dll";
constexpr wchar_t kDumpToolName[] = L"RTKUSB_dump.exe";
constexpr wchar_t kProgrammingToolName[] = L"HIFI2_program.bat";
constexpr wchar_t kSoftwareCheckFileName[] = L"alc5677_software_check.bin";

}  // namespace zq
