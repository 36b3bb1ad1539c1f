// Process allocates nothing, locks nothing, waits for nothing and writes nothing, on
// every path and with every kernel path the processor offers. Built without
// sanitizers, which intercept the same entry points.
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "audio_thread_hooks.h"
#include "diag/comm_logger.h"
#include "effect/effect_kernels.h"
#include "dspapi/components.h"
#include "dspapi/parameters.h"
#include "dspapi/process.h"
#include "effect/limiter.h"
#include "module/qnaudio_module.h"
#include "graph_fixture.h"
#include "swapping_transport.h"
#include "transport/transport_factory.h"

namespace zq {
namespace {

TEST(AudioThreadWatchTest, SeesTheCallsItLooksFor) {
  std::mutex lock;
  void* (*volatile allocate)(size_t) = std::malloc;  // not optimised away
  test::AudioThreadWatch watch;
  void* p = allocate(16);
  { std::lock_guard guard(lock); }
  const test::ForbiddenCalls calls = watch.Stop();
  std::free(p);
  EXPECT_GE(calls.allocations, 1);
  EXPECT_GE(calls.locks, 1);
}

class ProcessRealtimeTest : public test::GraphFixture {
 protected:
  void TearDown() override {
    UseKernelPath(chosen_);
    test::GraphFixture::TearDown();
  }
  // The kernel paths this processor offers, each made the active one in turn.
  std::vector<KernelPath> Paths() const {
    std::vector<KernelPath> paths;
    for (KernelPath path : kAllKernelPaths) {
      if (KernelPathAvailable(path)) paths.push_back(path);
    }
    return paths;
  }
  const KernelPath chosen_ = ActiveKernelPath();
  test::ForbiddenCalls Watch() {
    test::AudioThreadWatch watch;
    ProcessGraph(graph_, &buffers_, &input_, &output_);
    return watch.Stop();
  }
  test::SwappingTransport transport_;
};

TEST_F(ProcessRealtimeTest, EveryPathIsFreeOfForbiddenCalls) {
  CreateComponent(graph_, test::kFakeComponentType, 0, 48000, 48000);
  transport_.calls.reserve(64);
  struct Path {
    const char* name;
    void (*set)(AudioGraph*, IAudioDspCommEx*);
  };
  const Path paths[] = {
      {"enabled", [](AudioGraph*, IAudioDspCommEx*) {}},
      {"disabled", [](AudioGraph* g, IAudioDspCommEx*) { g->IsEnabled = 0; }},
      {"disabled without bulk cut", [](AudioGraph* g, IAudioDspCommEx*) { g->NoBulkCut = 1; }},
      {"bypass", [](AudioGraph* g, IAudioDspCommEx*) { g->BypassAll = 1; }},
      {"hardware", [](AudioGraph* g, IAudioDspCommEx*) { g->Hardware = 1; }},
      {"simulation",
       [](AudioGraph* g, IAudioDspCommEx* t) {
         g->Board.transport = t;
         g->Simulation = 1;
       }},
  };
  for (const Path& path : paths) {
    path.set(graph_, &transport_);
    for (KernelPath kernels : Paths()) {
      UseKernelPath(kernels);
      for (int32_t frames : {0, 480, 1300}) {
        Fill(frames, 0x01000000);
        EXPECT_EQ(Watch().Total(), 0) << path.name << ", " << frames << " frames, " << KernelPathName(kernels);
      }
    }
  }
  graph_->GraphChangePending.store(1);
  EXPECT_EQ(Watch().Total(), 0) << "pending change";
  graph_->GraphChangePending.store(0);
  graph_->Board.transport = nullptr;
  DisposeComponent(graph_, test::kFakeComponentType, 0);
}

// The immersive component (type 0) enabled, with settings arriving between blocks:
// taking a new set over is part of the audio path too.
TEST_F(ProcessRealtimeTest, TheImmersiveChainIsFreeOfForbiddenCalls) {
  CreateComponent(graph_, 0, 0, 48000, 48000);
  const uint8_t enable = 1;
  ASSERT_EQ(SetParameter(graph_, 0, ZQ_IMMERSIVE_ENABLE, 0, &enable, 1), 1);
  const float limiter[3] = {-6.0f, 4.0f, 0.0f};
  ASSERT_EQ(SetParameter(graph_, 0, ZQ_IMMERSIVE_LIMITER, 0, reinterpret_cast<const uint8_t*>(limiter), 12), 12);
  for (KernelPath path : Paths()) {
    UseKernelPath(path);
    for (int32_t frames : {0, 480, 1300}) {
      Fill(frames, 0x01000000);
      EXPECT_EQ(Watch().Total(), 0) << frames << " frames, " << KernelPathName(path);
    }
    float gains[11];
    std::fill(std::begin(gains), std::end(gains), 0.5f);
    ASSERT_EQ(SetParameter(graph_, 0, ZQ_IMMERSIVE_SPATIAL_GAINS, 0, reinterpret_cast<const uint8_t*>(gains), 44), 44);
    ClearComponents(graph_, 0);
    Fill(480, 0x01000000);
    EXPECT_EQ(Watch().Total(), 0) << "a new set and a clear request, " << KernelPathName(path);
    EXPECT_NE(left_[479], 0x01000000) << "the chain ran";
  }
  DisposeComponent(graph_, 0, 0);
}

// The simulation path through the real in-process module, with its whole chain, its
// meters and a running soft-mute ramp, and with fresh parameter records to take over.
TEST_F(ProcessRealtimeTest, SimulationThroughTheModuleIsFreeOfForbiddenCalls) {
  using namespace intel_adsp::qnaudio;
  std::unique_ptr<IAudioDspCommEx> transport = CreateIsstTransport(
      nullptr, true, platform::Guid{}, platform::Guid{}, 0, std::make_unique<AudioDspCommLogger>(nullptr, 3));
  LimiterParams limiter{};
  SetupLimiter(limiter, 0.0005, 0.001, -6.0f, 4.0f, 0.0f, 48000.0);
  std::vector<int32_t> block = {(4 << 16) | zq::kParamImmersiveLimiter, kLimiterBlockWords};
  block.insert(block.end(), limiter.Words, limiter.Words + kLimiterBlockWords);
  block.insert(block.end(), {(3 << 16) | zq::kParamImmersiveEnable, 1, 1, (2 << 16) | zq::kParamCaptureLevelMeters, 1, 1,
                             (1 << 16) | zq::kParamSoftMuteRamp, 1, 0x3ff000});
  ASSERT_EQ(transport->SetParameters(zq::kMultiParameterId, block.data(), uint32_t(block.size() * 4)), 0);
  const int32_t enable = 1;
  ASSERT_EQ(transport->SetParameters(zq::kParamIsEnabled, &enable, 4), 0);
  graph_->Board.transport = transport.get();
  graph_->Simulation = 1;
  for (KernelPath path : Paths()) {
    UseKernelPath(path);
    for (int32_t frames : {0, 480, 1300}) {
      Fill(frames, 0x01000000);
      EXPECT_EQ(Watch().Total(), 0) << frames << " frames, " << KernelPathName(path);
      const int32_t delay = frames;  // a record changed between buffers is taken over
      ASSERT_EQ(transport->SetParameters(zq::kParamItuDelay, &delay, 4), 0);
    }
  }
  EXPECT_NE(left_[0], 0x01000000);  // the module processed the audio
  graph_->Board.transport = nullptr;
}

}  // namespace
}  // namespace zq
