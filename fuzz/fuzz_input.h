#pragma once
// Reads the fuzzer's bytes as a stream of small decisions and words. Past the end
// every read gives 0, so a target never needs to check the length itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zq::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return pos_ >= size_; }
  size_t Left() const { return size_ - pos_; }

  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool Flag() { return (Byte() & 1) != 0; }
  int32_t Word() {
    uint32_t w = 0;
    for (int b = 0; b < 4; ++b) w |= static_cast<uint32_t>(Byte()) << (8 * b);
    return static_cast<int32_t>(w);
  }
  float Float() {
    const int32_t w = Word();
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
  }
  // A word that is often one of the edges a parser must survive.
  int32_t EdgyWord() {
    static constexpr int32_t kEdges[] = {0, 1, -1, 2, 4, 0x7fffffff, static_cast<int32_t>(0x80000000), 0x3fffff,
                                         0x40000000, 0x7fffff00, 512, 513, 4096, 0x10000};
    const uint8_t pick = Byte();
    if (pick < 128) return Word();
    return kEdges[pick % (sizeof kEdges / sizeof kEdges[0])];
  }
  // Up to `max` bytes taken from the input as they stand.
  std::span<const uint8_t> Bytes(size_t max) {
    const size_t n = max < Left() ? max : Left();
    std::span<const uint8_t> out(data_ + pos_, n);
    pos_ += n;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace zq::fuzz
