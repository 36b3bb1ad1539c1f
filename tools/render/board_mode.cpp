#include "board_mode.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "module_mode.h"
#include "platform/dynamic_library.h"

namespace zq::render {
namespace {

// The module's count of parameter bytes received (data type -41 writes it).
constexpr uint32_t kReceivedBytesParam = 20;
constexpr const char* kAddressFileName = "_5677_addr_to_param.txt";

}  // namespace

std::string PrepareBoardFile(const std::string& file) {
  if (const char* named = std::getenv("ZQ_RTKUSB_BOARD_FILE"); named && *named) return named;
#ifdef _WIN32
  _putenv_s("ZQ_RTKUSB_BOARD_FILE", file.c_str());
#else
  setenv("ZQ_RTKUSB_BOARD_FILE", file.c_str(), 1);
#endif
  return file;
}

void HoldBackAddressFile() {
  std::error_code ignored;
  if (std::filesystem::is_directory(kAddressFileName, ignored)) return;
  std::filesystem::remove(kAddressFileName, ignored);  // an earlier render's file: this render writes its own
  std::filesystem::create_directory(kAddressFileName, ignored);
}

void DropAddressFileStandIn() {
  std::error_code ignored;
  if (std::filesystem::is_directory(kAddressFileName, ignored)) std::filesystem::remove(kAddressFileName, ignored);
}

BoardAudio::BoardAudio() {
  library_ = platform::LoadLibraryByName(L"RTKUSB32.dll");
  if (!library_) {
    error_ = "cannot load the board's library RTKUSB32";
    return;
  }
  processStereo_ = reinterpret_cast<decltype(processStereo_)>(platform::FindSymbol(library_, "RTKUSBEMU_ProcessStereo"));
  fieldWrites_ = reinterpret_cast<decltype(fieldWrites_)>(platform::FindSymbol(library_, "RTKUSBEMU_FieldWrites"));
  if (!processStereo_ || !fieldWrites_) error_ = "the board's library has no audio path (not the emulated board)";
}

BoardAudio::~BoardAudio() {
  if (library_) platform::UnloadLibrary(library_);
}

void BoardAudio::WaitSettled(ZelkavHost& host, void* graph) { WriteMarker(host, graph, 0); }

void BoardAudio::WriteAddressFile(ZelkavHost& host, void* graph) {
  std::error_code ignored;
  std::filesystem::remove(kAddressFileName, ignored);
  // A marker of another value is a change: the pass that writes it rewrites the file.
  WriteMarker(host, graph, 1);
}

void BoardAudio::WriteMarker(ZelkavHost& host, void* graph, int32_t value) {
  if (!host.ReadWriteData || !fieldWrites_) return;
  // The parameterization thread collects queued register runs in address order and
  // writes one run before it collects the next. So: wait until it has collected what
  // the graph queued (the byte-counter request waits for that), then queue a marker
  // write into the module's received-bytes counter, a field the audio never reads and
  // the board never counts into. Once the marker's write has finished, every write
  // queued before it has finished too, and the next block runs on all of them, however
  // the threads were scheduled. While rendering the marker is always 0, so it changes
  // no register by itself.
  uint8_t counters[12] = {};
  host.ReadWriteData(graph, 0, ZQ_DATA_BYTES_RECEIVED_STATS, nullptr, 0, counters);
  const uint32_t before = fieldWrites_(kReceivedBytesParam);
  const std::optional<uint32_t> sentBefore = ParameterBytesQueued(host, graph);
  host.ReadWriteData(graph, 0, ZQ_DATA_SEND_BYTES_RECEIVED, reinterpret_cast<const uint8_t*>(&value), sizeof value,
                     nullptr);
  if (ParameterBytesQueued(host, graph) != sentBefore) ++markers_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (fieldWrites_(kReceivedBytesParam) == before) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The board took no write in 5 s: what it holds is not what the graph sent.
      if (error_.empty()) error_ = "the board took none of the queued parameter writes within 5 s";
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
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
