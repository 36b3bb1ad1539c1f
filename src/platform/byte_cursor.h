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

// Writes little-endian, unaligned values to a host's output buffer.
class ByteWriter {
 public:
  explicit ByteWriter(uint8_t* out) : out_(out) {}
  void WriteBool(bool v) { WriteBytes(reinterpret_cast<const uint8_t*>(&kBoolBytes[v ? 1 : 0]), 1); }
  void WriteInt32(int32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(static_cast<uint32_t>(v) >> 24)};
    WriteBytes(b, 4);
  }
  void WriteFloat(float v) {
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    WriteInt32(bits);
  }
  void WriteDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(bits >> (8 * i));
    WriteBytes(b, 8);
  }
  void WriteBytes(const void* data, size_t size) {
    std::memcpy(out_ + written_, data, size);
    written_ += static_cast<int64_t>(size);
  }
  int64_t written() const { return written_; }

 private:
  static constexpr uint8_t kBoolBytes[2] = {0, 1};
  uint8_t* out_;
  int64_t written_ = 0;
};

}  // namespace zq
