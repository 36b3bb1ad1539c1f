#include "board_mode.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/dynamic_library.h"

namespace zq::render {
namespace {

constexpr uint32_t kModuleParamCount = 69;
constexpr uint32_t kLargestFieldWords = 128;

}  // namespace

std::string PrepareBoardFile() {
  if (const char* file = std::getenv("ZQ_RTKUSB_BOARD_FILE"); file && *file) return file;
  std::error_code ignored;
  const std::string file = (std::filesystem::temp_directory_path(ignored) / "zelkav-render-board.bin").string();
#ifdef _WIN32
  _putenv_s("ZQ_RTKUSB_BOARD_FILE", file.c_str());
#else
  setenv("ZQ_RTKUSB_BOARD_FILE", file.c_str(), 1);
#endif
  return file;
}

BoardAudio::BoardAudio() {
  library_ = platform::LoadLibraryByName(L"RTKUSB32.dll");
  if (!library_) {
    error_ = "cannot load the board's library RTKUSB32";
    return;
  }
  processStereo_ = reinterpret_cast<decltype(processStereo_)>(platform::FindSymbol(library_, "RTKUSBEMU_ProcessStereo"));
  readModuleField_ =
      reinterpret_cast<decltype(readModuleField_)>(platform::FindSymbol(library_, "RTKUSBEMU_ReadModuleField"));
  if (!processStereo_ || !readModuleField_) error_ = "the board's library has no audio path (not the emulated board)";
}

BoardAudio::~BoardAudio() {
  if (library_) platform::UnloadLibrary(library_);
}

uint64_t BoardAudio::FieldSum() const {
  uint64_t sum = 0;
  if (!readModuleField_) return sum;
  for (uint32_t id = 0; id < kModuleParamCount; ++id) {
    int32_t value = 0;
    for (uint32_t word = 0; word < kLargestFieldWords && readModuleField_(id, word, &value) == 1; ++word) {
      sum = sum * 31 + static_cast<uint32_t>(value);
    }
  }
  return sum;
}

void BoardAudio::WaitSettled(ZelkavHost& host, void* graph) {
  // The data request for the byte counters waits for the queue to drain first.
  if (host.ReadWriteData) {
    uint8_t bytes[12] = {};
    host.ReadWriteData(graph, 0, -43, nullptr, 0, bytes);
  }
  // Drained means nothing is left to collect; the last run may still be on its way.
  uint64_t last = FieldSum();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint64_t now = FieldSum();
    if (now == last) return;
    last = now;
  }
}

bool BoardAudio::Process(int32_t* left, int32_t* right, int32_t frames) {
  if (!processStereo_) return false;
  for (int32_t done = 0; done < frames; done += 512) {
    const int32_t n = std::min(frames - done, 512);
    for (int32_t i = 0; i < n; ++i) {
      interleaved_[2 * i] = left[done + i];
      interleaved_[2 * i + 1] = right[done + i];
    }
    if (processStereo_(interleaved_, interleaved_, static_cast<uint32_t>(n)) != 1) return false;
    for (int32_t i = 0; i < n; ++i) {
      left[done + i] = interleaved_[2 * i];
      right[done + i] = interleaved_[2 * i + 1];
    }
  }
  return true;
}

}  // namespace zq::render
