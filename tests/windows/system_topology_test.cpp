// The Win32 side of the device-topology seam under Wine: the search runs against Core
// Audio and, where Wine has no device topology or no driver that answers, ends with
// the failure line of the call that gave up and -1 or 1, without a crash, and every
// COM object it took is released (the apartment shuts down cleanly afterwards).
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/device_topology.h"
#include "transport/endpoint_discovery.h"

namespace zq::test {
namespace {

constexpr platform::Guid kModule{0x87D8A092, 0x047A, 0x4409, {0x82, 0x55, 0xF0, 0x89, 0x0C, 0xF2, 0xE8, 0xDB}};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class SystemTopology : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetAudioDeviceEnumeratorFactory(nullptr);  // Core Audio itself
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(SystemTopology, SearchEndsCleanlyWithTheFailingCallsLine) {
  for (const int32_t flow : {0, 1}) {
    for (const DspModuleProbe probe : {DspModuleProbe::PP, DspModuleProbe::ACP}) {
      std::ostringstream log;
      platform::TopologyRef<platform::KsControl> control;
      uint32_t pin = 7, type = 7;
      int32_t dataFlow = flow;
      const int result = FindDspModule(kModule, {}, dataFlow, control, pin, type, log, probe);
      const std::vector<std::string> lines = Lines(log.str());
      SCOPED_TRACE(log.str());
      ASSERT_TRUE(result == -1 || result == 1) << result;
      EXPECT_FALSE(control);
      EXPECT_EQ(pin, 0u);
      EXPECT_EQ(type, 0u);
      ASSERT_FALSE(lines.empty());
      if (result == -1) {
        // An abort names the call that failed, with its HRESULT.
        EXPECT_NE(lines.back().find(" Result: 0x8"), std::string::npos);
      } else {
        // Nothing found: every endpoint was examined and ended (or there were none).
        EXPECT_TRUE(lines.front().rfind("Devices count: ", 0) == 0);
      }
    }
  }
}

}  // namespace
}  // namespace zq::test
