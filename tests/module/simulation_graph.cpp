#include "simulation_graph.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "boardlink/board_runtime.h"
#include "boardlink/board_values.h"
#include "boardlink/hifi2_board.h"
#include "dspapi/components.h"
#include "dspapi/parameters.h"
#include "dspapi/process.h"
#include "dspapi/read_write_data.h"

namespace zq::test {

HostGraph::HostGraph(uint32_t flags) {
  graph = InitializeGraph(flags, "iSST", "", nullptr, nullptr, 3);
  if (!graph) return;
  StreamFormat format{2, 3, 480, 48000, {}, {}};
  SetIOFormat(graph, &format, &format);
  CreateComponent(graph, 0, 0, 48000, 48000);
}

HostGraph::~HostGraph() {
  if (!graph) return;
  DisposeComponent(graph, 0, 0);
  FreeGraph(graph);
}

int32_t HostGraph::SetFloats(int32_t code, const std::vector<float>& values, int32_t componentId) {
  return SetParameter(graph, componentId, code, 0, reinterpret_cast<const uint8_t*>(values.data()),
                      static_cast<int32_t>(values.size() * sizeof(float)));
}

int32_t HostGraph::SetBool(int32_t code, bool value, int32_t componentId) {
  const uint8_t byte = value ? 1 : 0;
  return SetParameter(graph, componentId, code, 0, &byte, 1);
}

int64_t HostGraph::Data(int32_t type, const std::vector<uint8_t>& input, uint8_t* output) {
  return ReadWriteData(graph, 0, type, input.empty() ? nullptr : input.data(), static_cast<int32_t>(input.size()),
                       output);
}

int32_t HostGraph::ReadInt(int32_t type) {
  int32_t value = 0;
  Data(type, {}, reinterpret_cast<uint8_t*>(&value));
  return value;
}

bool HostGraph::Drain() {
  if (!HiFi2_Board_WaitSent(&graph->Board, 10.0f)) return false;
  // The drained event means "nothing left to collect"; the last transfer may still run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (graph->Board.runtime->busy.load()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<int32_t> HostGraph::Run(const std::vector<int32_t>& frames, int32_t block) {
  const int32_t total = static_cast<int32_t>(frames.size() / 2);
  std::vector<int32_t> out(frames.size());
  std::vector<int32_t> left(block), right(block);
  for (int32_t first = 0; first < total; first += block) {
    const int32_t n = std::min(block, total - first);
    for (int32_t i = 0; i < n; ++i) {
      left[i] = frames[2 * (first + i)];
      right[i] = frames[2 * (first + i) + 1];
    }
    int32_t* channels[2] = {left.data(), right.data()};
    BufferList buffers{channels};
    StreamFormat format{2, 3, n, 48000, {}, {}};
    ProcessGraph(graph, &buffers, &format, &format);
    for (int32_t i = 0; i < n; ++i) {
      out[2 * (first + i)] = left[i];
      out[2 * (first + i) + 1] = right[i];
    }
  }
  return out;
}

std::vector<int32_t> ToneAndNoise(int32_t frames, double peak) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  const double tones[] = {55.0, 440.0, 1250.0, 7000.0};
  std::vector<int32_t> out(size_t(frames) * 2);
  for (int32_t i = 0; i < frames; ++i) {
    for (int32_t c = 0; c < 2; ++c) {
      double x = 0.15 * noise(random);
      for (double f : tones) x += 0.2 * std::sin(2 * M_PI * f * (c + 1) * i / 48000.0 + c);
      const double clamped = std::max(-1.0, std::min(1.0, x * peak));
      out[2 * size_t(i) + c] = static_cast<int32_t>(std::lround(clamped * 8388607.0)) * 256;
    }
  }
  return out;
}

}  // namespace zq::test
