#include "boardlink/param_queues.h"

#include <algorithm>

#include "module/dsp_params.h"

namespace zq {

void QueueModuleParam(ModuleParamQueue& queue, int32_t index, int32_t priority,
                      std::shared_ptr<const std::vector<int32_t>> values) {
  const int32_t count = static_cast<int32_t>(values->size());
  const ModuleParamKey key{0x7FFFFFFF - priority, count, index};
  // An older entry of the same parameter that the queue order puts after this one would
  // reach the DSP last and undo the newer value (unmute queued with priority 0, then
  // mute with 1000): it is dropped. One that goes first stays: the newer value follows
  // it and wins. The same key is replaced below.
  for (auto it = queue.upper_bound(key); it != queue.end();) {
    it = it->first.index == index ? queue.erase(it) : std::next(it);
  }
  queue[key] = std::move(values);
}

void QueueRegisterWrites(RegisterWriteQueue& queue, uint32_t address, const int32_t* values, int32_t count) {
  for (int32_t j = 0; j < count; ++j) {
    queue[address + 4u * static_cast<uint32_t>(j)] = values[j];
  }
}

int32_t CollectModuleBatch(ModuleParamQueue& queue, ModuleParamQueue& batch, int32_t maxWords, bool oneEntry) {
  int32_t used = 0;
  while (!queue.empty()) {
    const auto front = queue.begin();
    const int32_t need = front->first.count + kParamEntryHeaderWords;
    if (used + need > maxWords && used > 0) break;
    used += need;
    batch.insert(queue.extract(front));
    if (used > maxWords || oneEntry) break;
  }
  return used;
}

int32_t PackParameterBlock(const ModuleParamQueue& batch, int32_t* block) {
  int32_t used = 0;
  uint32_t remaining = static_cast<uint32_t>(batch.size());
  for (const auto& [key, values] : batch) {
    block[used++] = PackParamEntryHeader({key.index, static_cast<int32_t>(remaining)});
    block[used++] = key.count;
    std::copy(values->begin(), values->end(), block + used);
    used += key.count;
    --remaining;
  }
  return used;
}

RegisterRun CollectRegisterRun(RegisterWriteQueue& queue, RegisterShadow& shadow, int32_t* words, int32_t maxWords) {
  RegisterRun run;
  if (queue.empty()) return run;
  run.startAddress = queue.begin()->first;
  uint32_t expected = run.startAddress;
  while (!queue.empty() && run.words < maxWords) {
    const auto front = queue.begin();
    if (front->first != expected) break;
    const int32_t value = front->second;
    auto [slot, inserted] = shadow.try_emplace(front->first, 0);
    (void)inserted;
    if (slot->second != value) {
      slot->second = value;
      run.changed = true;
    }
    words[run.words++] = value;
    queue.erase(front);
    expected += 4;
  }
  return run;
}

}  // namespace zq
