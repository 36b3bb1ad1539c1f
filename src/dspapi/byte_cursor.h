#pragma once
// Reads little-endian, unaligned values from a parameter or data payload and never
// past its end: each read reports whether the bytes were there.
#include <cstdint>
#include <cstring>

namespace zq {

class ByteCursor {
 public:
  ByteCursor(const uint8_t* data, int32_t size) : data_(data), size_(data && size > 0 ? size : 0) {}

  bool ReadBool(bool* value) {
    uint8_t byte;
    if (!ReadBytes(&byte, 1)) return false;
    *value = byte != 0;
    return true;
  }
  bool ReadInt32(int32_t* value) {
    uint8_t b[4];
    if (!ReadBytes(b, 4)) return false;
    *value = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
  }
  bool ReadFloat(float* value) {
    int32_t bits;
    if (!ReadInt32(&bits)) return false;
    std::memcpy(value, &bits, 4);
    return true;
  }
  bool ReadDouble(double* value) {
    uint8_t b[8];
    if (!ReadBytes(b, 8)) return false;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    std::memcpy(value, &bits, 8);
    return true;
  }
  int32_t consumed() const { return position_; }
  int32_t remaining() const { return size_ - position_; }

 private:
  bool ReadBytes(uint8_t* out, int32_t count) {
    if (remaining() < count) return false;
    std::memcpy(out, data_ + position_, static_cast<size_t>(count));
    position_ += count;
    return true;
  }

  const uint8_t* data_;
  int32_t size_;
  int32_t position_ = 0;
};

}  // namespace zq
