// Stand-in for the board's USB library RTKUSB32. Its six entry points act on the
// emulated board memory (board_memory.h); while the board runs software, register
// writes to the DSP module's field addresses also land in the live module of this
// process (board_dsp.h), which renders the board's audio. Faults and the record file
// come from the test setup (board_knobs.h). Entry points of the emulator's own
// (RTKUSBEMU_*) stand for the board's audio path and for looking into its module.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "board_dsp.h"
#include "board_knobs.h"
#include "board_memory.h"
#include "boardlink/realtek_board_layout.h"

#if defined(_WIN32)
#define RTKUSB_EXPORT extern "C" __declspec(dllexport)
#else
#define RTKUSB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using namespace zq::rtkusb;

std::mutex g_lock;
int g_openCount = 0;
std::chrono::steady_clock::time_point g_opened;

bool IsOpen() {
  std::lock_guard guard(g_lock);
  return g_openCount > 0;
}

// The software answers only `slow` ms after the board was opened.
bool CheckBlockHidden(uint32_t address, const BoardFaults& faults) {
  if (faults.slowMs == 0) return false;
  if (address < zq::kSoftwareCheckAddress || address >= zq::kSoftwareCheckAddress + zq::kSoftwareCheckBytes) {
    return false;
  }
  std::lock_guard guard(g_lock);
  return std::chrono::steady_clock::now() - g_opened < std::chrono::milliseconds(faults.slowMs);
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

void Complain(const char* what, uint32_t address) {
  std::fprintf(stderr, "RTKUSB32: %s at %s failed: %s\n", what, Hex(address).c_str(), LastBoardError().c_str());
}

}  // namespace

RTKUSB_EXPORT int32_t RTKUSB_Initialize() {
  Record("Initialize");
  if (ReadFaults().initFails) return 0;
  // The board is connected when its memory can be read.
  if (!WithBoard(false, [](BoardAccess&) { return true; })) {
    std::fprintf(stderr, "RTKUSB32: cannot open the board: %s\n", LastBoardError().c_str());
    return 0;
  }
  {
    std::lock_guard guard(g_lock);
    if (g_openCount++ == 0) g_opened = std::chrono::steady_clock::now();
  }
  StartBoardDsp();
  return 1;
}

RTKUSB_EXPORT void RTKUSB_Free() {
  Record("Free");
  std::lock_guard guard(g_lock);
  if (g_openCount > 0) --g_openCount;
}

RTKUSB_EXPORT void RTKUSB_ReadUInt32(uint32_t address, uint32_t* value) {
  if (Recording()) Record("ReadUInt32 " + Hex(address));
  const BoardFaults faults = ReadFaults();
  if (!value || faults.silent || !IsOpen()) return;
  if (CheckBlockHidden(address, faults)) {
    *value = 0;
    return;
  }
  if (ReadLiveField(address, value)) return;
  uint32_t word = 0;
  if (ReadBoard(address, &word, sizeof word)) {
    *value = word;
  } else {
    Complain("read", address);
  }
}

RTKUSB_EXPORT void RTKUSB_WriteUInt32(uint32_t address, uint32_t value) {
  if (Recording()) Record("WriteUInt32 " + Hex(address) + " " + Hex(value));
  if (ReadFaults().silent || !IsOpen()) return;
  if (!WriteBoard(address, &value, sizeof value)) {
    Complain("write", address);
    return;
  }
  WriteLiveField(address, value);
}

RTKUSB_EXPORT void RTKUSB_ReadUInt16(uint32_t address, uint16_t* value) {
  if (Recording()) Record("ReadUInt16 " + Hex(address));
  if (!value || ReadFaults().silent || !IsOpen()) return;
  uint16_t half = 0;
  if (ReadBoard(address, &half, sizeof half)) *value = half;
}

RTKUSB_EXPORT void RTKUSB_WriteUInt16(uint32_t address, uint16_t value) {
  if (Recording()) Record("WriteUInt16 " + Hex(address) + " " + Hex(value));
  if (ReadFaults().silent || !IsOpen()) return;
  WriteBoard(address, &value, sizeof value);
}

// The board's audio: interleaved stereo 32-bit frames through its DSP module. 1 when
// the board runs software in this process, else 0 (the output is left alone).
RTKUSB_EXPORT int32_t RTKUSBEMU_ProcessStereo(const int32_t* input, int32_t* output, uint32_t frames) {
  return ProcessBoardAudio(input, output, frames) ? 1 : 0;
}

// A word of a ParamId's field in the board's live module; 1 when there is one.
RTKUSB_EXPORT int32_t RTKUSBEMU_ReadModuleField(uint32_t paramId, uint32_t word, int32_t* value) {
  return value && ReadModuleFieldWord(paramId, word, value) ? 1 : 0;
}

// How many register writes to a ParamId's field have reached the live module in this
// process (0 for an unknown ParamId).
RTKUSB_EXPORT uint32_t RTKUSBEMU_FieldWrites(uint32_t paramId) { return FieldWrites(paramId); }
