#include "live_engine.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>
#include <mutex>

#include "channel_layout.h"
#include "offload_mode.h"
#include "render_job.h"

namespace zq::live {
namespace {

// The library's notifications may come from its link's own thread at any time.
struct LinkNotices {
  std::mutex lock;
  std::string reports;
  bool noTransport = false;

  static LinkNotices& Instance() {
    static LinkNotices notices;
    return notices;
  }
  static void Receive(void* context, int32_t first, int32_t second, const char* text) {
    auto* self = static_cast<LinkNotices*>(context);
    const std::lock_guard<std::mutex> hold(self->lock);
    if (first == -1 && second == -1) {
      self->noTransport = true;
    } else if (text) {
      self->reports += (self->reports.empty() ? "" : "; ") + std::string(text);
    }
  }
};

int64_t Nanos(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

int64_t Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return Nanos(t);
}

// Sleeps until `nanos` of the monotonic clock: the one wait the audio thread makes.
void SleepUntil(int64_t nanos) {
  const timespec due{static_cast<time_t>(nanos / 1'000'000'000), static_cast<long>(nanos % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
  }
}

constexpr float kWordToFloat = 1.0f / 2147483648.0f;  // the sample word's full scale is 2^31

}  // namespace

std::string LinkProblem(render::RenderMode mode) {
  if (mode == render::RenderMode::Host) return "";
  LinkNotices& notices = LinkNotices::Instance();
  const std::lock_guard<std::mutex> hold(notices.lock);
  if (!notices.reports.empty()) return "the DSP link failed: " + notices.reports;
  if (notices.noTransport) return "the library found no DSP module to send the parameters to";
  return "";
}

LiveEngine::~LiveEngine() { Stop(); }

bool LiveEngine::Prepare(EngineOptions options, std::string& error) {
  options_ = std::move(options);
  if (!(options_.inputPath.empty() ? reader_.OpenWords(std::move(options_.loop), error)
                                   : reader_.OpenFile(options_.inputPath, error))) {
    return false;
  }
  if (options_.twoGraphs && options_.mode != render::RenderMode::Host) {
    // One process has one DSP module image (the simulation's and the emulated
    // driver's alike): two graphs there would share its parameters, so B would not be
    // B. A and B in a DSP mode are two engines.
    error = "A and B run as two engines in the DSP modes (one DSP module per process); run B in an engine of its own";
    return false;
  }
  graphCount_ = options_.twoGraphs ? 2 : 1;
  for (int32_t g = 0; g < graphCount_; ++g) {
    presets_[g] = options_.presets[g];
    Graph& graph = graphs_[g];
    graph.handle = host_.Initialize(render::GraphFlags(options_.mode), render::PlatformName(options_.mode), "",
                                    &LinkNotices::Receive, &LinkNotices::Instance(), render::HostType(options_.mode));
    if (!graph.handle) {
      error = "ZQDSPAPI_Initialize failed";
      return false;
    }
    ZQStreamFormat in{2, render::MaskOfCount(2), kBlockFrames, kSampleRate, {}, {}};
    ZQStreamFormat out = in;
    host_.IsInputFormatSupported(graph.handle, &in);
    host_.IsOutputFormatSupported(graph.handle, &out);
    host_.SetIOFormat(graph.handle, &in, &out);
    host_.CreateComponent(graph.handle, 0, 0, kSampleRate, kSampleRate);
    render::ApplyPreset(host_, graph.handle, presets_[g]);
    if (options_.mode != render::RenderMode::Host) {
      render::PrepareModule(host_, graph.handle);
      render::ModuleLinkTally tally;
      if (!render::WaitForModule(host_, graph.handle, tally, error)) return false;
      if (error = LinkProblem(options_.mode); !error.empty()) return false;
    }
    graph.left.assign(kBlockFrames, 0);
    graph.right.assign(kBlockFrames, 0);
  }
  if (options_.mode == render::RenderMode::Offload &&
      !render::PlayOnOffloadPin(graphs_[0].left.data(), graphs_[0].right.data(), kBlockFrames)) {
    // A silent block first: the pin's library is loaded and its staging made here,
    // not on the audio thread.
    error = "the emulated DSP library cannot be loaded";
    return false;
  }
  // Last, so that the read-ahead is full when the clock starts.
  return reader_.Start(error);
}

bool LiveEngine::Start(EngineOptions options, std::string& error) {
  if (!Prepare(std::move(options), error)) return false;
  StartAudioThread();
  return true;
}

void LiveEngine::StartAudioThread() {
  audio_ = std::thread([this] {
    // A real-time priority when the system grants it; the loop is the same without.
    sched_param priority{};
    priority.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    RunAudio();
  });
}

void LiveEngine::Stop() {
  stop_.store(true, std::memory_order_release);
  if (audio_.joinable()) audio_.join();
  reader_.Stop();
  for (int32_t g = 0; g < graphCount_; ++g) {
    if (!graphs_[g].handle) continue;
    host_.DisposeComponent(graphs_[g].handle, 0, 0);
    host_.Free(graphs_[g].handle);
    graphs_[g].handle = nullptr;
  }
  graphCount_ = 0;
}

// `input` null: the reader had no block ready, the graphs hear silence.
void LiveEngine::ProcessBlock(const InputBlock* input) {
  for (int32_t g = 0; g < graphCount_; ++g) {
    Graph& graph = graphs_[g];
    for (int32_t i = 0; i < kBlockFrames; ++i) {
      graph.left[i] = input ? input->words[2 * i] : 0;
      graph.right[i] = input ? input->words[2 * i + 1] : 0;
    }
    int32_t* channels[2] = {graph.left.data(), graph.right.data()};
    ZQBufferList buffers{channels};
    ZQStreamFormat in{2, render::MaskOfCount(2), kBlockFrames, kSampleRate, {}, {}};
    ZQStreamFormat out = in;
    host_.Process(graph.handle, &buffers, &in, &out);
    // With Hardware the graph leaves the samples to the DSP behind the offload pin.
    if (options_.mode == render::RenderMode::Offload) {
      render::PlayOnOffloadPin(graph.left.data(), graph.right.data(), kBlockFrames);
    }
  }
}

void LiveEngine::RunAudio() {
  const int64_t origin = Now(CLOCK_MONOTONIC);
  int64_t slot = 0;  // the current block's slot, from the origin
  InputRing& input = reader_.ring();
  for (uint64_t index = 0; !stop_.load(std::memory_order_acquire); ++index) {
    if (options_.blockLimit && index >= options_.blockLimit) break;
    SleepUntil(origin + slot);
    const int64_t started = Now(CLOCK_MONOTONIC) - origin;
    blocksStarted_.store(index + 1, std::memory_order_release);
    const uint32_t heard = graphCount_ > 1 ? heard_.load(std::memory_order_acquire) : 0;

    const int64_t cpuBefore = Now(CLOCK_THREAD_CPUTIME_ID);
    const InputBlock* in = input.Peek();
    if (!in) ++starvedBlocks_;
    ProcessBlock(in);
    if (in) input.Release();
    const int64_t cpu = Now(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;

    if (LiveBlock* block = ring_->Claim()) {
      block->header = BlockHeader{kBlockMagic,
                                  heard,
                                  index,
                                  static_cast<uint64_t>(slot),
                                  static_cast<uint64_t>(started),
                                  static_cast<uint32_t>(cpu),
                                  lateBlocks_,
                                  lostBlocks_,
                                  starvedBlocks_};
      const Graph& graph = graphs_[heard];
      for (int32_t i = 0; i < kBlockFrames; ++i) {
        block->samples[2 * i] = static_cast<float>(graph.left[i]) * kWordToFloat;
        block->samples[2 * i + 1] = static_cast<float>(graph.right[i]) * kWordToFloat;
      }
      ring_->Publish();
    } else {
      ++lostBlocks_;
    }
    // The block was due by the end of its slot. A loop more than a slot behind skips the
    // slots it missed (each a gap in the sound) and keeps to the clock from there.
    slot += kBlockNanos;
    const int64_t done = Now(CLOCK_MONOTONIC) - origin;
    if (done > slot) ++lateBlocks_;
    while (done > slot + kBlockNanos) {
      slot += kBlockNanos;
      ++lateBlocks_;
    }
  }
  finished_.store(true, std::memory_order_release);
}

int64_t LiveEngine::Apply(const ControlCommand& command, std::string& error) {
  if (command.graph >= graphCount_) {
    error = "there is no graph B: start the engine with a B preset";
    return -1;
  }
  void* graph = graphs_[command.graph].handle;
  switch (command.kind) {
    case ControlCommand::Kind::Calls:
      for (const auto& [code, data] : command.calls) {
        host_.SetParameter(graph, 0, code, 0, data.data(), static_cast<int32_t>(data.size()));
      }
      presets_[command.graph] = command.preset;
      break;
    case ControlCommand::Kind::LoadPreset:
      render::ApplyPreset(host_, graph, command.preset);
      presets_[command.graph] = command.preset;
      break;
    case ControlCommand::Kind::Listen:
      heard_.store(static_cast<uint32_t>(command.graph), std::memory_order_release);
      break;
    case ControlCommand::Kind::Nothing:
    case ControlCommand::Kind::Quit:
      break;
  }
  if (const std::string problem = LinkProblem(options_.mode); !problem.empty()) {
    error = problem;
    return -1;
  }
  return static_cast<int64_t>(blocksStarted());
}

}  // namespace zq::live
