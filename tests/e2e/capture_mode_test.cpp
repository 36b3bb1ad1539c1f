// The preset-capture host (host type 4) on the iSST platform without an endpoint:
// what component 0 forwards at creation is kept, and the host reads it back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/test_environment.h"
#include "zelkav_library.h"

namespace zq {
namespace {

struct Entry {
  std::string name;
  int32_t index;
  int32_t count;
};

class CaptureModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.loaded());
    graph_ = lib_.Initialize(ZQDSPAPI_FLAG_HARDWARE, "iSST", "", nullptr, nullptr, 4);
    ASSERT_NE(graph_, nullptr);
    lib_.CreateComponent(graph_, 0, 0, 48000, 48000);
  }
  void TearDown() override {
    lib_.DisposeComponent(graph_, 0, 0);
    lib_.Free(graph_);
  }
  std::vector<Entry> List() {
    uint8_t count[4];
    EXPECT_EQ(lib_.ReadWriteData(graph_, 0, ZQ_DATA_PRESET_LIST, nullptr, 0, count), 4);
    int32_t n;
    std::memcpy(&n, count, 4);
    std::vector<uint8_t> raw(static_cast<size_t>(n) * 16);
    const int32_t input = n;
    EXPECT_EQ(
        lib_.ReadWriteData(graph_, 0, ZQ_DATA_PRESET_LIST, reinterpret_cast<const uint8_t*>(&input), 4, raw.data()),
        n * 16);
    std::vector<Entry> entries;
    for (int32_t i = 0; i < n; ++i) {
      const char* name;
      Entry e;
      std::memcpy(&name, raw.data() + 16 * i, sizeof name);
      std::memcpy(&e.index, raw.data() + 16 * i + 8, 4);
      std::memcpy(&e.count, raw.data() + 16 * i + 12, 4);
      e.name = name ? name : "";
      entries.push_back(e);
    }
    return entries;
  }
  std::vector<int32_t> Values(int32_t index, int32_t count) {
    std::vector<int32_t> values(static_cast<size_t>(count));
    const int32_t input[2] = {index, count};
    const int64_t bytes = lib_.ReadWriteData(graph_, 0, ZQ_DATA_PRESET_VALUES, reinterpret_cast<const uint8_t*>(input),
                                             8, reinterpret_cast<uint8_t*>(values.data()));
    values.resize(static_cast<size_t>(bytes / 4));
    return values;
  }

  test::TestRegistry registry_;
  test::ZelkavLibrary lib_;
  void* graph_ = nullptr;
};

TEST_F(CaptureModeTest, ComponentCreationForwardsFiltersDelayAndGains) {
  const std::vector<Entry> entries = List();
  ASSERT_EQ(entries.size(), 69u);
  for (int32_t i = 0; i < 69; ++i) EXPECT_EQ(entries[i].index, i);
  for (int32_t k = 56; k < 62; ++k) {
    EXPECT_EQ(entries[k].count, 8) << "fixed biquad " << k;
    EXPECT_EQ(entries[k].name.rfind("ParamId_", 0), 0u) << entries[k].name;
  }
  for (int32_t k = 62; k < 68; ++k) {
    EXPECT_EQ(entries[k].count, 128) << "FIR " << k;
    EXPECT_EQ(Values(k, 128).size(), 128u);
  }
  EXPECT_EQ(entries[68].count, 1);
  EXPECT_EQ(Values(68, 1), std::vector<int32_t>{55}) << "the ITU delay";
  EXPECT_EQ(Values(68, 5), std::vector<int32_t>{55}) << "asking for more gives what was captured";
  EXPECT_TRUE(Values(99, 1).empty());
}

}  // namespace
}  // namespace zq
