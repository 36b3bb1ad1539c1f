#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dspapi/audio_graph.h"
#include "fake_component.h"
#include "support/test_environment.h"

namespace zq::test {

// Parameter data as the host writes it: little-endian bytes of one value.
template <typename T>
std::vector<uint8_t> ValueBytes(T value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// A host-path graph (flags 0, host type 2) with a stereo buffer of the test's own.
class GraphFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    graph_ = InitializeGraph(0, "iSST", "", nullptr, nullptr, 2);
    ASSERT_NE(graph_, nullptr);
  }
  void TearDown() override { FreeGraph(graph_); }

  void Fill(int32_t frames, int32_t value) {
    left_.assign(frames, value);
    right_.assign(frames, value);
    channels_[0] = left_.data();
    channels_[1] = right_.data();
    input_.FrameCount = frames;
    output_.FrameCount = frames;
  }

  TestRegistry registry_;  // no overrides unless a test writes some
  FakeComponentType fakeType_;
  AudioGraph* graph_ = nullptr;
  std::vector<int32_t> left_, right_;
  int32_t* channels_[2] = {};
  BufferList buffers_{channels_};
  StreamFormat input_{2, 3, 0, 48000, {}, {}};
  StreamFormat output_{2, 3, 0, 48000, {}, {}};
};

}  // namespace zq::test
