// Our reader against an independent SMBIOS parser, dmidecode: each fixture is written
// as a dump file (an SMBIOS 3.0 entry point at offset 0 whose table address is 32,
// the structure table at offset 32) and the first OEM Strings block dmidecode prints
// must match our record. Also walks the machine's own table where it is readable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "installer/oem_strings.h"
#include "installer/smbios_structures.h"
#include "installer/smbios_table.h"
#include "smbios_fixtures.h"
#include "support/test_environment.h"

namespace zq::installer {
namespace {

constexpr size_t kTableAddress = 32;
constexpr const char* kDmidecode = "/usr/sbin/dmidecode";

test::Bytes DumpFile(const test::Bytes& structures) {
  // dmidecode stops at the end-of-table structure (type 127).
  const test::Bytes table = test::Concat({structures, test::Structure(127, 0xFFFE, {}, {})});
  test::Bytes dump(kTableAddress, 0);
  std::memcpy(dump.data(), "_SM3_", 5);
  dump[6] = 24;  // entry point length
  dump[7] = 3;   // SMBIOS 3.0
  dump[10] = 1;  // entry point revision
  const uint32_t maxSize = static_cast<uint32_t>(table.size());
  const uint64_t address = kTableAddress;
  std::memcpy(&dump[12], &maxSize, 4);  // both little-endian, as on the machines we build for
  std::memcpy(&dump[16], &address, 8);
  uint8_t sum = 0;
  for (size_t i = 0; i < 24; ++i) sum = static_cast<uint8_t>(sum + dump[i]);
  dump[5] = static_cast<uint8_t>(-sum);  // the 24 bytes add up to 0
  test::Append(dump, table.data(), table.size());
  return dump;
}

struct DmidecodeOem {
  unsigned handle = 0;
  std::vector<std::optional<std::string>> strings;  // nullopt for "<BAD INDEX>"
};

// The first OEM Strings block of `dmidecode --from-dump FILE -t 11`, or nothing.
std::optional<DmidecodeOem> RunDmidecode(const std::string& dumpPath) {
  const std::string command = std::string(kDmidecode) + " --from-dump '" + dumpPath + "' -t 11";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;

  static const std::regex header(R"(^Handle 0x([0-9A-Fa-f]{4}), DMI type 11,)");
  static const std::regex string(R"(^\tString (\d+): (.*)$)");
  std::optional<DmidecodeOem> oem;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!oem && std::regex_search(line, match, header)) {
      oem.emplace();
      oem->handle = std::stoul(match[1].str(), nullptr, 16);
    } else if (oem && std::regex_match(line, match, string)) {
      if (std::stoul(match[1].str()) != oem->strings.size() + 1) break;
      const std::string text = match[2].str();
      oem->strings.push_back(text == "<BAD INDEX>" ? std::nullopt : std::optional<std::string>(text));
    } else if (oem && line.empty()) {
      break;
    }
  }
  return oem;
}

class AgainstDmidecode : public testing::TestWithParam<test::SmbiosCase> {};

TEST_P(AgainstDmidecode, OemStringsMatch) {
  if (!std::filesystem::exists(kDmidecode)) GTEST_SKIP() << "dmidecode is not installed (Debian package dmidecode)";
  const test::SmbiosCase& c = GetParam();
  test::TempDir dir;
  const std::string dumpPath = dir.File("dump.bin");
  const test::Bytes dump = DumpFile(c.table);
  std::ofstream(dumpPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(dump.data()), static_cast<std::streamsize>(dump.size()));

  const auto theirs = RunDmidecode(dumpPath);
  ASSERT_TRUE(theirs.has_value()) << "dmidecode found no OEM Strings structure";
  SmbiosTable table;
  table.data = c.table;
  OemStrings ours;
  ASSERT_TRUE(ReadOemStrings(table, &ours));
  EXPECT_EQ(ours.handle, theirs->handle);
  ASSERT_EQ(ours.count, theirs->strings.size());
  for (size_t i = 0; i < ours.count; ++i) {
    if (theirs->strings[i]) {
      ASSERT_NE(ours.strings[i], nullptr) << "string " << i + 1;
      EXPECT_EQ(std::string(ours.strings[i]), *theirs->strings[i]) << "string " << i + 1;
    } else {
      EXPECT_EQ(ours.strings[i], nullptr) << "string " << i + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AgainstDmidecode, testing::ValuesIn(test::WellFormedCases()),
                         [](const auto& info) { return info.param.name; });

TEST(MachineSmbiosTable, WalksToTheEnd) {
  SmbiosTable table;
  if (!ReadSmbiosTable(&table)) {
    GTEST_SKIP() << "this machine has no readable /sys/firmware/dmi/tables/DMI: real-table walk skipped";
  }
  ASSERT_GT(table.Size(), 0u);
  size_t offset = 0;
  size_t structures = 0;
  while (offset < table.Size()) {
    const auto structure = StructureAt(table.Bytes(), offset);
    ASSERT_TRUE(structure.has_value()) << "malformed structure at offset " << offset;
    ++structures;
    offset += structure->size();
    if ((*structure)[0] == 127) break;  // end of table; what follows is padding
  }
  EXPECT_GT(structures, 0u);
  OemStrings record;
  ReadOemStrings(table, &record);  // must end safely whatever the machine holds
  std::printf("walked %zu structures of %u bytes; OEM strings: %u\n", structures, table.Size(), record.count);
}

}  // namespace
}  // namespace zq::installer
