// The figures docs/api.md gives a host, measured through the library's exports as a
// host measures them: steady 1 kHz tones at 48000 Hz through the First-sound settings,
// levels taken after half a second. A figure the library no longer meets fails here,
// and its line in the guide must change with it.
//
// The equaliser designs belong to the process: a test that changes them restores the
// built-in ones before it ends (on Windows all cases share one process).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/test_environment.h"
#include "zqdspapi.h"

namespace zq {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;
constexpr int kBlock = 480;
constexpr int kSecond = kRate;
constexpr int kSettled = kRate / 2;  // levels are taken from here on
constexpr int32_t kFullScaleWord = 0x7FFFFF00;
constexpr double kMinus6Dbfs = -6.0206;  // half of full scale, the First-sound tone

struct Settings {
  float inputGain = 0.5f;
  float outputGain = 1.0f;
  bool spatialGains = true;
  float limiter[3] = {-14.0f, 10.0f, 0.0f};  // the First-sound limiter
  bool graphEnabled = true;
};

// One graph with component 0 as docs/api.md's First sound sets it up.
class Host {
 public:
  explicit Host(const Settings& s = {}) {
    graph_ = ZQDSPAPI_Initialize(0, "iSST", "", nullptr, nullptr, ZQDSPAPI_HOST_STANDALONE);
    ZQDSPAPI_SetIOFormat(graph_, &format_, &format_);
    ZQDSPAPI_CreateComponent(graph_, ZQ_COMPONENT_IMMERSIVE, 0, kRate, kRate);
    const float gains[11] = {0.5f, 0.5f, 0.7f, 1, 1, 1, 0.8f, 0.6f, 0.8f, 1, 0.7f};
    if (s.spatialGains) {
      EXPECT_EQ(SetFloats(ZQ_IMMERSIVE_SPATIAL_GAINS, gains, 11), 44);
    }
    EXPECT_EQ(SetFloats(ZQ_IMMERSIVE_LIMITER, s.limiter, 3), 12);
    const uint8_t on = 1, enabled = s.graphEnabled ? 1 : 0;
    EXPECT_EQ(ZQDSPAPI_SetParameter(graph_, 0, ZQ_IMMERSIVE_ENABLE, 0, &on, 1), 1);
    EXPECT_EQ(ZQDSPAPI_SetParameter(graph_, 0, ZQ_PARAM_IS_ENABLED, 0, &enabled, 1), 1);
    EXPECT_EQ(SetFloats(ZQ_PARAM_OUTPUT_GAIN, &s.outputGain, 1), 4);
    ZQDSPAPI_SetInputGain(graph_, s.inputGain);
  }
  ~Host() {
    ZQDSPAPI_DisposeComponent(graph_, ZQ_COMPONENT_IMMERSIVE, 0);
    ZQDSPAPI_Free(graph_);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  void* graph() const { return graph_; }
  int32_t SetFloats(int32_t code, const float* values, int count) {
    std::vector<uint8_t> bytes(4 * static_cast<size_t>(count));
    std::memcpy(bytes.data(), values, bytes.size());
    return ZQDSPAPI_SetParameter(graph_, 0, code, 0, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  // The same signal on both front channels, in blocks of 480 frames; returns the left.
  std::vector<int32_t> Run(const std::vector<int32_t>& signal) {
    std::vector<int32_t> left = signal, right = signal;
    for (size_t start = 0; start < signal.size(); start += kBlock) {
      int32_t* channels[2] = {&left[start], &right[start]};
      ZQBufferList buffers{channels};
      ZQStreamFormat in = format_, out = format_;
      in.FrameCount = out.FrameCount = static_cast<int32_t>(std::min<size_t>(kBlock, signal.size() - start));
      ZQDSPAPI_Process(graph_, &buffers, &in, &out);
    }
    return left;
  }

 private:
  test::TestRegistry registry_;
  ZQStreamFormat format_{2, 0x3, kBlock, kRate, {}, {}};
  void* graph_ = nullptr;
};

std::vector<int32_t> Tone(double dbfs, double hz, int frames = kSecond) {
  std::vector<int32_t> samples(frames);
  const double amplitude = std::pow(10.0, dbfs / 20.0) * 8388607.0;
  for (int i = 0; i < frames; ++i) {
    samples[i] = static_cast<int32_t>(std::lround(amplitude * std::sin(2 * kPi * hz * i / kRate))) * 256;
  }
  return samples;
}

double PeakDbfs(const std::vector<int32_t>& s, int from, int to) {
  double peak = 0;
  for (int i = from; i < to; ++i) peak = std::max(peak, std::fabs(s[i] / 2147483648.0));
  return 20.0 * std::log10(peak);
}
double SettledPeakDbfs(const std::vector<int32_t>& s) { return PeakDbfs(s, kSettled, static_cast<int>(s.size())); }

// Full-scale white noise from a generator the standard defines exactly, so the samples
// are the same with every C++ library.
std::vector<int32_t> Noise(unsigned seed, int frames = kSecond) {
  std::minstd_rand generator(seed);
  std::vector<int32_t> samples(frames);
  for (int32_t& v : samples) v = (static_cast<int32_t>(generator() % 16777215u) - 8388607) * 256;
  return samples;
}

int Clipped(const std::vector<int32_t>& s) {
  return static_cast<int>(std::count_if(s.begin(), s.end(), [](int32_t v) { return v >= kFullScaleWord || v <= -kFullScaleWord; }));
}

// "Gain staging" and "Surprises": the output peak of a -6.02 dBFS tone.
TEST(ReferenceFigures, GainStagingLevels) {
  struct Case {
    const char* what;
    Settings settings;
    bool componentOn;
    double peak;
  };
  Settings halfOutput, inputGain1, noSpatialGains, disabled;
  halfOutput.outputGain = 0.5f;
  inputGain1.inputGain = 1.0f;
  noSpatialGains.spatialGains = false;
  disabled.graphEnabled = false;
  // The same with a limiter that never acts (threshold 0 dB, ratio 1).
  Settings inputGain1Unlimited = inputGain1, noSpatialGainsUnlimited = noSpatialGains;
  for (Settings* s : {&inputGain1Unlimited, &noSpatialGainsUnlimited}) {
    s->limiter[0] = 0.0f;
    s->limiter[1] = 1.0f;
  }
  const Case cases[] = {
      {"First sound", {}, true, -12.60},
      {"output gain 0.5", halfOutput, true, -18.62},
      {"input gain 1.0, held by the limiter", inputGain1, true, -10.57},
      {"input gain 1.0, unlimited", inputGain1Unlimited, true, -6.58},
      {"no spatial gains, held by the limiter", noSpatialGains, true, -10.07},
      {"no spatial gains, unlimited", noSpatialGainsUnlimited, true, -1.43},
      {"component off: input x output gain", {}, false, -12.04},
      {"graph disabled: the bulk cut", disabled, true, -10.82},
  };
  for (const Case& c : cases) {
    Host host(c.settings);
    if (!c.componentOn) {
      const uint8_t off = 0;
      ZQDSPAPI_SetParameter(host.graph(), 0, ZQ_IMMERSIVE_ENABLE, 0, &off, 1);
    }
    EXPECT_NEAR(SettledPeakDbfs(host.Run(Tone(kMinus6Dbfs, 1000))), c.peak, 0.01) << c.what;
  }
}

// "The limiter": the settled output peak of a steady 1 kHz tone, ratio 100, makeup 0,
// output gain 1, for thresholds and input levels; a clipped row says so.
TEST(ReferenceFigures, LimiterTable) {
  struct Column {
    double inputDbfs;
    float inputGain;
  };
  const Column columns[] = {{kMinus6Dbfs, 0.5f}, {0.0, 0.5f}, {0.0, 1.0f}, {0.0, 4.0f}};
  struct Row {
    float threshold;
    double peaks[4];
    bool clips[4];
  };
  // Threshold 0 with ratio 1 does not limit: the first row is the unlimited level.
  const Row rows[] = {
      {0.0f, {-12.60, -6.58, -0.56, 0.00}, {false, false, false, true}},
      {-24.0f, {-21.10, -20.87, -20.81, -18.45}, {}},
      {-20.0f, {-17.14, -16.91, -16.85, -14.49}, {}},
      {-16.0f, {-13.18, -12.95, -12.89, -10.53}, {}},
      {-14.0f, {-12.60, -10.97, -10.91, -8.55}, {}},
      {-12.0f, {-12.60, -8.99, -8.93, -6.57}, {}},
      {-8.0f, {-12.60, -6.58, -4.97, -2.61}, {}},
      {-4.0f, {-12.60, -6.58, -1.01, 0.00}, {false, false, false, true}},
  };
  for (const Row& row : rows) {
    for (int c = 0; c < 4; ++c) {
      Settings s;
      s.inputGain = columns[c].inputGain;
      s.limiter[0] = row.threshold;
      s.limiter[1] = row.threshold == 0.0f ? 1.0f : 100.0f;
      Host host(s);
      const std::vector<int32_t> out = host.Run(Tone(columns[c].inputDbfs, 1000));
      const std::vector<int32_t> settled(out.begin() + kSettled, out.end());
      const std::string where = "threshold " + std::to_string(row.threshold) + ", input " +
                                std::to_string(columns[c].inputDbfs) + " dBFS, input gain " +
                                std::to_string(columns[c].inputGain);
      EXPECT_NEAR(SettledPeakDbfs(out), row.peaks[c], 0.01) << where;
      EXPECT_EQ(Clipped(settled) > 0, row.clips[c]) << where;
    }
  }
}

// "Samples and buffers": with six output channels, channels 4 and 5 repeat the front
// pair before the output gain and the x4 stage (12.04 dB lower at output gain 1.0),
// channels 2 and 3 come out silent. "SetInputGain": the factor stops at gain 16.
TEST(ReferenceFigures, SurroundCopiesAndInputGainLimit) {
  {
    Host host;
    ZQStreamFormat format{6, 0x3F, kBlock, kRate, {}, {}};
    const std::vector<int32_t> tone = Tone(kMinus6Dbfs, 1000);
    std::vector<std::vector<int32_t>> channels(6, std::vector<int32_t>(tone.size(), 0));
    channels[0] = channels[1] = tone;
    for (size_t start = 0; start < tone.size(); start += kBlock) {
      int32_t* pointers[6];
      for (int c = 0; c < 6; ++c) pointers[c] = &channels[c][start];
      ZQBufferList buffers{pointers};
      ZQStreamFormat in = format, out = format;
      ZQDSPAPI_Process(host.graph(), &buffers, &in, &out);
    }
    for (int front = 0; front < 2; ++front) {
      EXPECT_NEAR(SettledPeakDbfs(channels[4 + front]), SettledPeakDbfs(channels[front]) - 12.04, 0.01) << front;
    }
    EXPECT_EQ(std::count(channels[2].begin(), channels[2].end(), 0), static_cast<std::ptrdiff_t>(tone.size()));
    EXPECT_EQ(std::count(channels[3].begin(), channels[3].end(), 0), static_cast<std::ptrdiff_t>(tone.size()));
  }
  Settings at8, at16, at64;
  at8.inputGain = 8.0f;
  at16.inputGain = 16.0f;
  at64.inputGain = 64.0f;
  for (Settings* s : {&at8, &at16, &at64}) {
    s->limiter[0] = 0.0f;
    s->limiter[1] = 1.0f;
  }
  Host host8(at8), host16(at16), host64(at64);
  const std::vector<int32_t> quiet = Tone(-40.0, 1000);
  const std::vector<int32_t> out16 = host16.Run(quiet);
  EXPECT_NE(host8.Run(quiet), out16);
  EXPECT_EQ(host64.Run(quiet), out16);
}

// "The limiter", across the band: the settled peak of full-scale tones at the default
// input gain, unlimited and with the First-sound limiter (-14 dB, ratio 10), and the
// peak of the first 10 ms, which the limiter's onset lets through.
TEST(ReferenceFigures, LimiterAcrossTheBand) {
  struct Case {
    double hz, unlimited, limited, onset;
  };
  const Case cases[] = {{100, -3.67, -8.24, -7.94},    {200, -2.81, -9.02, -6.09},  {500, -5.04, -10.16, -5.93},
                        {1000, -6.58, -10.57, -5.83},  {2000, -7.20, -10.77, -5.51}, {5000, 0.00, -10.04, -0.87},
                        {10000, -9.78, -11.11, -7.70}, {15000, -4.81, -10.71, -4.57}};
  for (const Case& c : cases) {
    Settings unlimited;
    unlimited.limiter[0] = 0.0f;
    unlimited.limiter[1] = 1.0f;
    Host open(unlimited), limited;
    const std::vector<int32_t> tone = Tone(0.0, c.hz);
    EXPECT_NEAR(SettledPeakDbfs(open.Run(tone)), c.unlimited, 0.01) << c.hz << " Hz";
    const std::vector<int32_t> out = limited.Run(tone);
    EXPECT_NEAR(SettledPeakDbfs(out), c.limited, 0.01) << c.hz << " Hz";
    EXPECT_NEAR(PeakDbfs(out, 0, kRate / 100), c.onset, 0.01) << c.hz << " Hz";
  }
}

// The makeup adds its dB after limiting, the output gain after the limiter.
TEST(ReferenceFigures, MakeupAndOutputGainMoveTheCeiling) {
  Settings makeup, halfOutput;
  makeup.limiter[0] = halfOutput.limiter[0] = -20.0f;
  makeup.limiter[1] = halfOutput.limiter[1] = 100.0f;
  makeup.limiter[2] = 6.0f;
  halfOutput.outputGain = 0.5f;
  Host withMakeup(makeup), withHalfOutput(halfOutput);
  EXPECT_NEAR(SettledPeakDbfs(withMakeup.Run(Tone(0.0, 1000))), -10.91, 0.01);
  EXPECT_NEAR(SettledPeakDbfs(withHalfOutput.Run(Tone(0.0, 1000))), -22.93, 0.01);
}

// The First-sound limiter keeps full-scale tones of every band and full-scale noise
// from clipping at the default input gain, from the first sample on.
TEST(ReferenceFigures, FirstSoundLimiterPreventsClipping) {
  for (double hz = 20.0; hz <= 20000.0; hz *= std::pow(2.0, 1.0 / 6.0)) {
    Host host;
    EXPECT_EQ(Clipped(host.Run(Tone(0.0, hz, kRate / 5))), 0) << hz << " Hz";
  }
  // Eight full-scale white noises: none clips, the loudest peaks 2.08 dB below full
  // scale; at -12 dB none clips either, with 0.45 dB to spare.
  Settings tighter;
  tighter.limiter[0] = -12.0f;
  double loudest = -100.0, loudestTighter = -100.0;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    Host host, tighterHost(tighter);
    const std::vector<int32_t> out = host.Run(Noise(seed)), outTighter = tighterHost.Run(Noise(seed));
    EXPECT_EQ(Clipped(out), 0) << "full-scale white noise, seed " << seed;
    EXPECT_EQ(Clipped(outTighter), 0) << "full-scale white noise at -12 dB, seed " << seed;
    loudest = std::max(loudest, PeakDbfs(out, 0, kSecond));
    loudestTighter = std::max(loudestTighter, PeakDbfs(outTighter, 0, kSecond));
  }
  EXPECT_NEAR(loudest, -2.08, 0.01);
  EXPECT_NEAR(loudestTighter, -0.45, 0.01);

  // Without a limiter setting that acts (-1 dB, the one the guide once gave), the same
  // tones clip: the test above proves the setting, not the chain. At -6 dB the tones
  // are held but full-scale noise clips.
  Settings weak, middle;
  weak.limiter[0] = -1.0f;
  middle.limiter[0] = -6.0f;
  Host weakHost(weak), middleHost(middle);
  EXPECT_GT(Clipped(weakHost.Run(Tone(0.0, 5000, kRate / 5))), 0);
  EXPECT_EQ(Clipped(middleHost.Run(Tone(0.0, 5000, kRate / 5))), 0);
  for (unsigned seed = 1; seed <= 8; ++seed) {
    Host noiseHost(middle);
    EXPECT_GT(Clipped(noiseHost.Run(Noise(seed))), 0) << "seed " << seed;
  }
}

// Above the default input gain the chain itself overflows before the limiter: at input
// gain 1.0 a full-scale 4.85 kHz tone clips whatever the threshold.
TEST(ReferenceFigures, ChainOverloadIsBeyondTheLimiter) {
  for (float threshold : {-6.0f, -24.0f}) {
    Settings s;
    s.inputGain = 1.0f;
    s.limiter[0] = threshold;
    Host host(s);
    EXPECT_GT(Clipped(host.Run(Tone(0.0, 4849, kRate / 5))), 1000) << threshold;
  }
}

// "Latency": an impulse comes out after ZQ_CHAIN_LATENCY_FRAMES frames (the direct
// path's delay), with the built-in designs and with a 1 kHz peaking equaliser.
TEST(ReferenceFigures, LatencyIsTheDirectPathDelay) {
  for (bool equaliser : {false, true}) {
    Host host;
    if (equaliser) {
      float designs[24] = ZQ_EQUALISER_BUILT_IN_DESIGNS;
      designs[0] = 1.0f;  // the front pair's design: peaking, 1 kHz, Q 1, +6 dB
      designs[3] = 6.0f;
      ASSERT_EQ(host.SetFloats(ZQ_IMMERSIVE_EQUALISER, designs, 24), 96);
    }
    std::vector<int32_t> impulse(4800, 0);
    impulse[0] = 0x40000000;
    const std::vector<int32_t> out = host.Run(impulse);
    const auto peak = std::max_element(out.begin(), out.end(), [](int32_t a, int32_t b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(peak - out.begin(), ZQ_CHAIN_LATENCY_FRAMES) << (equaliser ? "with" : "without") << " an equaliser";
    const float restore[24] = ZQ_EQUALISER_BUILT_IN_DESIGNS;
    ASSERT_EQ(host.SetFloats(ZQ_IMMERSIVE_EQUALISER, restore, 24), 96);
  }
}

// "Settling": the first 10 ms of the First-sound tone peak 1.3 dB above the steady
// level; from 30 ms the level is steady.
TEST(ReferenceFigures, SettlingOfTheFirstThirtyMilliseconds) {
  Host host;
  const std::vector<int32_t> out = host.Run(Tone(kMinus6Dbfs, 1000));
  const int tenMs = kRate / 100;
  const double expected[] = {-11.31, -12.42, -12.59, -12.60};
  for (int window = 0; window < 4; ++window) {
    EXPECT_NEAR(PeakDbfs(out, window * tenMs, (window + 1) * tenMs), expected[window], 0.01) << window * 10 << " ms";
  }
  EXPECT_NEAR(SettledPeakDbfs(out), -12.60, 0.01);
}

// "Equaliser designs": later components start from the last designs sent, also after
// the graph that sent them is freed; existing ones keep theirs; the built-in payload
// restores the library's starting designs bit for bit.
TEST(ReferenceFigures, EqualiserDesignsBelongToTheProcess) {
  const std::vector<int32_t> tone = Tone(kMinus6Dbfs, 1000);
  std::vector<int32_t> builtIn;
  Host bystander;  // exists before the change: keeps its designs
  {
    Host first;
    builtIn = first.Run(tone);
    float designs[24] = ZQ_EQUALISER_BUILT_IN_DESIGNS;
    designs[0] = 1.0f;  // peaking, +6 dB at 1 kHz on the front pair
    designs[3] = 6.0f;
    ASSERT_EQ(first.SetFloats(ZQ_IMMERSIVE_EQUALISER, designs, 24), 96);
  }
  EXPECT_EQ(bystander.Run(tone), builtIn) << "a component that existed keeps its designs";
  Host second;
  const std::vector<int32_t> inherited = second.Run(tone);
  EXPECT_GT(SettledPeakDbfs(inherited), SettledPeakDbfs(builtIn) + 1.0)
      << "a graph created after the first was freed has its designs";
  const float restore[24] = ZQ_EQUALISER_BUILT_IN_DESIGNS;
  ASSERT_EQ(second.SetFloats(ZQ_IMMERSIVE_EQUALISER, restore, 24), 96);
  Host third;
  EXPECT_EQ(third.Run(tone), builtIn) << "the built-in designs restore the starting output exactly";
}

// "Preset list": on a graph that captures nothing, 69 entries of ZQPresetEntry with
// empty names, their index and no values, whatever the host type and flags.
TEST(ReferenceFigures, PresetListOnGraphsThatCaptureNothing) {
  test::TestRegistry registry;
  for (int32_t hostType : {ZQDSPAPI_HOST_STANDALONE, ZQDSPAPI_HOST_APO, ZQDSPAPI_HOST_PRESET_CAPTURE}) {
    void* graph = ZQDSPAPI_Initialize(0, "iSST", "", nullptr, nullptr, hostType);
    ASSERT_NE(graph, nullptr);
    int32_t count = 0;
    ASSERT_EQ(ZQDSPAPI_ReadWriteData(graph, 0, ZQ_DATA_PRESET_LIST, nullptr, 0, reinterpret_cast<uint8_t*>(&count)), 4);
    ASSERT_EQ(count, 69);
    std::vector<ZQPresetEntry> entries(static_cast<size_t>(count));
    const int32_t asked = count;
    ASSERT_EQ(ZQDSPAPI_ReadWriteData(graph, 0, ZQ_DATA_PRESET_LIST, reinterpret_cast<const uint8_t*>(&asked), 4,
                                     reinterpret_cast<uint8_t*>(entries.data())),
              count * ZQ_PRESET_ENTRY_SIZE);
    for (int32_t i = 0; i < count; ++i) {
      ASSERT_NE(entries[i].Name, nullptr) << "host type " << hostType << ", entry " << i;
      EXPECT_STREQ(entries[i].Name, "") << "host type " << hostType << ", entry " << i;
      EXPECT_EQ(entries[i].Index, i);
      EXPECT_EQ(entries[i].ValueCount, 0);
    }
    const int32_t ask[2] = {5, 4};
    int32_t values[4] = {7, 7, 7, 7};
    EXPECT_EQ(ZQDSPAPI_ReadWriteData(graph, 0, ZQ_DATA_PRESET_VALUES, reinterpret_cast<const uint8_t*>(ask), 8,
                                     reinterpret_cast<uint8_t*>(values)),
              0);
    EXPECT_EQ(values[0], 7) << "no captured values: nothing written";
    ZQDSPAPI_Free(graph);
  }
}

}  // namespace
}  // namespace zq
