#pragma once
// A single-producer, single-consumer ring of blocks: the producer publishes without
// waiting (a full ring refuses the block), the consumer takes what is there. The audio
// thread is the producer of the output ring and the consumer of the input ring.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zq::live {

template <typename T, size_t N>
class BlockRing {
  static_assert((N & (N - 1)) == 0, "a power of two, so the indexes may wrap");

 public:
  // The producer's slot to fill, or null when the reader has not freed one.
  T* Claim() {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= N) return nullptr;
    return &slots_[head % N];
  }
  void Publish() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  // The consumer's oldest published block, or null.
  const T* Peek() const {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[tail % N];
  }
  void Release() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  // Blocks published and not yet released, as either side sees them.
  size_t size() const {
    // The tail first: the head it is compared with can only be as far or further.
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    return static_cast<size_t>(head_.load(std::memory_order_acquire) - tail);
  }
  static constexpr size_t capacity() { return N; }

 private:
  std::array<T, N> slots_{};
  alignas(64) std::atomic<uint64_t> head_{0};
  alignas(64) std::atomic<uint64_t> tail_{0};
};

}  // namespace zq::live
