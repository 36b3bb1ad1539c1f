#pragma once
// A KS control that records every property call (property bytes, the data as handed
// in, the data length) and answers with a result and, optionally, data it writes.
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/device_topology.h"

namespace zq::test {

class RecordingKsControl final : public platform::KsControl {
 public:
  struct Call {
    std::vector<uint8_t> property;
    std::vector<uint8_t> data;  // the data buffer as it arrived
    uint32_t dataLength;
  };

  uint32_t AddRef() override { return ++references; }
  uint32_t Release() override { return --references; }

  platform::HResult KsProperty(const void* property, uint32_t propertyLength, void* data, uint32_t dataLength,
                               uint32_t* bytesReturned) override {
    Call call{{}, {}, dataLength};
    call.property.assign(static_cast<const uint8_t*>(property), static_cast<const uint8_t*>(property) + propertyLength);
    if (data) call.data.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + dataLength);
    calls.push_back(std::move(call));
    if (answer && data) answer(static_cast<uint8_t*>(data), dataLength);
    if (bytesReturned) *bytesReturned = dataLength;
    return result;
  }

  uint32_t references = 1;  // the one a transport takes over
  platform::HResult result = 0;
  std::function<void(uint8_t* data, uint32_t length)> answer;
  std::vector<Call> calls;
};

// Little-endian bytes of a word, for hand-written expectations.
inline std::vector<uint8_t> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace zq::test
