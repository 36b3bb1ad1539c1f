#pragma once
// The search's laptop on the emulated driver, with the ACP module beside the iSST one
// on the wave filter, and the emulated DSP behind it reset for each test.
#include <chrono>
#include <thread>

#include "discovery_fixture.h"
#include "emulated_dsp_client.h"

namespace zq::test {

inline constexpr char kAcpModuleText[] = "{B6298073-3207-4D27-9E24-7F02F14B0D70}";

class EmulatedDspTest : public DiscoveryTest {
 protected:
  void SetUp() override {
    DiscoveryTest::SetUp();
    dsp_ = emulator::EmulatedDspLibrary();
    ASSERT_NE(dsp_, nullptr) << "EmulatedDsp library missing";
    dsp_->Reset();
    topology_ = LaptopTopology();
    DeviceOf(topology_, "wave")["acpModules"] = json::array({kAcpModuleText});
  }
  // Word 0 of the module's field of `paramId`.
  int32_t Field(uint32_t paramId) {
    int32_t value = 0;
    EXPECT_EQ(dsp_->ReadField(paramId, 0, &value), 1);
    return value;
  }
  // Waits (bounded) until that word holds `value`.
  int32_t WaitForField(uint32_t paramId, int32_t value) {
    for (int i = 0; i < 300 && Field(paramId) != value; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Field(paramId);
  }

  const emulator::EmulatedDspClient* dsp_ = nullptr;
  json topology_;
};

}  // namespace zq::test
