// Board link set-up: transport choice, host notices and reports, registry tuning.
#include <gtest/gtest.h>

#include "board_fixture.h"
#include "boardlink/board_tuning.h"
#include "support/test_environment.h"

namespace zq::test {
namespace {

constexpr char kOutEndpoint[] = "oepid:{0.0.0.00000000}.{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}";

TEST(BoardSetup, WithoutEndpointOrApoHostNoTransportIsMadeButTheThreadRuns) {
  TestBoard t;
  t.Initialize("presetver:3", 2);
  EXPECT_EQ(t.log->constructed, 0);
  EXPECT_TRUE(t.board.ready);
  EXPECT_EQ(t.CountNoTransportNotices(), 1);
  EXPECT_TRUE(t.Reports().empty());
  for (uint32_t address : t.board.paramTable->addresses) EXPECT_EQ(address, 0u);
}

TEST(BoardSetup, VendorChoosesTheModuleAndItsIdentifier) {
  struct Case {
    const char* vendor;
    TransportKind kind;
    const wchar_t* moduleId;
  };
  const Case cases[] = {{"GenuineIntel", TransportKind::Isst, L"{87D8A092-047A-4409-8255-F0890CF2E8DB}"},
                        {"AuthenticAMD", TransportKind::Acp, L"{B6298073-3207-4D27-9E24-7F02F14B0D70}"},
                        {"xxAmDxxxxxxx", TransportKind::Acp, L"{B6298073-3207-4D27-9E24-7F02F14B0D70}"}};
  for (const Case& c : cases) {
    ScopedEnv vendor("ZQ_CPU_VENDOR", c.vendor);
    TestBoard t;
    wcscpy(t.board.isstModuleId, L"{87D8A092-047A-4409-8255-F0890CF2E8DB}");
    wcscpy(t.board.acpModuleId, L"{B6298073-3207-4D27-9E24-7F02F14B0D70}");
    t.Initialize(kOutEndpoint, 2);
    ASSERT_EQ(t.log->constructed, 1) << c.vendor;
    EXPECT_EQ(t.log->request.kind, c.kind) << c.vendor;
    EXPECT_EQ(platform::GuidToText(t.log->request.moduleId), c.moduleId);
    EXPECT_EQ(platform::GuidToText(t.log->request.endpointId), L"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}");
    EXPECT_EQ(t.log->request.dataFlow, 0);
    EXPECT_EQ(t.CountNoTransportNotices(), 0);
  }
}

TEST(BoardSetup, FailedTransportIsReportedWithItsTextThenTheNotice) {
  TestBoard t(kPlatformIsst, false, /*transportFails=*/true);
  t.Initialize(kOutEndpoint, 2);
  EXPECT_EQ(t.board.transport, nullptr);
  EXPECT_TRUE(t.board.ready);
  ASSERT_EQ(t.notices.size(), 2u);
  EXPECT_EQ(t.notices[0].text, "Failed to communicate with iSST module.Loading error!");
  EXPECT_EQ(t.CountNoTransportNotices(), 1);
}

TEST(BoardSetup, IncompatibleModuleIsReportedUnlessTheApoHostLogsNothing) {
  struct Case {
    int32_t hostType;
    bool logging;
    bool reported;
  };
  for (const Case c : {Case{2, false, true}, Case{3, false, false}, Case{3, true, true}}) {
    TestBoard t(kPlatformIsst, c.logging);
    t.log->AnswerVersion(1, 1, 20, 0);
    t.Initialize(kOutEndpoint, c.hostType);
    const std::vector<std::string> reports = t.Reports();
    if (c.reported) {
      ASSERT_EQ(reports.size(), 1u) << c.hostType;
      EXPECT_EQ(reports[0], "Incompatible version of DSP module 1.1.20.0. Must be less or equal 1.1.19.255.");
    } else {
      EXPECT_TRUE(reports.empty());
    }
    EXPECT_TRUE(t.board.ready);
    EXPECT_EQ(t.board.paramTable->AddressOf(0), 0u);
  }
}

TEST(BoardSetup, SecondInitialisationChangesNothingAndReleaseWithoutRuntimeIsHarmless) {
  TestBoard t;
  t.log->AnswerVersion(1, 1, 19, 8);
  t.Initialize(nullptr, 3);
  BoardRuntime* runtime = t.board.runtime;
  t.Initialize(nullptr, 3);
  EXPECT_EQ(t.board.runtime, runtime);
  EXPECT_EQ(t.log->constructed, 1);
  t.Free();
  EXPECT_EQ(t.board.runtime, nullptr);
  t.Free();
  EXPECT_FALSE(t.board.ready);
}

TEST(BoardTuning, RegistryValuesAreReadAndBounded) {
  struct Case {
    const char* values;  // .reg lines below the APO key
    int32_t delay;
    int32_t maxSize;
  };
  const Case cases[] = {
      {"", 20, 4088},
      {"\"DSPSetParameterDelayMs\"=dword:00000032\n\"DSPSetParameterMaxSize\"=dword:00000400\n", 50, 1024},
      {"\"DSPSetParameterDelayMs\"=dword:ffffffff\n", 0, 4088},         // negative delay
      {"\"DSPSetParameterMaxSize\"=dword:00040000\n", 20, 0x20000},     // beyond the transfer buffer
      {"\"DSPSetParameterMaxSize\"=dword:00000000\n", 20, 8},           // below one entry's header
      {"\"DSPSetParameterMaxSize\"=dword:80000000\n", 20, 8},           // negative
      {"\"DSPSetParameterMaxSize\"=\"1024\"\n", 20, 4088},             // not a 4-byte value
  };
  for (const Case& c : cases) {
    TestRegistry registry(std::string("[HKEY_LOCAL_MACHINE\\Software\\Quillon\\APO]\n") + c.values);
    BoardTuning tuning{20, 4088};
    ReadBoardTuning(nullptr, nullptr, tuning);
    EXPECT_EQ(tuning.delayMs, c.delay) << c.values;
    EXPECT_EQ(tuning.maxBlockSize, c.maxSize) << c.values;
  }
}

}  // namespace
}  // namespace zq::test
