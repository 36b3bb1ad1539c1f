#pragma once
// A module built in its storage as the simulation host builds it, with helpers that
// speak its configuration and process interfaces.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "module/qnaudio_module.h"
#include "transport/simulated_module.h"

namespace zq::test {

class ModuleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    storage_.Create();
    module_ = storage_.Module();
    ASSERT_NE(module_, nullptr);
  }

  intel_adsp::qnaudio::ModuleImage& Image() { return intel_adsp::qnaudio::TheModuleImage(); }

  // One single-fragment write, as the host sends every block.
  uint32_t Write(uint32_t configId, const std::vector<int32_t>& words) {
    return WriteBytes(configId, reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4);
  }
  uint32_t WriteBytes(uint32_t configId, const uint8_t* data, size_t size) {
    size_t responseSize = 0;
    return module_->SetConfiguration(configId, intel_adsp::FragmentPosition::Single, static_cast<uint32_t>(size), data,
                                     size, nullptr, responseSize);
  }
  int32_t Read(uint32_t paramId) {
    int32_t value = 0;
    uint32_t total = 4;
    size_t size = 4;
    module_->GetConfiguration(paramId, intel_adsp::FragmentPosition::Single, total,
                              reinterpret_cast<uint8_t*>(&value), size);
    return value;
  }
  // Interleaved stereo frames through process; returns the output.
  std::vector<int32_t> Process(const std::vector<int32_t>& frames) {
    std::vector<int32_t> out(frames.size(), 0);
    ProcessInto(frames, out);
    return out;
  }
  void ProcessInto(const std::vector<int32_t>& frames, std::vector<int32_t>& out, size_t outputBytes = SIZE_MAX) {
    const intel_adsp::InputStreamBuffer in{reinterpret_cast<const uint8_t*>(frames.data()), frames.size() * 4, false};
    intel_adsp::OutputStreamBuffer o{reinterpret_cast<uint8_t*>(out.data()),
                                     outputBytes == SIZE_MAX ? out.size() * 4 : outputBytes};
    EXPECT_EQ(module_->Process(&in, &o), 0u);
  }

  SimulatedModule storage_;
  intel_adsp::qnaudio::QNAudioModule* module_ = nullptr;
};

// A steady interleaved stereo signal: left and right ramps of different slopes.
std::vector<int32_t> StereoRamp(int32_t frames, int32_t step = 0x1000);

}  // namespace zq::test
