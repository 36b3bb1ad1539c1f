#pragma once
// Graphs as a host drives them through the exports' bodies: one running the effect in
// the host, one with Hardware and Simulation on "iSST" (host type 3), whose audio runs
// through the in-process module. The processor vendor is forced to Intel so that the
// board link picks the iSST module on these machines.
#include <cstdint>
#include <vector>

#include "dspapi/audio_graph.h"
#include "support/test_environment.h"

namespace zq::test {

struct HostGraph {
  explicit HostGraph(uint32_t flags);
  ~HostGraph();
  HostGraph(const HostGraph&) = delete;
  HostGraph& operator=(const HostGraph&) = delete;

  int32_t SetFloats(int32_t code, const std::vector<float>& values, int32_t componentId = 0);
  int32_t SetBool(int32_t code, bool value, int32_t componentId = 0);
  int64_t Data(int32_t type, const std::vector<uint8_t>& input, uint8_t* output);
  int32_t ReadInt(int32_t type);
  // Waits until the parameterization thread has handed everything queued to the module.
  bool Drain();
  // Runs interleaved stereo frames through Process in blocks of `block` frames.
  std::vector<int32_t> Run(const std::vector<int32_t>& frames, int32_t block = 480);

  AudioGraph* graph = nullptr;
};

// A graph-level environment: private registry, Intel processor.
struct SimulationEnvironment {
  TestRegistry registry;
  ScopedEnv vendor{"ZQ_CPU_VENDOR", "GenuineIntel"};
};

// Multi-tone plus noise, interleaved stereo, peaks near `peak` x full scale.
std::vector<int32_t> ToneAndNoise(int32_t frames, double peak);

}  // namespace zq::test
