// The register platform's thread: runs of consecutive addresses, one register write
// per value, the shadow and its address file, the block size; first with a recording
// stand-in for RTKUSB_WriteUInt32 that can hold the thread, then through the emulated
// board into its DSP module.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "board_fixture.h"
#include "board_software.h"
#include "boardlink/board_runtime.h"
#include "emulated_board.h"
#include "platform/dynamic_library.h"
#include "support/test_environment.h"

namespace zq::test {
namespace {

std::string RegistryWithMaxSize(int32_t maxSize) {
  char text[160];
  std::snprintf(text, sizeof text, "[HKEY_LOCAL_MACHINE\\Software\\Quillon\\APO]\n\"DSPSetParameterMaxSize\"=dword:%08x\n",
                static_cast<unsigned>(maxSize));
  return text;
}

std::string AddressFileLineFor(uint32_t address, int32_t value) {
  char line[32];
  std::snprintf(line, sizeof line, "%X %X\n", static_cast<unsigned>(address), static_cast<unsigned>(value));
  return line;
}

// The register platform: a recording stand-in for RTKUSB_WriteUInt32 that can hold
// the thread at its first call.
struct RegisterRecorder {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  std::vector<size_t> runStarts;  // index into writes where each run started
  bool gateClosed = false;
  bool held = false;
};
RegisterRecorder* g_recorder = nullptr;

void RecordRegisterWrite(uint32_t address, uint32_t value) {
  std::unique_lock g(g_recorder->lock);
  g_recorder->writes.emplace_back(address, value);
  g_recorder->held = true;
  g_recorder->changed.notify_all();
  g_recorder->changed.wait(g, [] { return !g_recorder->gateClosed; });
}

class RegisterRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recorder = &recorder;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override {
    std::filesystem::current_path(previous);
    g_recorder = nullptr;
  }

  // Queues the writes while the thread is held at the first register write of 0x100.
  void Run(TestBoard& t, const std::vector<std::pair<uint32_t, int32_t>>& writes) {
    {
      platform::LockGuard guard(t.board.runtime->lock);
      t.board.runtime->rtkUsbWriteUInt32 = RecordRegisterWrite;
    }
    {
      std::lock_guard g(recorder.lock);
      recorder.gateClosed = true;
    }
    HiFi2_Board_WriteValue(&t.board, 0, 0x100, L"blocker", 5, 1000);
    {
      std::unique_lock g(recorder.lock);
      ASSERT_TRUE(recorder.changed.wait_for(g, std::chrono::seconds(5), [&] { return recorder.held; }));
    }
    for (const auto& [address, value] : writes) HiFi2_Board_WriteValue(&t.board, 0, address, L"r", value, 1000);
    {
      std::lock_guard g(recorder.lock);
      recorder.gateClosed = false;
      recorder.changed.notify_all();
    }
    EXPECT_TRUE(HiFi2_Board_WaitSent(&t.board, 5.0f));
    t.Free();
  }

  RegisterRecorder recorder;
  TempDir dir;
  std::filesystem::path previous;
};

TEST_F(RegisterRuns, ConsecutiveAddressesGoInOneRunAndTheAddressFileListsThemAll) {
  EmulatedBoard emulated;
  TestBoard t(kPlatformRtkUsb, /*logging=*/true);
  t.Initialize(nullptr, 2);
  ASSERT_TRUE(t.board.ready);
  ::testing::internal::CaptureStderr();
  Run(t, {{0x1000, 1}, {0x1004, 2}, {0x1008, -3}, {0x2000, 4}});
  const std::string output = ::testing::internal::GetCapturedStderr();
  const std::vector<std::pair<uint32_t, uint32_t>> want = {
      {0x100, 5}, {0x1000, 1}, {0x1004, 2}, {0x1008, 0xFFFFFFFD}, {0x2000, 4}};
  EXPECT_EQ(recorder.writes, want);
  EXPECT_EQ(CountOccurrences(output, "1 value(s) received."), 2);
  EXPECT_EQ(CountOccurrences(output, "3 value(s) received."), 1);
  EXPECT_EQ(CountOccurrences(output, "_RTKUSB_WriteUInt32(0x1004, 2)"), 1);
  EXPECT_EQ(ReadFile(dir.File("_5677_addr_to_param.txt")), "100 5\n1000 1\n1004 2\n1008 FFFFFFFD\n2000 4\n");
}

TEST_F(RegisterRuns, BlockSizeEightAllowsTwoRegisterWritesPerRun) {
  TestRegistry registry(RegistryWithMaxSize(8));
  EmulatedBoard emulated;
  TestBoard t(kPlatformRtkUsb, /*logging=*/true);
  t.Initialize(nullptr, 3);
  ::testing::internal::CaptureStderr();
  Run(t, {{0x1000, 1}, {0x1004, 2}, {0x1008, 3}});
  const std::string output = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(recorder.writes.size(), 4u);
  EXPECT_EQ(CountOccurrences(output, "2 value(s) received."), 1);
  EXPECT_EQ(CountOccurrences(output, "1 value(s) received."), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.File("_5677_addr_to_param.txt"))) << "host type 3 writes no address file";
}

