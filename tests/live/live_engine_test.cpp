// The live engine in process: blocks paced by the clock, a change heard from the block
// Apply names (host mode) or soon after (the DSP modes, through the parameterization
// thread), A and B side by side, and an audio thread that allocates, locks and waits
// for nothing but the clock while changes arrive.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "dspapi/audio_thread_hooks.h"
#include "live_engine.h"
#include "support/test_environment.h"

namespace zq::live {
namespace {

// A steady 1 kHz tone at -12 dBFS on both channels: 48 samples a period, so every
// block holds the same ten periods and its level says which gain it had.
std::vector<int32_t> Tone() {
  std::vector<int32_t> words;
  for (int32_t i = 0; i < 4 * kBlockFrames; ++i) {
    const double v = 0.25 * std::sin(2 * M_PI * i / 48.0);
    const auto w = static_cast<int32_t>(std::lround(v * 8388607.0)) * 256;
    words.insert(words.end(), {w, w});
  }
  return words;
}

double LevelDb(const LiveBlock& block) {
  double sum = 0;
  for (float s : block.samples) sum += static_cast<double>(s) * s;
  return 10 * std::log10(sum / (2 * kBlockFrames) + 1e-30);
}

render::Preset DefaultPreset() {
  render::Preset preset;
  std::string error;
  EXPECT_TRUE(render::ParsePreset(render::kDefaultPresetText, preset, error)) << error;
  return preset;
}

// Runs the engine's audio loop on a thread of the test's, draining the ring as a
// reader does; `during` runs on the test's thread once the first block arrived.
class LiveRun {
 public:
  LiveRun(render::ZelkavHost& host, EngineOptions options, bool watch = false) : engine_(host) {
    std::string error;
    prepared_ = engine_.Prepare(std::move(options), error);
    EXPECT_TRUE(prepared_) << error;
    if (!prepared_) return;
    audio_ = std::thread([this, watch] {
      std::optional<test::AudioThreadWatch> watching;
      if (watch) watching.emplace();
      engine_.RunAudio();
      if (watching) forbidden_ = watching->Stop();
    });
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
  test::ForbiddenCalls forbidden() const { return forbidden_; }

 private:
  LiveEngine engine_;
  bool prepared_ = false;
  std::thread audio_;
  std::vector<LiveBlock> blocks_;
  test::ForbiddenCalls forbidden_;
};

EngineOptions ToneOptions(render::RenderMode mode, uint64_t blocks) {
  EngineOptions options;
  options.mode = mode;
  options.presets[0] = options.presets[1] = DefaultPreset();
  options.loop = Tone();
  options.blockLimit = blocks;
  return options;
}

ControlCommand Line(LiveEngine& engine, const std::string& text) {
  ControlCommand command;
  std::string error;
  EXPECT_TRUE(ParseControlLine(text, engine.presets(), command, error)) << error;
  return command;
}

class LiveEngineTest : public ::testing::Test {
 protected:
  test::TestRegistry registry_;  // the library reads a registry of the test's own
  render::ZelkavHost host_;
};

TEST_F(LiveEngineTest, BlocksKeepToTheClockNeverEarlyAndAllAccountedFor) {
  ASSERT_EQ(host_.error(), "");
  const auto begin = std::chrono::steady_clock::now();
  LiveRun run(host_, ToneOptions(render::RenderMode::Host, 40));
  const std::vector<LiveBlock>& blocks = run.Finish();
  const double elapsedNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();

  ASSERT_EQ(blocks.size(), 40u);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const BlockHeader& h = blocks[i].header;
    EXPECT_EQ(h.magic, kBlockMagic);
    EXPECT_EQ(h.index, i);
    EXPECT_GE(h.startedNanos, h.scheduledNanos) << "block " << i << " ran ahead of the clock";
    EXPECT_GT(h.cpuNanos, 0u);
    if (i > 0) {
      EXPECT_GE(h.scheduledNanos - blocks[i - 1].header.scheduledNanos, uint64_t{kBlockNanos});
    }
    // Slots are on the 10 ms grid, however late a block ran.
    EXPECT_EQ(h.scheduledNanos % kBlockNanos, 0u);
  }
  // The reader kept up, so nothing was lost; 40 blocks of the clock cannot pass sooner.
  EXPECT_EQ(blocks.back().header.lostBlocks, 0u);
  EXPECT_GE(elapsedNs, 39.0 * kBlockNanos);
}

TEST_F(LiveEngineTest, ALineChangesTheOutputFromTheBlockApplyNames) {
  LiveRun run(host_, ToneOptions(render::RenderMode::Host, 60));
  run.Take(10);
  std::string error;
  const int64_t first = run.engine().Apply(Line(run.engine(), "output_gain_db = -23"), error);
  ASSERT_GE(first, 1) << error;
  const std::vector<LiveBlock>& blocks = run.Finish();
  ASSERT_EQ(blocks.size(), 60u);
  const double before = LevelDb(blocks[2]);
  for (size_t i = 2; i + 1 < static_cast<size_t>(first); ++i) EXPECT_NEAR(LevelDb(blocks[i]), before, 0.05) << i;
  for (size_t i = static_cast<size_t>(first); i < blocks.size(); ++i) {
    EXPECT_NEAR(LevelDb(blocks[i]), before - 20, 0.1) << "block " << i << " of the change at " << first;
  }
}

TEST_F(LiveEngineTest, TheAudioThreadAllocatesLocksAndWaitsForNothingWhileChangesArrive) {
  for (const render::RenderMode mode : {render::RenderMode::Host, render::RenderMode::Simulation}) {
    SCOPED_TRACE(mode == render::RenderMode::Host ? "host" : "sim");
    test::ScopedEnv intel("ZQ_CPU_VENDOR", "GenuineIntel");
    LiveRun run(host_, ToneOptions(mode, 50), /*watch=*/true);
    run.Take(5);
    std::string error;
    for (const char* line : {"eq5 = peaking 2000 2 -6", "output_gain_db = -6", "limiter = -10 4 0", "bypass = on",
                             "bypass = off", "spatial_gains = 0.5 0.5 0.7 1 1 1 0.8 0.6 0.8 1 0.5"}) {
      EXPECT_GE(run.engine().Apply(Line(run.engine(), line), error), 0) << error;
      run.Take(run.blocks().size() + 3);
    }
    run.Finish();
    EXPECT_EQ(run.blocks().size(), 50u);
    const test::ForbiddenCalls calls = run.forbidden();
    EXPECT_EQ(calls.allocations, 0);
    EXPECT_EQ(calls.locks, 0);
    EXPECT_EQ(calls.waits, 0);
    EXPECT_EQ(calls.writes, 0);
  }
}

// In a DSP mode the change reaches the module through the parameterization thread,
// which gathers calls for 20 ms before sending them: heard within 150 ms, and not before
// the line came.
TEST_F(LiveEngineTest, InTheDspModesAChangeIsHeardWithinFifteenBlocks) {
  struct Case {
    const char* name;
    render::RenderMode mode;
  };
  registry_.Write("");
  for (const Case& c : {Case{"sim", render::RenderMode::Simulation}, Case{"offload", render::RenderMode::Offload}}) {
    SCOPED_TRACE(c.name);
    test::ScopedEnv intel("ZQ_CPU_VENDOR", "GenuineIntel");
    test::ScopedEnv topology("ZQ_AUDIO_TOPOLOGY", test::BinDir() + "/offload_topology.json");
    LiveRun run(host_, ToneOptions(c.mode, 70));
    run.Take(20);
    std::string error;
    const int64_t first = run.engine().Apply(Line(run.engine(), "output_gain_db = -23"), error);
    ASSERT_GE(first, 1) << error;
    const std::vector<LiveBlock>& blocks = run.Finish();
    ASSERT_EQ(blocks.size(), 70u);
    const double before = LevelDb(blocks[5]);
    EXPECT_GT(before, -20.0);  // the tone came through the DSP
    for (size_t i = 5; i + 1 < static_cast<size_t>(first); ++i) EXPECT_NEAR(LevelDb(blocks[i]), before, 0.05) << i;
    for (size_t i = static_cast<size_t>(first) + 15; i < blocks.size(); ++i) {
      EXPECT_NEAR(LevelDb(blocks[i]), before - 20, 0.1) << "block " << i << " of the change at " << first;
    }
  }
}

TEST_F(LiveEngineTest, AAndBRunSideBySideAndTheSwitchIsHeardAtOnce) {
  EngineOptions options = ToneOptions(render::RenderMode::Host, 60);
  options.twoGraphs = true;
  options.presets[1].outputGainDb = -23;  // B 20 dB below A
  LiveRun run(host_, options);
  run.Take(10);
  std::string error;
  // A change to B is not heard while A plays; the switch is, from its block.
  ASSERT_GE(run.engine().Apply(Line(run.engine(), "b.eq6 = peaking 1000 1 -12"), error), 0) << error;
  run.Take(25);
  const int64_t toB = run.engine().Apply(Line(run.engine(), "listen = b"), error);
  ASSERT_GE(toB, 0) << error;
  const std::vector<LiveBlock>& blocks = run.Finish();
  ASSERT_EQ(blocks.size(), 60u);
  const double a = LevelDb(blocks[3]);
  for (size_t i = 3; i + 1 < static_cast<size_t>(toB); ++i) {
    EXPECT_EQ(blocks[i].header.heard, 0u);
    EXPECT_NEAR(LevelDb(blocks[i]), a, 0.05) << i;
  }
  for (size_t i = static_cast<size_t>(toB); i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].header.heard, 1u);
    // B's output gain and its cut at the tone's frequency, already settled when heard.
    EXPECT_NEAR(LevelDb(blocks[i]), a - 20 - 12, 1.0) << i;
  }
}

TEST_F(LiveEngineTest, RefusesWhatItCannotRun) {
  struct Case {
    const char* name;
    EngineOptions options;
    const char* error;
  };
  EngineOptions twoInSim = ToneOptions(render::RenderMode::Simulation, 1);
  twoInSim.twoGraphs = true;
  EngineOptions tiny = ToneOptions(render::RenderMode::Host, 1);
  tiny.loop.resize(100);
  for (Case& c : std::vector<Case>{{"B in a DSP mode", twoInSim, "one DSP module per process"},
                                   {"a loop shorter than a block", tiny, "less than one 10 ms block"}}) {
    LiveEngine engine(host_);
    std::string error;
    EXPECT_FALSE(engine.Prepare(std::move(c.options), error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
  LiveRun run(host_, ToneOptions(render::RenderMode::Host, 3));
  std::string error;
  EXPECT_EQ(run.engine().Apply(Line(run.engine(), "b.output_gain_db = -3"), error), -1);
  EXPECT_NE(error.find("no graph B"), std::string::npos) << error;
}

}  // namespace
}  // namespace zq::live
