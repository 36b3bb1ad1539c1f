// The emulated Realtek board's memory file: whatever bytes it holds (another tool, a
// stale or foreign file, words a host wrote anywhere in the window) are read by the
// board's DSP when it starts, and register accesses then go through the board library
// at any address. Each input starts from a copy of a board programmed once at the
// start, in a file of the run's own; the input then overwrites the header or parts of
// the window, starts the DSP, runs register accesses and a few frames of audio.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "board_dsp.h"
#include "board_memory.h"
#include "board_software.h"
#include "fuzz_input.h"

extern "C" {
int32_t RTKUSB_Initialize();
void RTKUSB_Free();
void RTKUSB_ReadUInt32(uint32_t address, uint32_t* value);
void RTKUSB_WriteUInt32(uint32_t address, uint32_t value);
void RTKUSB_ReadUInt16(uint32_t address, uint16_t* value);
void RTKUSB_WriteUInt16(uint32_t address, uint16_t value);
int32_t RTKUSBEMU_ProcessStereo(const int32_t* input, int32_t* output, uint32_t frames);
}

namespace {

using zq::fuzz::FuzzInput;
namespace rtk = zq::rtkusb;

std::string g_boardFile;
std::vector<char> g_programmed;  // the file of a freshly programmed board

void WriteBoardFile(const char* bytes, size_t size) {
  std::ofstream file(g_boardFile, std::ios::binary | std::ios::trunc);
  file.write(bytes, static_cast<std::streamsize>(size));
}

// An address that usually lands in the window, near the parts the DSP reads.
uint32_t Address(FuzzInput& in) {
  switch (in.Byte() % 4) {
    case 0: return rtk::kWindowBase + 0xB440 + (in.Byte() % 80) * 4;  // check block and address table
    case 1: return rtk::kImageBase + (static_cast<uint32_t>(in.Word()) % 0x4000) * 4;
    case 2: return rtk::kWindowBase + static_cast<uint32_t>(in.Word()) % (rtk::kWindowSize + 16);
    default: return static_cast<uint32_t>(in.Word());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/zq-fuzz-board-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  g_boardFile = std::string(dir) + "/board.bin";
  setenv("ZQ_RTKUSB_BOARD_FILE", g_boardFile.c_str(), 1);
  // Programmed once; each input starts from a copy of that file.
  if (!rtk::PowerUpBoard() || !rtk::InstallSoftware(rtk::SoftwareVersion{1, 1, 19, 8}, false)) std::abort();
  std::ifstream file(g_boardFile, std::ios::binary);
  g_programmed.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  WriteBoardFile(g_programmed.data(), g_programmed.size());

  if (in.Byte() < 16) {  // a header of any bytes: foreign, short, or a board of another size
    const auto header = in.Bytes(in.Byte() % 40);
    std::fstream file(g_boardFile, std::ios::in | std::ios::out | std::ios::binary);
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  }
  // Runs of words written straight into the memory, as another process could.
  for (int run = in.Byte() % 8; run > 0 && !in.Empty(); --run) {
    const uint32_t address = Address(in);
    const auto bytes = in.Bytes(in.Byte() * 4u);
    rtk::WriteBoard(address, bytes.data(), bytes.size());
  }

  rtk::StartBoardDsp();
  RTKUSB_Initialize();
  for (int access = in.Byte() % 16; access > 0 && !in.Empty(); --access) {
    const uint32_t address = Address(in);
    switch (in.Byte() % 4) {
      case 0: {
        uint32_t value = 0;
        RTKUSB_ReadUInt32(address, &value);
        break;
      }
      case 1: RTKUSB_WriteUInt32(address, static_cast<uint32_t>(in.EdgyWord())); break;
      case 2: {
        uint16_t value = 0;
        RTKUSB_ReadUInt16(address, &value);
        break;
      }
      default: RTKUSB_WriteUInt16(address, static_cast<uint16_t>(in.Word())); break;
    }
  }
  std::vector<int32_t> frames(2 * 64);
  for (int32_t& sample : frames) sample = in.EdgyWord();
  std::vector<int32_t> out(frames.size());
  RTKUSBEMU_ProcessStereo(frames.data(), out.data(), 64);
  RTKUSB_Free();
  return 0;
}
