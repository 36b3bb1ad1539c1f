#include "module/module_image_sync.h"

#include <atomic>

namespace intel_adsp::qnaudio {
namespace {

std::atomic<uint32_t> g_activeWriters{0};
std::atomic<uint32_t> g_generations[kSyncedParamCount];

bool IsSynced(uint32_t paramId) { return paramId >= kFirstSyncedParam && paramId < zq::kParamCount; }

}  // namespace

// The image's words are stored with release and loaded with acquire, so a reader whose
// copy saw any word of this writer also sees the count raised here before it.
ImageWriteScope::ImageWriteScope() { g_activeWriters.fetch_add(1, std::memory_order_relaxed); }

ImageWriteScope::~ImageWriteScope() { g_activeWriters.fetch_sub(1, std::memory_order_release); }

void MarkParamWritten(uint32_t paramId) {
  if (IsSynced(paramId)) g_generations[paramId - kFirstSyncedParam].fetch_add(1, std::memory_order_release);
}

void MarkAllParamsWritten() {
  for (uint32_t id = kFirstSyncedParam; id < zq::kParamCount; ++id) MarkParamWritten(id);
}

void ForgetSeenRecords(ImageSyncState& sync) {
  // A generation that can never be current until a writer has raised it (one write
  // per 2^32 aside, after which the record is simply re-adopted once more).
  for (uint32_t i = 0; i < kSyncedParamCount; ++i) {
    sync.seen[i] = g_generations[i].load(std::memory_order_relaxed) - 1;
  }
}

bool AdoptImageRecords(ModuleImage& image, zq::ImmersiveState& working, ImageSyncState& sync) {
  uint32_t generations[kSyncedParamCount];
  bool fresh[kSyncedParamCount];
  bool any = false;
  for (uint32_t i = 0; i < kSyncedParamCount; ++i) {
    generations[i] = g_generations[i].load(std::memory_order_acquire);
    fresh[i] = generations[i] != sync.seen[i];
    any = any || fresh[i];
  }
  if (!any) return true;
  if (g_activeWriters.load(std::memory_order_acquire) != 0) return false;

  uint32_t used = 0;
  for (uint32_t i = 0; i < kSyncedParamCount; ++i) {
    if (!fresh[i]) continue;
    const ModuleField field = StateField(image.Immersive, kFirstSyncedParam + i);
    for (uint32_t w = 0; w < field.wordCount; ++w) sync.staging[used + w] = ImageLoad(field.words[w]);
    used += field.wordCount;
  }
  if (g_activeWriters.load(std::memory_order_acquire) != 0) return false;
  for (uint32_t i = 0; i < kSyncedParamCount; ++i) {
    if (fresh[i] && g_generations[i].load(std::memory_order_relaxed) != generations[i]) return false;
  }

  used = 0;
  for (uint32_t i = 0; i < kSyncedParamCount; ++i) {
    if (!fresh[i]) continue;
    const ModuleField field = StateField(working, kFirstSyncedParam + i);
    for (uint32_t w = 0; w < field.wordCount; ++w) field.words[w] = sync.staging[used + w];
    used += field.wordCount;
    sync.seen[i] = generations[i];
  }
  return true;
}

}  // namespace intel_adsp::qnaudio