using ReadFieldFn = int32_t (*)(uint32_t paramId, uint32_t word, int32_t* value);

// Through the board: the limiter block (18 values) goes out as 18 register writes
// from its board address on, and lands in the DSP module's limiter field.
TEST_F(RegisterRuns, ValuesLandInTheBoardModulesFieldsOneWritePerValue) {
  EmulatedBoard emulated;
  TestBoard t(kPlatformRtkUsb, /*logging=*/false);
  t.Initialize(nullptr, 2);
  ASSERT_TRUE(t.board.ready);
  const uint32_t limiter = t.board.paramTable->AddressOf(55);
  ASSERT_EQ(limiter, rtkusb::FieldAddress(55));
  std::vector<int32_t> values(18);
  for (int32_t i = 0; i < 18; ++i) values[i] = 0x1000 * (i + 1);
  platform::LibraryHandle emulator = platform::LoadLibraryByName(L"RTKUSB32.dll");
  ASSERT_NE(emulator, nullptr);
  auto countOf = reinterpret_cast<uint32_t (*)(uint32_t)>(platform::FindSymbol(emulator, "RTKUSBEMU_FieldWrites"));
  ASSERT_NE(countOf, nullptr);
  const uint32_t limiterWritesBefore = countOf(55), gainWritesBefore = countOf(44);
  t.Write(55, values);
  t.Write(44, {0x10000000});
  ASSERT_TRUE(HiFi2_Board_WaitSent(&t.board, 5.0f));
  t.Free();  // the thread has sent everything when release returns

  int writes = 0;
  for (const std::string& line : emulated.Records()) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "WriteUInt32 0x%X ", limiter + 4u * static_cast<uint32_t>(writes));
    if (line.rfind("WriteUInt32 ", 0) == 0 && line.rfind(expected, 0) == 0) ++writes;
  }
  EXPECT_EQ(writes, 18);
  platform::LibraryHandle library = platform::LoadLibraryByName(L"RTKUSB32.dll");
  ASSERT_NE(library, nullptr);
  auto readField = reinterpret_cast<ReadFieldFn>(platform::FindSymbol(library, "RTKUSBEMU_ReadModuleField"));
  ASSERT_NE(readField, nullptr);
  for (uint32_t i = 0; i < 18; ++i) {
    int32_t value = 0;
    ASSERT_EQ(readField(55, i, &value), 1);
    EXPECT_EQ(value, values[i]) << "limiter word " << i;
  }
  int32_t gain = 0;
  ASSERT_EQ(readField(44, 0, &gain), 1);
  EXPECT_EQ(gain, 0x10000000);
  // The count a caller waits on to know a write has landed: one per word, per field.
  EXPECT_EQ(countOf(55) - limiterWritesBefore, 18u);
  EXPECT_EQ(countOf(44) - gainWritesBefore, 1u);
  EXPECT_EQ(countOf(1000), 0u) << "an unknown ParamId";
  const std::string addressFile = ReadFile(dir.File("_5677_addr_to_param.txt"));
  EXPECT_NE(addressFile.find(AddressFileLineFor(rtkusb::FieldAddress(44), 0x10000000)), std::string::npos);
  EXPECT_NE(addressFile.find(AddressFileLineFor(limiter + 4 * 17, values[17])), std::string::npos);
}

}  // namespace
}  // namespace zq::test
