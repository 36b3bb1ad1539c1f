#pragma once
// A host-path graph with the immersive component under id 0, and blocks of up to eight
// channels run through the component's process routine (without the graph's gains).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dspapi/audio_graph.h"
#include "component/immersive_component.h"
#include "support/test_environment.h"

namespace zq::test {

std::vector<uint8_t> FloatBytes(std::initializer_list<float> values);

// The eleven spatial gains as floats, all `value` unless overridden.
std::vector<float> Gains(float value = 1.0f);

class ImmersiveFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Component* component() { return graph_->ComponentSlots[0]; }
  ImmersiveComponent& immersive() { return *AsImmersiveComponent(component()); }
  ImmersiveState& state() { return immersive().State; }

  int32_t Set(int32_t code, const std::vector<uint8_t>& data);
  void SetGains(const std::vector<float>& gains);
  // Enables the chain with limiter settings that leave steady levels below the
  // threshold untouched (threshold 0 dB, ratio 1, makeup 0 dB).
  void EnableWithNeutralLimiter();

  // Channel buffers of `channels` x `frames`, all zero.
  void Prepare(int32_t channels, int32_t frames);
  // Runs the component once over the prepared buffers.
  void Process(int32_t inputRate = 48000, int32_t outputRate = 48000, int32_t inputChannels = -1);

  TestRegistry registry_;
  AudioGraph* graph_ = nullptr;
  std::vector<std::vector<int32_t>> channels_;
  std::vector<int32_t*> pointers_;
  BufferList buffers_{};
};

// A burst of noise-like samples (deterministic), at about -12 dBFS of the chain's
// 2^29 full scale.
std::vector<int32_t> TestSignal(int32_t frames, uint32_t seed = 1);

}  // namespace zq::test
