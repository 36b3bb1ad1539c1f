// The OEM string reader over small tables built in the test: well-formed tables give
// exactly their strings; malformed ones end the walk with an empty record. The
// tables are vectors of their exact size, so a read past the end shows under ASan.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "installer/oem_strings.h"
#include "installer/smbios_structures.h"
#include "installer/smbios_table.h"
#include "smbios_fixtures.h"
#include "support/test_environment.h"

namespace zq::installer {
namespace {

using test::SmbiosCase;

SmbiosTable TableOf(const test::Bytes& bytes) {
  SmbiosTable table;
  table.data = bytes;
  return table;
}

bool IsZero(const OemStrings& record) {
  OemStrings zero;
  std::memset(&zero, 0, sizeof zero);
  return std::memcmp(&record, &zero, sizeof record) == 0;
}

class WellFormedTable : public testing::TestWithParam<SmbiosCase> {};

TEST_P(WellFormedTable, YieldsTheDeclaredStringsAndNullBeyond) {
  const SmbiosCase& c = GetParam();
  const SmbiosTable table = TableOf(c.table);
  OemStrings record;
  std::memset(&record, 0xA5, sizeof record);
  ASSERT_TRUE(ReadOemStrings(table, &record));
  EXPECT_EQ(record.type, 11);
  EXPECT_EQ(record.length, 5);
  EXPECT_EQ(record.handle, c.handle);
  EXPECT_EQ(record.count, c.count);
  EXPECT_EQ(record.reserved[0] | record.reserved[1] | record.reserved[2], 0);
  for (size_t i = 0; i < kMaxOemStrings; ++i) {
    if (i < c.strings.size()) {
      ASSERT_NE(record.strings[i], nullptr) << "string " << i + 1;
      EXPECT_EQ(std::string(record.strings[i]), c.strings[i]) << "string " << i + 1;
      // The references point into the table itself.
      EXPECT_GE(reinterpret_cast<const uint8_t*>(record.strings[i]), table.data.data());
      EXPECT_LT(reinterpret_cast<const uint8_t*>(record.strings[i]), table.data.data() + table.data.size());
    } else {
      EXPECT_EQ(record.strings[i], nullptr) << "string " << i + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WellFormedTable, testing::ValuesIn(test::WellFormedCases()),
                         [](const auto& info) { return info.param.name; });

class MalformedTable : public testing::TestWithParam<SmbiosCase> {};

TEST_P(MalformedTable, EndsWithoutResultAndLeavesTheRecordZero) {
  const SmbiosTable table = TableOf(GetParam().table);
  EXPECT_FALSE(FindStructure(table).has_value());
  OemStrings record;
  std::memset(&record, 0xA5, sizeof record);
  EXPECT_FALSE(ReadOemStrings(table, &record));
  EXPECT_TRUE(IsZero(record));
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedTable, testing::ValuesIn(test::MalformedCases()),
                         [](const auto& info) { return info.param.name; });

TEST(FindStructure, ReturnsTheWholeStructureWithItsFinalNul) {
  const test::Bytes oem = test::OemStructure(0x0B00, 2, {"ab", "c"});
  const SmbiosTable table = TableOf(test::Concat({test::Structure(1, 1, {}, {"x"}), oem}));
  const auto found = FindStructure(table);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size(), oem.size());
  EXPECT_EQ(found->data(), table.data.data() + table.data.size() - oem.size());
}

// A formatted length below the 4-byte header is taken as it stands: the walk looks for
// the pair of NULs from there (inside the header) and goes on after it.
TEST(FindStructure, FormattedLengthBelowTheHeaderIsWalkedPast) {
  const test::Bytes oem = test::OemStructure(0x0B00, 1, {"ABC-15"});
  const SmbiosTable table = TableOf(test::Concat({test::Bytes{1, 2, 0, 0}, oem}));
  OemStrings record;
  ASSERT_TRUE(ReadOemStrings(table, &record));
  EXPECT_EQ(record.handle, 0x0B00);
  ASSERT_NE(record.strings[0], nullptr);
  EXPECT_STREQ(record.strings[0], "ABC-15");
}

// An OEM structure whose L is below 4 has no count byte, so no strings; its header is
// read even where the pair of NULs ends it before the header's last byte.
TEST(OemStrings, FormattedLengthBelowTheHeaderGivesNoStrings) {
  const struct {
    const char* name;
    test::Bytes table;
    uint8_t length;
    uint16_t handle;
  } cases[] = {
      {"PairAfterTheHeader", {11, 2, 0x34, 0x12, 0, 0}, 2, 0x1234},
      {"PairInsideTheHeader", {11, 0, 0, 0x56}, 0, 0x5600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SmbiosTable table = TableOf(c.table);
    const auto found = FindStructure(table);
    ASSERT_TRUE(found.has_value());
    EXPECT_GE(found->size(), 4u);
    OemStrings record;
    ASSERT_TRUE(ReadOemStrings(table, &record));
    EXPECT_EQ(record.length, c.length);
    EXPECT_EQ(record.handle, c.handle);
    EXPECT_EQ(record.count, 0);
    EXPECT_EQ(record.strings[0], nullptr);
  }
}

TEST(OemStrings, FormattedAreaWithoutCountByteCountsNoStrings) {
  // Formatted length 4: byte 4 is the first string's text, not a count.
  const SmbiosTable table = TableOf(test::Structure(11, 0x0B00, {}, {"text"}));
  OemStrings record;
  ASSERT_TRUE(ReadOemStrings(table, &record));
  EXPECT_EQ(record.length, 4);
  EXPECT_EQ(record.count, 0);
  EXPECT_EQ(record.strings[0], nullptr);
}

#if !defined(_WIN32)  // Windows reads WMI instead: tests/windows/smbios_wmi_test.cpp
// The POSIX source: the structure table file and the version from the entry point
// beside it, in the folder named by ZQ_SMBIOS_DIR.
class SmbiosSource : public testing::Test {
 protected:
  void Write(const std::string& name, const test::Bytes& bytes) {
    std::ofstream(dir_.File(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
  }
  test::TempDir dir_;
  test::ScopedEnv env_{"ZQ_SMBIOS_DIR", dir_.path()};
};

TEST_F(SmbiosSource, ReadsTheTableAndTheVersionOfEitherEntryPoint) {
  const test::Bytes structures = test::WellFormedCases()[0].table;
  Write("DMI", structures);
  struct Entry {
    test::Bytes bytes;
    uint8_t major, minor;
  };
  test::Bytes sm3(24, 0), sm2(31, 0);
  std::memcpy(sm3.data(), "_SM3_", 5);
  sm3[7] = 3, sm3[8] = 2;
  std::memcpy(sm2.data(), "_SM_", 4);
  sm2[6] = 2, sm2[7] = 7;
  for (const Entry& entry : {Entry{sm3, 3, 2}, Entry{sm2, 2, 7}}) {
    Write("smbios_entry_point", entry.bytes);
    SmbiosTable table;
    ASSERT_TRUE(ReadSmbiosTable(&table));
    EXPECT_EQ(table.data, structures);
    EXPECT_EQ(table.Size(), structures.size());
    EXPECT_EQ(table.majorVersion, entry.major);
    EXPECT_EQ(table.minorVersion, entry.minor);
  }
}

TEST_F(SmbiosSource, NoTableGivesFalseAndAnEmptyRecord) {
  SmbiosTable table;
  table.data = {1, 2, 3};
  EXPECT_FALSE(ReadSmbiosTable(&table));
  EXPECT_TRUE(table.data.empty());
  OemStrings record;
  EXPECT_FALSE(ReadOemStrings(table, &record));
  EXPECT_TRUE(IsZero(record));
}
#endif

}  // namespace
}  // namespace zq::installer
