#include "board_dsp.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "board_memory.h"
#include "board_software.h"
#include "module/module_image.h"
#include "module/module_image_sync.h"
#include "transport/simulated_module.h"

namespace zq::rtkusb {
namespace {

namespace qn = intel_adsp::qnaudio;

std::mutex g_startLock;
// Built once and kept for the process: the audio path may still hold it.
std::atomic<qn::QNAudioModule*> g_module{nullptr};
std::atomic<bool> g_running{false};
// Per ParamId, the writes whose store into the live module has finished.
std::atomic<uint32_t> g_fieldWrites[zq::kParamCount];

qn::QNAudioModule* BuildModule() {
  if (qn::QNAudioModule* module = g_module.load()) return module;
  static SimulatedModule storage;
  storage.Create();
  g_module.store(storage.Module());
  return storage.Module();
}

// Every field's words from the board memory into the live image.
bool LoadFields() {
  return WithBoard(false, [](BoardAccess& board) {
    qn::ImageWriteScope scope;
    qn::ModuleImage& image = qn::TheModuleImage();
    for (uint32_t id = 0; id < static_cast<uint32_t>(zq::kParamCount); ++id) {
      const qn::ModuleField field = qn::ResolveParam(image, id);
      if (!field.words) continue;
      std::vector<int32_t> words(field.wordCount);
      if (!board.Read(FieldAddress(id), words.data(), words.size() * sizeof(int32_t))) return false;
      for (uint32_t i = 0; i < field.wordCount; ++i) qn::ImageStore(field.words[i], words[i]);
      qn::MarkParamWritten(id);
    }
    return true;
  });
}

bool SoftwareInstalled() {
  return WithBoard(false, [](BoardAccess& board) { return board.Header().installedVersion != 0; });
}

}  // namespace

bool StartBoardDsp() {
  std::lock_guard guard(g_startLock);
  if (!SoftwareInstalled() || !BuildModule()) {
    g_running.store(false);
    return false;
  }
  const bool loaded = LoadFields();
  g_running.store(loaded);
  return loaded;
}

bool BoardDspRunning() { return g_running.load(); }

bool WriteLiveField(uint32_t address, uint32_t value) {
  if (!g_running.load()) return false;
  const std::optional<FieldWord> at = FieldAt(address);
  if (!at) return false;
  {
    qn::ImageWriteScope scope;
    const qn::ModuleField field = qn::ResolveParam(qn::TheModuleImage(), at->paramId);
    if (!field.words || at->word >= field.wordCount) return false;
    qn::ImageStore(field.words[at->word], static_cast<int32_t>(value));
    qn::MarkParamWritten(at->paramId);
  }
  // Counted once the write scope has closed: a buffer run after the count is seen can
  // adopt every record written before it.
  if (at->paramId < zq::kParamCount) g_fieldWrites[at->paramId].fetch_add(1, std::memory_order_release);
  return true;
}

uint32_t FieldWrites(uint32_t paramId) {
  return paramId < zq::kParamCount ? g_fieldWrites[paramId].load(std::memory_order_acquire) : 0;
}

bool ReadLiveField(uint32_t address, uint32_t* value) {
  if (!g_running.load()) return false;
  const std::optional<FieldWord> at = FieldAt(address);
  if (!at) return false;
  int32_t word = 0;
  if (!ReadModuleFieldWord(at->paramId, at->word, &word)) return false;
  *value = static_cast<uint32_t>(word);
  return true;
}

bool ProcessBoardAudio(const int32_t* input, int32_t* output, uint32_t frames) {
  qn::QNAudioModule* module = g_module.load();
  if (!g_running.load() || !module || !input || !output) return false;
  const size_t bytes = size_t{frames} * 2 * sizeof(int32_t);
  const intel_adsp::InputStreamBuffer in{reinterpret_cast<const uint8_t*>(input), bytes, false};
  intel_adsp::OutputStreamBuffer out{reinterpret_cast<uint8_t*>(output), bytes};
  module->Process(&in, &out);
  return true;
}

bool ReadModuleFieldWord(uint32_t paramId, uint32_t word, int32_t* value) {
  if (!g_module.load()) return false;
  const qn::ModuleField field = qn::ResolveParam(qn::TheModuleImage(), paramId);
  if (!field.words || word >= field.wordCount) return false;
  *value = qn::ImageLoad(field.words[word]);
  return true;
}

}  // namespace zq::rtkusb
