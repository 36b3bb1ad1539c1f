#pragma once
// What the live engine emits for every 10 ms block: a fixed header, then the heard
// graph's stereo output as interleaved little-endian floats (full scale 1.0). A reader
// (the console, a test) gets the audio and the engine's timing in one stream.
#include <cstdint>

namespace zq::live {

constexpr int32_t kBlockFrames = 480;  // 10 ms at the effect's 48 kHz
constexpr int32_t kSampleRate = 48000;
constexpr int64_t kBlockNanos = 10'000'000;
constexpr uint32_t kBlockMagic = 0x31564c5a;  // "ZLV1" as the bytes arrive

struct BlockHeader {
  uint32_t magic = kBlockMagic;
  uint32_t heard = 0;  // 0: graph A, 1: graph B
  uint64_t index = 0;  // blocks processed before this one
  uint64_t scheduledNanos = 0;  // the clock's start of the block's slot, from the engine's start
  uint64_t startedNanos = 0;    // when its processing began (never before its slot)
  uint32_t cpuNanos = 0;        // the audio thread's CPU time for every graph's Process of the block
  uint32_t lateBlocks = 0;      // blocks so far whose output missed the end of their slot
  uint32_t lostBlocks = 0;      // blocks so far the reader was too slow to take
  uint32_t starvedBlocks = 0;   // blocks so far the input's reader had not supplied in time:
                                // the graphs heard silence for them (the file's read stalled)
};
static_assert(sizeof(BlockHeader) == 48);

struct LiveBlock {
  BlockHeader header;
  float samples[2 * kBlockFrames];
};
static_assert(sizeof(LiveBlock) == 48 + 8 * kBlockFrames);

}  // namespace zq::live
