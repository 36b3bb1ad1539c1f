/* The two records the host hands to every processing call: the 32-byte stream format
   and the buffer descriptor. C, since the host's interface header includes it. */
#ifndef ZELKAV_STREAM_RECORDS_H
#define ZELKAV_STREAM_RECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The 32-byte stream format record shared with the host. */
typedef struct ZQStreamFormat {
  int32_t ChannelCount;
  uint32_t ChannelMask;
  int32_t FrameCount;
  int32_t SampleRate;
  uint8_t ChannelSlots[8];
  uint8_t SlotSpeakers[8];
} ZQStreamFormat;

/* The host's buffer descriptor: its first field points at the channel pointers. */
typedef struct ZQBufferList {
  int32_t** Channels;
} ZQBufferList;

#ifdef __cplusplus
}

#include <cstddef>

namespace zq {

using StreamFormat = ::ZQStreamFormat;
using BufferList = ::ZQBufferList;

static_assert(sizeof(StreamFormat) == 32);
static_assert(offsetof(StreamFormat, ChannelMask) == 4);
static_assert(offsetof(StreamFormat, FrameCount) == 8);
static_assert(offsetof(StreamFormat, SampleRate) == 12);
static_assert(offsetof(StreamFormat, ChannelSlots) == 16);
static_assert(offsetof(StreamFormat, SlotSpeakers) == 24);

}  // namespace zq
#endif

#endif
