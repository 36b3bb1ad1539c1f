#pragma once
// The live engine's loop on a thread of the test's, its ring drained as a reader does,
// and the fixture, tone and level helpers the live tests share.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "live_engine.h"
#include "support/test_environment.h"

namespace zq::live {

class LiveEngineTest : public ::testing::Test {
 protected:
  test::TestRegistry registry_;  // the library reads a registry of the test's own
  render::ZelkavHost host_;
};

// A steady 1 kHz tone at -12 dBFS on both channels: 48 samples a period, so every
// block holds the same ten periods and its level says which gain it had.
inline std::vector<int32_t> Tone() {
  std::vector<int32_t> words;
  for (int32_t i = 0; i < 4 * kBlockFrames; ++i) {
    const double v = 0.25 * std::sin(2 * M_PI * i / 48.0);
    const auto w = static_cast<int32_t>(std::lround(v * 8388607.0)) * 256;
    words.insert(words.end(), {w, w});
  }
  return words;
}

inline double LevelDb(const LiveBlock& block) {
  double sum = 0;
  for (float s : block.samples) sum += static_cast<double>(s) * s;
  return 10 * std::log10(sum / (2 * kBlockFrames) + 1e-30);
}

inline render::Preset DefaultPreset() {
  render::Preset preset;
  std::string error;
  EXPECT_TRUE(render::ParsePreset(render::kDefaultPresetText, preset, error)) << error;
  return preset;
}

// Runs the engine's audio loop on a thread of the test's, draining the ring as a
// reader does; `during` runs on the test's thread once the first block arrived.
class LiveRun {
 public:
  // `runAudio` runs the loop on the engine's audio thread (a test may watch it there).
  LiveRun(render::ZelkavHost& host, EngineOptions options,
          std::function<void(LiveEngine&)> runAudio = [](LiveEngine& e) { e.RunAudio(); })
      : engine_(host) {
    std::string error;
    prepared_ = engine_.Prepare(std::move(options), error);
    EXPECT_TRUE(prepared_) << error;
    if (!prepared_) return;
    audio_ = std::thread([this, runAudio] { runAudio(engine_); });
  }
  ~LiveRun() { Finish(); }

  LiveEngine& engine() { return engine_; }

  // Takes blocks until the loop ends or `count` blocks were taken.
  void Take(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (prepared_ && blocks_.size() < count && std::chrono::steady_clock::now() < deadline) {
      if (const LiveBlock* block = engine_.ring().Peek()) {
        blocks_.push_back(*block);
        engine_.ring().Release();
      } else if (engine_.finished()) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  const std::vector<LiveBlock>& Finish() {
    if (audio_.joinable()) {
      Take(SIZE_MAX);
      audio_.join();
      Take(SIZE_MAX);
    }
    return blocks_;
  }
  const std::vector<LiveBlock>& blocks() const { return blocks_; }

 private:
  LiveEngine engine_;
  bool prepared_ = false;
  std::thread audio_;
  std::vector<LiveBlock> blocks_;
};

inline EngineOptions ToneOptions(render::RenderMode mode, uint64_t blocks) {
  EngineOptions options;
  options.mode = mode;
  options.presets[0] = options.presets[1] = DefaultPreset();
  options.loop = Tone();
  options.blockLimit = blocks;
  return options;
}

inline ControlCommand Line(LiveEngine& engine, const std::string& text) {
  ControlCommand command;
  std::string error;
  EXPECT_TRUE(ParseControlLine(text, engine.presets(), command, error)) << error;
  return command;
}

}  // namespace zq::live
