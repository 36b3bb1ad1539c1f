// The live engine in process: blocks paced by the clock, a change heard from the block
// Apply names (host mode) or soon after (the DSP modes, through the parameterization
// thread), and A and B side by side.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "live_run.h"
#include "support/test_environment.h"

namespace zq::live {
namespace {

// The change to output_gain_db = -23 that block `first` names: the blocks from
// `steadyFrom` until it keep their level, and those from `heardFrom` on are 20 dB below.
void ExpectDropOf20Db(const std::vector<LiveBlock>& blocks, size_t steadyFrom, int64_t first, size_t heardFrom) {
  const double before = LevelDb(blocks[steadyFrom]);
  for (size_t i = steadyFrom; i + 1 < static_cast<size_t>(first); ++i) {
    EXPECT_NEAR(LevelDb(blocks[i]), before, 0.05) << i;
  }
  for (size_t i = heardFrom; i < blocks.size(); ++i) {
    EXPECT_NEAR(LevelDb(blocks[i]), before - 20, 0.1) << "block " << i << " of the change at " << first;
  }
}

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
  ExpectDropOf20Db(blocks, 2, first, static_cast<size_t>(first));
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
    EXPECT_GT(LevelDb(blocks[5]), -20.0);  // the tone came through the DSP
    ExpectDropOf20Db(blocks, 5, first, static_cast<size_t>(first) + 15);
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
