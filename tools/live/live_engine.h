#pragma once
// The live engine: one graph (or two, A and B, for an instant switch) run as a host
// runs it. The audio thread calls ZQDSPAPI_Process on 10 ms blocks paced by the
// monotonic clock and hands the heard graph's output to a reader through a ring; the
// control thread calls ZQDSPAPI_SetParameter when a change arrives. In the DSP modes
// a change travels through the parameterization thread and the transport to the DSP
// module, as on a laptop.
//
// The audio thread allocates, locks and waits for nothing but the clock: its buffers
// are made before it starts, the input comes from the loop reader's ring (a block the
// reader has not supplied is played as silence and counted as starved, never waited
// for), the output goes to a lock-free ring (a full ring loses the block and counts it)
// and the switch between A and B is one atomic word.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "block_ring.h"
#include "control_line.h"
#include "live_block.h"
#include "loop_reader.h"
#include "module_mode.h"
#include "zelkav_host.h"

namespace zq::live {

struct EngineOptions {
  render::RenderMode mode = render::RenderMode::Host;  // Host, Simulation or Offload
  render::Preset presets[2];
  bool twoGraphs = false;          // run B beside A
  std::string inputPath;           // a sound file, streamed round and round; when empty:
  std::vector<int32_t> loop;       // interleaved stereo words at 48 kHz, played round and round
  uint64_t blockLimit = 0;         // stop after this many blocks (0: until Stop)
};

// 64 blocks: 640 ms a reader may fall behind before blocks are lost.
using LiveRing = BlockRing<LiveBlock, 64>;

class LiveEngine {
 public:
  explicit LiveEngine(render::ZelkavHost& host) : host_(host) {}
  ~LiveEngine();
  LiveEngine(const LiveEngine&) = delete;
  LiveEngine& operator=(const LiveEngine&) = delete;

  // Creates the graphs, applies the presets (in a DSP mode, waits until the module has
  // them) and starts the audio thread. False with `error` when a graph cannot be made
  // or, in a DSP mode, the DSP did not get the preset.
  bool Start(EngineOptions options, std::string& error);
  // Start in two steps: Prepare, then the audio thread (engines started together, such
  // as A and B in two processes, begin their clocks within a line's travel).
  void StartAudioThread();
  // Ends the audio thread and frees the graphs.
  void Stop();
  bool finished() const { return finished_.load(std::memory_order_acquire); }

  // The control thread's side. Returns the index of the first block sure to be
  // processed with the change (every later block is too), or -1 with `error`.
  int64_t Apply(const ControlCommand& command, std::string& error);
  const render::Preset (&presets() const)[2] { return presets_; }

  LiveRing& ring() { return *ring_; }
  LoopReader& reader() { return reader_; }
  uint64_t blocksStarted() const { return blocksStarted_.load(std::memory_order_acquire); }

  // Runs the audio loop on the calling thread until Stop or the block limit (tests call it
  // on a thread they watch). Prepare then RunAudio do what Start does, without the thread.
  void RunAudio();
  bool Prepare(EngineOptions options, std::string& error);

 private:
  struct Graph {
    void* handle = nullptr;
    std::vector<int32_t> left, right;
  };
  void ProcessBlock(const InputBlock* input);

  render::ZelkavHost& host_;
  EngineOptions options_;
  render::Preset presets_[2];
  Graph graphs_[2];
  int32_t graphCount_ = 0;
  std::unique_ptr<LiveRing> ring_ = std::make_unique<LiveRing>();
  LoopReader reader_;
  std::thread audio_;
  std::atomic<bool> stop_{false}, finished_{false};
  std::atomic<uint32_t> heard_{0};
  std::atomic<uint64_t> blocksStarted_{0};
  uint32_t lateBlocks_ = 0, lostBlocks_ = 0, starvedBlocks_ = 0;
};

// Notices of the library's DSP link (failures, "no transport"), for the engine's report.
std::string LinkProblem(render::RenderMode mode);

}  // namespace zq::live
