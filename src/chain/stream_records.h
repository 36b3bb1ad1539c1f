/* The two records the host hands to every processing call: the 32-byte stream format
   and the buffer descriptor. They are defined once, in the installed header; the
   library's code uses them under these names. */
#ifndef ZELKAV_STREAM_RECORDS_H
#define ZELKAV_STREAM_RECORDS_H

#include <zqdspapi.h>

#ifdef __cplusplus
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
