// The simulation path under load: the audio thread runs Process while the control
// thread sends parameters (the parameterization thread writes them into the module)
// and reads meters and counters back. Run under ThreadSanitizer, no access pair may be
// a data race; in any build the last values sent are the ones the module holds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "module/module_image.h"
#include "simulation_graph.h"

namespace zq::test {
namespace {

TEST(SimulationConcurrencyTest, ParametersAndReadsDuringProcessAreRaceFree) {
  SimulationEnvironment environment;
  HostGraph sim(ZQDSPAPI_FLAG_HARDWARE | ZQDSPAPI_FLAG_SIMULATION);
  ASSERT_NE(sim.graph->Board.transport, nullptr);
  EXPECT_EQ(sim.SetBool(ZQ_PARAM_IS_ENABLED, true), 1);
  EXPECT_EQ(sim.SetBool(ZQ_IMMERSIVE_ENABLE, true), 1);
  EXPECT_EQ(sim.Data(ZQ_DATA_CAPTURE_LEVEL_METERS, {1}, nullptr), 0);  // capture the meters

  std::atomic<bool> stop{false};
  std::atomic<int64_t> buffers{0};
  std::thread audio([&] {
    const std::vector<int32_t> in = ToneAndNoise(480, 0.5);
    while (!stop.load()) {
      sim.Run(in);
      buffers.fetch_add(1);
    }
  });

  float last = 0;
  for (int32_t round = 0; round < 60; ++round) {
    const float g = 0.3f + 0.01f * static_cast<float>(round % 50);
    last = g;
    sim.SetFloats(ZQ_IMMERSIVE_SPATIAL_GAINS, std::vector<float>(11, g));
    sim.SetFloats(ZQ_IMMERSIVE_LIMITER, {-3.0f - static_cast<float>(round % 6), 3.0f, 0.5f});
    sim.SetFloats(ZQ_IMMERSIVE_EQUALISER, {3,    1000.0f + 10.0f * static_cast<float>(round),
                                           1.0f, 2.0f,
                                           2,    100,
                                           0.7f, 0,
                                           99,   0,
                                           0,    0,
                                           99,   0,
                                           0,    0,
                                           99,   0,
                                           0,    0,
                                           99,   0,
                                           0,    0});
    sim.Data(ZQ_DATA_SOFT_MUTE, {static_cast<uint8_t>(round % 2)}, nullptr);  // mute and unmute, waits for the queue
    uint8_t meters[8];
    sim.Data(ZQ_DATA_INPUT_LEVEL_METERS, {}, meters);
    sim.ReadInt(-33);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  ASSERT_TRUE(sim.Drain());
  const int64_t before = buffers.load();
  while (buffers.load() < before + 2) std::this_thread::yield();  // the last records taken over
  stop.store(true);
  audio.join();

  EXPECT_GT(buffers.load(), 10);
  const int32_t expectedGain = static_cast<int32_t>(last * 0.25f * 2147483648.0f);
  const intel_adsp::qnaudio::ModuleImage& image = intel_adsp::qnaudio::TheModuleImage();
  for (int32_t gain : image.Immersive.SpatialGains) EXPECT_EQ(gain, expectedGain);
}

}  // namespace
}  // namespace zq::test
