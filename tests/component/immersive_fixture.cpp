/*
 * Builds a graph holding one component in slot 0 and drives it in two ways: settings go through
 * the graph's SetParameter, while audio goes straight to the component's ComponentProcess. SetUp
 * must reset the process-wide tables before it creates the component. Prepare sizes the channel
 * buffers, a test fills them, and Process overwrites them in place.
 */
#include "immersive_fixture.h"

#include "dspapi/components.h"
#include "dspapi/parameters.h"
#include "component/immersive_tables.h"

namespace zq::test {

std::vector<uint8_t> FloatBytes(std::initializer_list<float> values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  size_t at = 0;
  for (float v : values) {
    std::memcpy(bytes.data() + at, &v, 4);
    at += 4;
  }
  return bytes;
}

std::vector<float> Gains(float value) { return std::vector<float>(11, value); }

void ImmersiveFixture::SetUp() {
  ResetImmersiveTablesForTest();  // every test starts from the designs at load
  graph_ = InitializeGraph(0, "iSST", "", nullptr, nullptr, ZQDSPAPI_HOST_STANDALONE);
  ASSERT_NE(graph_, nullptr);
  CreateComponent(graph_, 0, 0, 48000, 48000);
  ASSERT_NE(component(), nullptr);
}

void ImmersiveFixture::TearDown() {
  if (graph_ && component()) DisposeComponent(graph_, 0, 0);
  FreeGraph(graph_);
}

int32_t ImmersiveFixture::Set(int32_t code, const std::vector<uint8_t>& data) {
  // An exact-size copy, so that a read beyond the size given is caught by the sanitizers.
  std::vector<uint8_t> exact(data);
  return SetParameter(graph_, 0, code, 0, exact.empty() ? nullptr : exact.data(), static_cast<int32_t>(exact.size()));
}

void ImmersiveFixture::SetGains(const std::vector<float>& gains) {
  std::vector<uint8_t> bytes(gains.size() * 4);
  std::memcpy(bytes.data(), gains.data(), bytes.size());
  // Eleven floats of four bytes make 44. A failed ASSERT leaves only this helper, so the calling
  // test still runs on.
  ASSERT_EQ(Set(ZQ_IMMERSIVE_SPATIAL_GAINS, bytes), 44);
}

void ImmersiveFixture::EnableWithNeutralLimiter() {
  ASSERT_EQ(Set(ZQ_IMMERSIVE_ENABLE, {1}), 1);
  ASSERT_EQ(Set(ZQ_IMMERSIVE_LIMITER, FloatBytes({0.0f, 1.0f, 0.0f})), 12);
}

void ImmersiveFixture::Prepare(int32_t channels, int32_t frames) {
  channels_.assign(channels, std::vector<int32_t>(frames, 0));
  pointers_.clear();
  for (auto& c : channels_) pointers_.push_back(c.data());
  buffers_.Channels = pointers_.data();
}

void ImmersiveFixture::Process(int32_t inputRate, int32_t outputRate, int32_t inputChannels) {
  const int32_t channels = static_cast<int32_t>(channels_.size());
  const int32_t frames = channels_.empty() ? 0 : static_cast<int32_t>(channels_[0].size());
  pointers_.clear();  // the test may have replaced the vectors
  for (auto& c : channels_) pointers_.push_back(c.data());
  buffers_.Channels = pointers_.data();
  // A negative inputChannels means as many inputs as prepared channels; another value changes the
  // format only, not the number of buffers.
  StreamFormat input{inputChannels < 0 ? channels : inputChannels, 0, frames, inputRate, {}, {}};
  StreamFormat output{channels, 0, frames, outputRate, {}, {}};
  component()->ComponentProcess(component(), &buffers_, &input, &output, 0);
}

std::vector<int32_t> TestSignal(int32_t frames, uint32_t seed) {
  std::vector<int32_t> samples(frames);
  // Unsigned arithmetic wraps, so a seed gives the same samples on each run.
  uint32_t x = seed * 2654435761u + 1;
  for (int32_t i = 0; i < frames; ++i) {
    x = x * 1664525u + 1013904223u;
    // The shift maps the 32-bit range onto -2^27 up to just below 2^27, and the mask clears the
    // low eight bits: 0x7fffffff becomes 0x07ffff00.
    samples[i] = (static_cast<int32_t>(x) >> 4) & ~0xff;  // within +-2^27: -12 dB of 2^29
  }
  return samples;
}

}  // namespace zq::test
