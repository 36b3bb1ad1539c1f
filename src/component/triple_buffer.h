#pragma once
// Hands whole records from one writer to one reader without a lock and without
// waiting on either side (a triple buffer).
//
// Three slots: the writer fills its back slot and swaps it with the middle one, marking
// the middle fresh; the reader, when the middle is fresh, swaps it with its front slot.
// Each slot belongs to exactly one side at any time, and the acquire/release exchanges
// order the slot's contents with its change of owner, so the reader never sees a
// half-written record and neither side ever retries or spins. A record published twice
// before the reader looks replaces the first; publish complete snapshots.
//
// Plain data, so that it can live in a zero-filled component record: call
// ResetTripleBuffer before first use.
#include <atomic>
#include <cstdint>

namespace zq {

template <typename T>
struct TripleBuffer {
  T Slots[3];
  uint8_t Middle;  // slot index | kFreshBit; the only word both sides touch
  uint8_t Back;    // writer's slot
  uint8_t Front;   // reader's slot
};

constexpr uint8_t kTripleBufferFresh = 0x4;
constexpr uint8_t kTripleBufferIndex = 0x3;

template <typename T>
void ResetTripleBuffer(TripleBuffer<T>& buffer) {
  buffer.Front = 0;
  buffer.Back = 2;
  std::atomic_ref<uint8_t>(buffer.Middle).store(1, std::memory_order_release);
}

// Writer side: the slot to fill before Publish.
template <typename T>
T& WriterSlot(TripleBuffer<T>& buffer) {
  return buffer.Slots[buffer.Back];
}

template <typename T>
void Publish(TripleBuffer<T>& buffer) {
  const uint8_t previous = std::atomic_ref<uint8_t>(buffer.Middle)
                               .exchange(static_cast<uint8_t>(buffer.Back | kTripleBufferFresh),
                                         std::memory_order_acq_rel);
  buffer.Back = previous & kTripleBufferIndex;
}

// Reader side: the latest published record, or null when nothing new arrived since
// the last call.
template <typename T>
const T* TakeFresh(TripleBuffer<T>& buffer) {
  std::atomic_ref<uint8_t> middle(buffer.Middle);
  if ((middle.load(std::memory_order_relaxed) & kTripleBufferFresh) == 0) return nullptr;
  buffer.Front = middle.exchange(buffer.Front, std::memory_order_acq_rel) & kTripleBufferIndex;
  return &buffer.Slots[buffer.Front];
}

}  // namespace zq
