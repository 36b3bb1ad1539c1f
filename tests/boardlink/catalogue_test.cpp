// The catalogue, the support test and the module address generation by version.
#include <gtest/gtest.h>

#include <ostream>

#include <optional>

#include "board_fixture.h"
#include "boardlink/address_file.h"
#include "boardlink/dsp_version.h"

namespace zq::test {
namespace {

TEST(ParamCatalogue, RowsHoldTheCatalogueFacts) {
  EXPECT_EQ(PackVersion(1, 1, 19, 8), 0x1011308u);
  int32_t valuesPerFullWrite = 0;
  for (int32_t i = 0; i < kParamCount; ++i) {
    EXPECT_EQ(CatalogueRow(i).highestVersion, kVersionCatalogueMax) << i;
    valuesPerFullWrite += CatalogueRow(i).valueCount;
  }
  // 45 single-value rows, 17 biquad rows of 8, the 18-word limiter, 6 FIR rows of 128.
  EXPECT_EQ(valuesPerFullWrite, 45 + 17 * 8 + 18 + 6 * 128);
  EXPECT_STREQ(CatalogueRow(0).name, L"ParamId_IsEnabled");
  EXPECT_STREQ(CatalogueRow(62).name, L"ParamId_FIRs + i");
  EXPECT_STREQ(CatalogueRow(68).name, L"ParamId_ITU_Delay");
  const ParamTable table;
  EXPECT_EQ(table.PriorityOf(0), 3000);
  EXPECT_EQ(table.PriorityOf(6), 10);
  EXPECT_EQ(table.PriorityOf(20), 10000);
  EXPECT_EQ(table.PriorityOf(31), 950);
  EXPECT_EQ(table.ranges[28].min, PackVersion(1, 1, 19, 2));
  EXPECT_EQ(table.AddressOf(-1), 0u);
  EXPECT_EQ(table.AddressOf(69), 0u);
  EXPECT_EQ(table.PriorityOf(69), 0);
}

struct VersionCase {
  const char* name;
  std::optional<std::array<uint8_t, 4>> reported;  // nullopt: the query fails
  bool generates;
  int32_t addresses;
  int notSupported;
  int deprecated;
};

// Test names and failure messages show the case's name, not a dump of its bytes.
inline void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class ModuleAddresses : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ModuleAddresses, FollowTheReportedVersion) {
  const VersionCase& c = GetParam();
  TestBoard t(kPlatformIsst, /*logging=*/true);
  if (c.reported) t.log->AnswerVersion((*c.reported)[0], (*c.reported)[1], (*c.reported)[2], (*c.reported)[3]);
  ::testing::internal::CaptureStderr();
  t.Initialize(nullptr, 3);
  const std::string output = ::testing::internal::GetCapturedStderr();

  const ParamTable& table = *t.board.paramTable;
  int32_t made = 0;
  for (int32_t i = 0; i < kParamCount; ++i) {
    if (table.addresses[i] != 0) {
      ++made;
      EXPECT_EQ(table.addresses[i], 0x10000u * static_cast<uint32_t>(made)) << "gapless, in index order";
    }
  }
  EXPECT_EQ(made, c.addresses);
  EXPECT_EQ(CountOccurrences(output, "Generating addresses for 69 parameters..."), c.generates ? 1 : 0);
  if (c.generates) {
    EXPECT_EQ(CountOccurrences(output, "Done. " + std::to_string(c.addresses) + " addresses generated."), 1);
  }
  EXPECT_EQ(CountOccurrences(output, "is not supported."), c.notSupported);
  EXPECT_EQ(CountOccurrences(output, "is deprecated."), c.deprecated);
  if (!c.reported) {
    EXPECT_EQ(table.version, kVersionFallback);
    EXPECT_EQ(CountOccurrences(output, "Failed to read DSP module version with code 0x80070490, using version 1.1.16.0."),
              1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ModuleAddresses,
    ::testing::Values(VersionCase{"v1_1_19_8_all", std::array<uint8_t, 4>{1, 1, 19, 8}, true, 69, 0, 0},
                      VersionCase{"v1_1_18_2_first26", std::array<uint8_t, 4>{1, 1, 18, 2}, true, 26, 43, 0},
                      VersionCase{"v1_1_19_9_deprecated", std::array<uint8_t, 4>{1, 1, 19, 9}, true, 0, 0, 69},
                      VersionCase{"v1_2_0_0_none", std::array<uint8_t, 4>{1, 2, 0, 0}, false, 0, 0, 0},
                      VersionCase{"v1_1_20_0_none", std::array<uint8_t, 4>{1, 1, 20, 0}, false, 0, 0, 0},
                      VersionCase{"query_fails_fallback", std::nullopt, true, 8, 61, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleAddresses, FallbackVersionAsksAgainOnTheNextWriteToAnUnsupportedParameter) {
  TestBoard t;
  t.Initialize(nullptr, 3);
  ASSERT_EQ(t.board.paramTable->version, kVersionFallback);
  EXPECT_EQ(t.log->Reads(8), 1);

  t.Write(2, {7});  // supported under 1.1.16.0: no new query
  EXPECT_EQ(t.log->Reads(8), 1);
  t.log->AnswerVersion(1, 1, 19, 8);
  const uint32_t sentBefore = t.board.bytesSent;
  t.Write(30, {1});  // address 0: dropped, and the module is asked again
  EXPECT_EQ(t.log->Reads(8), 2);
  EXPECT_EQ(t.board.bytesSent, sentBefore);
  EXPECT_EQ(t.board.paramTable->version, PackVersion(1, 1, 19, 8));
  EXPECT_EQ(t.board.paramTable->AddressOf(68), 0x450000u);

  t.Write(30, {1});  // now supported and not in fallback: no query
  EXPECT_EQ(t.log->Reads(8), 2);
  EXPECT_EQ(HiFi2_Board_ReadValue(&t.board, 9, 0, L"x"), 0) << "address 0 reads 0";
}

TEST(ModuleAddresses, PresetManagerGivesEveryRowItsSlot) {
  TestBoard t;
  t.Initialize(nullptr, 4);  // no output endpoint: no transport
  EXPECT_EQ(t.log->constructed, 0);
  for (int32_t i = 0; i < kParamCount; ++i) {
    EXPECT_EQ(t.board.paramTable->addresses[i], 0x10000u * static_cast<uint32_t>(i + 1));
  }
}

TEST(AddressFile, LinesAreUpperCaseHexWithoutPadding) {
  EXPECT_EQ(AddressFileLine(0x5FFCB450, 0x1F), "5FFCB450 1F\n");
  EXPECT_EQ(AddressFileLine(0x1000, 0), "1000 0\n");
  EXPECT_EQ(AddressFileLine(0x4, -1), "4 FFFFFFFF\n");
}

}  // namespace
}  // namespace zq::test
