#pragma once
// The header every component's state record begins with (the DSP's layout), and the
// descriptor a component type installs. The graph keeps the table of types.
#include <atomic>
#include <cstdint>

#include "chain/stream_records.h"

namespace zq {

struct HiFi2Board;
struct Component;

using ComponentSetParameterFn = int32_t (*)(Component*, int32_t paramId, int32_t channel, const uint8_t* data,
                                            int32_t dataSize, int32_t sampleRate);
using ComponentReadWriteDataFn = int64_t (*)(Component*, int32_t type, const uint8_t* data, int32_t dataSize,
                                             uint8_t* output);
using ComponentProcessFn = void (*)(Component*, BufferList*, StreamFormat* input, StreamFormat* output,
                                    int32_t bypass);
using ComponentIdleFn = void (*)(Component*);

struct Component {
  int32_t ComponentId;
  int32_t SampleRate;
  int32_t RecordSampleRate;
  HiFi2Board* Board;
  int32_t ClearRequest;  // shared with the audio thread: use the accessors below
  int32_t Enabled;       // shared with the audio thread: use the accessors below
  int32_t TypeOwn0;
  int32_t Simulation;
  int32_t PresetVersion;
  int32_t TypeOwn1;
  int32_t TypeOwn2;
  ComponentSetParameterFn ComponentSetParameter;
  ComponentReadWriteDataFn ComponentReadWriteData;
  ComponentProcessFn ComponentProcess;
  ComponentIdleFn ComponentIdle;
};

// Single 32-bit fields written on the control thread and read on the audio thread:
// each access is one atomic word, so the reader sees the old or the new value.
inline int32_t LoadShared(const int32_t& field) {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(field)).load(std::memory_order_relaxed);
}
inline void StoreShared(int32_t& field, int32_t value) {
  std::atomic_ref<int32_t>(field).store(value, std::memory_order_relaxed);
}
inline uint8_t LoadShared(const uint8_t& field) {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(field)).load(std::memory_order_relaxed);
}
inline void StoreShared(uint8_t& field, uint8_t value) {
  std::atomic_ref<uint8_t>(field).store(value, std::memory_order_relaxed);
}

struct ComponentDescriptor {
  int32_t StateSize;
  void (*ComponentInit)(Component*);
  void (*ComponentDispose)(Component*);
};

}  // namespace zq
