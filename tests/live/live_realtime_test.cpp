// The live engine's audio thread allocates, locks and waits for nothing but the clock
// while changes arrive: the C library's entry points are counted on it (the graph's
// real-time hooks), in host mode, through the simulated DSP module and through the
// emulated DSP behind the offload pin.
#include <gtest/gtest.h>

#include "dspapi/audio_thread_hooks.h"
#include "live_run.h"
#include "support/test_environment.h"

namespace zq::live {
namespace {

class LiveEngineTest : public ::testing::Test {
 protected:
  test::TestRegistry registry_;  // the library reads a registry of the test's own
  render::ZelkavHost host_;
};

TEST_F(LiveEngineTest, TheAudioThreadAllocatesLocksAndWaitsForNothingWhileChangesArrive) {
  for (const render::RenderMode mode :
       {render::RenderMode::Host, render::RenderMode::Simulation, render::RenderMode::Offload}) {
    SCOPED_TRACE(static_cast<int>(mode));
    test::ScopedEnv intel("ZQ_CPU_VENDOR", "GenuineIntel");
    test::ScopedEnv topology("ZQ_AUDIO_TOPOLOGY", test::BinDir() + "/offload_topology.json");
    test::ForbiddenCalls calls;
    LiveRun run(host_, ToneOptions(mode, 50), [&calls](LiveEngine& engine) {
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
    EXPECT_EQ(calls.allocations, 0);
    EXPECT_EQ(calls.locks, 0);
    EXPECT_EQ(calls.waits, 0);
    EXPECT_EQ(calls.writes, 0);
  }
}

}  // namespace
}  // namespace zq::live
