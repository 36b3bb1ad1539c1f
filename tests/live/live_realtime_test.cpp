// The live engine's audio thread allocates, locks and waits for nothing but the clock
// while changes arrive: the C library's entry points are counted on it (the graph's
// real-time hooks), in host mode, through the simulated DSP module and through the
// emulated DSP behind the offload pin. The input is a 44.1 kHz file, so the reader
// thread reads and converts it beside the audio thread, which only takes its blocks.
#include <gtest/gtest.h>

#include "dspapi/audio_thread_hooks.h"
#include "live_run.h"
#include "sound_stream.h"
#include "support/test_environment.h"

namespace zq::live {
namespace {

TEST_F(LiveEngineTest, TheAudioThreadAllocatesLocksAndWaitsForNothingWhileChangesArrive) {
  // 0.3 s, so that the reader reopens the file and starts a new pass during the run.
  test::TempDir dir;
  const std::string input = dir.File("tone.wav");
  {
    std::vector<int32_t> words;
    for (int32_t f = 0; f < 13230; ++f) {
      const auto w = static_cast<int32_t>(std::lround(0.25 * std::sin(2 * M_PI * 1000.0 * f / 44100) * 8388607)) * 256;
      words.insert(words.end(), {w, w});
    }
    render::SoundWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(input, 2, 44100, "24", error) && writer.Write(words.data(), 13230, error) &&
                writer.Close(error))
        << error;
  }
  for (const render::RenderMode mode :
       {render::RenderMode::Host, render::RenderMode::Simulation, render::RenderMode::Offload}) {
    SCOPED_TRACE(static_cast<int>(mode));
    test::ScopedEnv intel("ZQ_CPU_VENDOR", "GenuineIntel");
    test::ScopedEnv topology("ZQ_AUDIO_TOPOLOGY", test::BinDir() + "/offload_topology.json");
    test::ForbiddenCalls calls;
    EngineOptions options = ToneOptions(mode, 50);
    options.inputPath = input;
    LiveRun run(host_, options, [&calls](LiveEngine& engine) {
      test::AudioThreadWatch watch;
      engine.RunAudio();
      calls = watch.Stop();
    });
    run.Take(5);
    std::string error;
    for (const char* line : {"eq5 = peaking 2000 2 -6", "output_gain_db = -6", "limiter = -10 4 0", "bypass = on",
                             "bypass = off", "spatial_gains = 0.5 0.5 0.7 1 1 1 0.8 0.6 0.8 1 0.5"}) {
      EXPECT_GE(run.engine().Apply(Line(run.engine(), line), error), 0) << error;
      run.Take(run.blocks().size() + 3);
    }
    run.Finish();
    EXPECT_EQ(run.blocks().size(), 50u);
    EXPECT_EQ(run.blocks().back().header.starvedBlocks, 0u);
    EXPECT_GE(run.engine().reader().passes(), 2u);
    EXPECT_EQ(calls.allocations, 0);
    EXPECT_EQ(calls.locks, 0);
    EXPECT_EQ(calls.waits, 0);
    EXPECT_EQ(calls.writes, 0);
  }
}

}  // namespace
}  // namespace zq::live
