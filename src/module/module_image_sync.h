#pragma once
// Hands the parameter records of the shared module image (kParamLockImmersive on: the
// embedded state's flags, gains, coefficient blocks, FIR taps, limiter block and
// delay) to each module's private copy that its audio thread runs, whole and without
// a lock.
//
// Writers (configuration writes, resets) run inside an ImageWriteScope and mark each
// ParamId they stored. Every mark raises the ParamId's generation. The audio thread,
// at the start of a buffer, copies the records whose generation moved into a staging
// area, then checks that no writer was active and no generation moved meanwhile; only
// then does it adopt the staged records. A torn copy is dropped and taken again at the
// next buffer, so the audio thread never waits and never runs a half-written record.
// Several modules may read; each keeps the generations it has seen.
#include <cstdint>

#include "chain/immersive_state.h"
#include "module/module_image.h"

namespace intel_adsp::qnaudio {

constexpr uint32_t kFirstSyncedParam = zq::kParamLockImmersive;
constexpr uint32_t kSyncedParamCount = zq::kParamCount - kFirstSyncedParam;
// 3 flags and levels, 17 x 8 coefficient words, 11 gains, 18 limiter words, 6 x 128 taps, 1 delay.
constexpr uint32_t kSyncedWordCount = 3 + 17 * 8 + 11 + 18 + 6 * 128 + 1;

class ImageWriteScope {
 public:
  ImageWriteScope();
  ~ImageWriteScope();
  ImageWriteScope(const ImageWriteScope&) = delete;
  ImageWriteScope& operator=(const ImageWriteScope&) = delete;
};

// Called inside an ImageWriteScope after the ParamId's words were stored.
void MarkParamWritten(uint32_t paramId);
void MarkAllParamsWritten();

// The audio side's bookkeeping, kept in the module.
struct ImageSyncState {
  uint32_t seen[kSyncedParamCount];
  int32_t staging[kSyncedWordCount];
};

// Marks every record as not yet seen, so the next adoption takes them all.
void ForgetSeenRecords(ImageSyncState& sync);

// Adopts fresh records from the image's state into `working`. Returns true when the
// copy was whole (or nothing was new), false when it was dropped for this buffer.
bool AdoptImageRecords(ModuleImage& image, zq::ImmersiveState& working, ImageSyncState& sync);

}  // namespace intel_adsp::qnaudio
