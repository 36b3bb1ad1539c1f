#pragma once
// The fence between component creation/disposal (control thread) and Process (audio
// thread): two one-byte flags with sequentially consistent loads and stores.
#include "dspapi/audio_graph.h"

namespace zq {

// Control side: raises GraphChangePending and spins until Process is out.
class GraphChangeFence {
 public:
  explicit GraphChangeFence(AudioGraph& graph) : graph_(graph) {
    graph_.GraphChangePending.store(1);
    while (graph_.ProcessBusy.load() != 0) {
      // Busy-wait: Process never blocks, so this lasts at most one buffer.
    }
  }
  ~GraphChangeFence() { graph_.GraphChangePending.store(0); }
  GraphChangeFence(const GraphChangeFence&) = delete;
  GraphChangeFence& operator=(const GraphChangeFence&) = delete;

 private:
  AudioGraph& graph_;
};

// Audio side: Entered() is false when a change is pending; ProcessBusy is cleared on
// every way out.
class ProcessFence {
 public:
  explicit ProcessFence(AudioGraph& graph) : graph_(graph) {
    graph_.ProcessBusy.store(1);
    entered_ = graph_.GraphChangePending.load() == 0;
  }
  // Leaving needs release order only: the control side's load then sees every write of
  // this call. The store on entry stays sequentially consistent, as the store-then-load
  // handshake with GraphChangePending needs; a locked store here would cost every call.
  ~ProcessFence() { graph_.ProcessBusy.store(0, std::memory_order_release); }
  bool Entered() const { return entered_; }
  ProcessFence(const ProcessFence&) = delete;
  ProcessFence& operator=(const ProcessFence&) = delete;

 private:
  AudioGraph& graph_;
  bool entered_;
};

}  // namespace zq
