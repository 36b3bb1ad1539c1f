// Every registry value the library reads, holding a value of another type or size than
// it expects: nothing is read beyond the value, and the value is read as Windows would
// read it into the library's buffer.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "boardlink/board_tuning.h"
#include "diag/trace_target.h"
#include "dspapi/audio_graph.h"
#include "dspapi/module_identifiers.h"
#include "support/test_environment.h"

namespace zq {
namespace {

// .reg forms of the wrong shapes a tool or a damaged installation may leave.
struct Shape {
  const char* data;
  const char* what;
};
constexpr Shape kWrongShapes[] = {
    {"hex:14,00", "2 bytes"},
    {"hex(4):14,00,00", "a DWORD of 3 bytes"},
    {"qword:0000000000000014", "a QWORD"},
    {"hex:14,00,00,00,00,00,00,00,00", "9 bytes"},
    {"\"20\"", "text"},
    {"multi:\"20\",\"30\"", "a multi-string"},
    {"expand:\"20\"", "an expandable string"},
    {"hex(0):", "REG_NONE, empty"},
};

std::string ApoKey(const std::string& name, const std::string& data) {
  return "[HKLM\\Software\\Quillon\\APO]\n\"" + name + "\"=" + data + "\n";
}

TEST(RegistryValueTypesTest, TuningWordsAreReadOnlyFromFourByteValues) {
  for (const char* name : {"DSPSetParameterDelayMs", "DSPSetParameterMaxSize"}) {
    for (const Shape& shape : kWrongShapes) {
      test::TestRegistry registry(ApoKey(name, shape.data));
      BoardTuning tuning{20, 4088};
      ReadBoardTuning(nullptr, nullptr, tuning);
      EXPECT_EQ(tuning.delayMs, 20) << name << " as " << shape.what;
      EXPECT_EQ(tuning.maxBlockSize, 4088) << name << " as " << shape.what;
    }
    // Four bytes of another type are read as the word they hold (no type test is made).
    test::TestRegistry registry(ApoKey(name, "hex:00,02,00,00"));
    BoardTuning tuning{20, 4088};
    ReadBoardTuning(nullptr, nullptr, tuning);
    EXPECT_EQ(std::string(name) == "DSPSetParameterDelayMs" ? tuning.delayMs : tuning.maxBlockSize, 512) << name;
  }
}

// The overrides are read whatever their type, as Windows reads any value into a text
// buffer: the bytes are UTF-16 units up to the first NUL, and an empty value gives an
// empty identifier.
TEST(RegistryValueTypesTest, ModuleOverridesAreReadAsTextWhateverTheirType) {
  const struct {
    const char* data;
    const wchar_t* expected;
  } cases[] = {
      {"dword:0000007b", L"{"},
      {"hex:7b,00,41,00,7d,00", L"{A}"},
      {"hex:7b,00,41", L"{"},  // an odd last byte is no whole unit
      {"qword:0000004100000041", L"A"},
      {"multi:\"{A}\",\"{B}\"", L"{A}"},
      {"expand:\"{E}\"", L"{E}"},
      {"\"\"", L""},
      {"hex(0):", L""},
  };
  for (const char* name : {"OverrideISSTModuleGUID", "OverrideACPModuleGUID"}) {
    for (const auto& c : cases) {
      test::TestRegistry registry(ApoKey(name, c.data));
      HiFi2Board board{};
      std::wcscpy(board.isstModuleId, L"{DEFAULT}");
      std::wcscpy(board.acpModuleId, L"{DEFAULT}");
      ApplyModuleIdOverrides(board, nullptr);
      const bool isst = std::string(name) == "OverrideISSTModuleGUID";
      EXPECT_STREQ(isst ? board.isstModuleId : board.acpModuleId, c.expected) << name << " = " << c.data;
      EXPECT_STREQ(isst ? board.acpModuleId : board.isstModuleId, L"{DEFAULT}") << name << " = " << c.data;
    }
  }
}

// Bytes beyond the 512-byte buffer fail the read, as they do on Windows: the default stays.
TEST(RegistryValueTypesTest, ModuleOverrideBytesBeyondTheBufferKeepTheDefault) {
  std::string bytes = "hex:";
  for (int i = 0; i < 512; ++i) bytes += i ? ",41" : "41";
  test::TestRegistry registry(ApoKey("OverrideISSTModuleGUID", bytes));
  HiFi2Board board{};
  std::wcscpy(board.isstModuleId, L"{DEFAULT}");
  ApplyModuleIdOverrides(board, nullptr);
  EXPECT_STREQ(board.isstModuleId, L"{DEFAULT}");
}

// The switch is read into a 4-byte buffer: a value of up to 4 bytes that is not zero
// turns logging on, a longer one does not fit and leaves it off.
TEST(RegistryValueTypesTest, LogSwitchReadsAtMostFourBytes) {
  test::TempDir noViewer;
  test::ScopedEnv pipes("ZQ_PIPE_DIR", noViewer.path());
  const struct {
    const char* data;
    bool on;
  } cases[] = {
      {"dword:00000001", true}, {"hex:01", true},           {"hex(4):00,00,01", true}, {"dword:00000000", false},
      {"hex:", false},          {"qword:0000000000000001", false}, {"\"1\"", false},  {"multi:\"1\"", false},
      {"hex:00,00,00,00,01", false},
  };
  for (const auto& c : cases) {
    test::TestRegistry registry(std::string("[HKLM\\Software\\Quillon\\Logging\\APO]\n\"ZELKAV\"=") + c.data + "\n");
    DBG_TRACE trace{};
    EXPECT_EQ(DBG_TRACE_ConnectLogSink(&trace, L"APO", L"ZELKAV"), c.on) << c.data;
  }
}

}  // namespace
}  // namespace zq
