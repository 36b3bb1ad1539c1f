// The Realtek platform through the exports: the library loads the board's library
// (the emulated board, emulators/rtkusb) beside itself, checks the board, and a
// preset the host sets reaches the board's DSP module as register writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "emulated_board.h"
#include "platform/dynamic_library.h"
#include "platform/text.h"
#include "support/test_environment.h"
#include "zelkav_library.h"

namespace zq {
namespace {

struct Notices {
  std::vector<std::string> reports;
  int noTransport = 0;
  static void Take(void* context, int32_t first, int32_t second, const char* text) {
    auto* notices = static_cast<Notices*>(context);
    if (first == 0 && second == -1 && text) notices->reports.push_back(text);
    if (first == -1 && second == -1 && !text) ++notices->noTransport;
  }
};

using ReadFieldFn = int32_t (*)(uint32_t paramId, uint32_t word, int32_t* value);

// Runs in a folder of its own: the board link writes its address file into the
// current folder.
class CurrentFolder {
 public:
  CurrentFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
  ~CurrentFolder() { std::filesystem::current_path(previous_); }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  test::TempDir dir_;
  std::filesystem::path previous_;
};

// First: the board's library must not be loaded in this process yet (a loaded
// library would be found by its name).
TEST(RealtekBoardEndToEnd, MissingBoardLibraryIsReportedWithItsErrorCode) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows finds RTKUSB32.dll beside the test program whatever folder the library is loaded from";
#else
  test::EmulatedBoard board;
  test::TempDir alone;
  for (const char* name : {"Zelkav64.so", "ZQCOMN64.so"}) {
    std::filesystem::copy_file(test::BinDir() + "/" + name, alone.File(name));
  }
  test::ZelkavLibrary lib(alone.path());
  ASSERT_TRUE(lib.loaded());
  Notices notices;
  void* graph = lib.Initialize(ZQDSPAPI_FLAG_HARDWARE, "RTKUSB", "", &Notices::Take, &notices, 2);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(notices.reports,
            std::vector<std::string>{"Failed to access HiFi2 hardware. Check if board is connected and NI-VISA driver "
                                     "is installed. Error code: 126"});
  EXPECT_EQ(notices.noTransport, 1);
  EXPECT_TRUE(board.Records().empty()) << "no tool runs and no board call without the board's library: "
                                       << board.Records().front();
  lib.Free(graph);
#endif
}

TEST(RealtekBoardEndToEnd, PresetSetThroughTheExportsLandsInTheBoardsModule) {
  test::TestRegistry registry;
  test::EmulatedBoard board;
  CurrentFolder folder;
  test::ZelkavLibrary lib;
  ASSERT_TRUE(lib.loaded());
  Notices notices;
  void* graph = lib.Initialize(ZQDSPAPI_FLAG_HARDWARE, "RTKUSB", "", &Notices::Take, &notices, 2);
  ASSERT_NE(graph, nullptr);
  EXPECT_TRUE(notices.reports.empty()) << notices.reports.front();
  EXPECT_EQ(notices.noTransport, 1);
  lib.CreateComponent(graph, 0, 0, 48000, 48000);
  std::vector<float> gains(11);
  for (size_t i = 0; i < gains.size(); ++i) gains[i] = i % 2 ? 0.5f : 0.25f;
  std::vector<uint8_t> bytes(gains.size() * 4);
  std::memcpy(bytes.data(), gains.data(), bytes.size());
  lib.SetParameter(graph, 0, ZQ_IMMERSIVE_SPATIAL_GAINS, 0, bytes.data(), static_cast<int32_t>(bytes.size()));

  // The board's library is the one the graph loaded beside the DSP API library.
  platform::LibraryHandle rtkusb = platform::LoadLibraryByName(platform::Utf8ToWide(test::BinDir() + "/RTKUSB32.dll").c_str());
  ASSERT_NE(rtkusb, nullptr);
  auto readField = reinterpret_cast<ReadFieldFn>(platform::FindSymbol(rtkusb, "RTKUSBEMU_ReadModuleField"));
  ASSERT_NE(readField, nullptr);
  auto boardGain = [&](uint32_t i) {
    int32_t value = 0;
    return readField(44 + i, 0, &value) == 1 ? value : -1;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (boardGain(10) != 0x08000000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(boardGain(i), i % 2 ? 0x10000000 : 0x08000000) << "spatial gain " << i;
  // The component's initial parameters are a thousand register writes; under Wine
  // they can take longer than release waits for the thread.
  board.WaitQuiet();
  lib.DisposeComponent(graph, 0, 0);
  lib.Free(graph);
  EXPECT_EQ(board.Count("Initialize"), 1);
  EXPECT_EQ(board.Count("Free"), 1);
  // Host type 2 keeps the address file of every register written.
  EXPECT_FALSE(test::ReadLines(folder.File("_5677_addr_to_param.txt")).empty());
}

}  // namespace
}  // namespace zq
