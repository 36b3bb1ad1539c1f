#pragma once
// The two queues between the writers and the parameterization thread, and the
// collection and packing steps the thread runs over them (pure, lock held by caller).
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace zq {

// Key order: inverted priority (0x7FFFFFFF - priority), value count, index, as signed
// integers ascending: highest priority first, then fewer values, then lower index.
struct ModuleParamKey {
  int32_t invertedPriority;
  int32_t count;
  int32_t index;
  friend auto operator<=>(const ModuleParamKey&, const ModuleParamKey&) = default;
};
using ModuleParamQueue = std::map<ModuleParamKey, std::shared_ptr<const std::vector<int32_t>>>;

// 32-bit register writes by DSP byte address; the board takes them in address order,
// so a send priority has no meaning here.
using RegisterWriteQueue = std::map<uint32_t, int32_t>;
using RegisterShadow = std::map<uint32_t, int32_t>;

// Queues `values` for `index`. An entry of the same key is replaced; one of the same
// index written with another priority stays a separate entry when it is sent before
// the new one, and is dropped when it would be sent after it, so that an older value
// is never the last to arrive.
void QueueModuleParam(ModuleParamQueue& queue, int32_t index, int32_t priority,
                      std::shared_ptr<const std::vector<int32_t>> values);
// Queues value j at address + 4 j, replacing queued writes to the same addresses.
void QueueRegisterWrites(RegisterWriteQueue& queue, uint32_t address, const int32_t* values, int32_t count);

// Moves entries from the queue's front into `batch` (empty on entry) and returns the
// words they take (value count + 2 each). An entry that would pass maxWords stays
// queued unless it is the first, which is always taken; `oneEntry` takes only one.
int32_t CollectModuleBatch(ModuleParamQueue& queue, ModuleParamQueue& batch, int32_t maxWords, bool oneEntry);

// Writes the batch as a multi-parameter block (module/dsp_params.h has the entry
// layout). Returns the words written.
int32_t PackParameterBlock(const ModuleParamQueue& batch, int32_t* block);

struct RegisterRun {
  uint32_t startAddress = 0;
  int32_t words = 0;
  bool changed = false;  // some value differs from the shadow
};
// Takes a run of consecutive addresses (4 apart) from the queue's front, at most
// maxWords, into `words`, and records the values in the shadow (a new address
// counts as holding 0).
RegisterRun CollectRegisterRun(RegisterWriteQueue& queue, RegisterShadow& shadow, int32_t* words, int32_t maxWords);

}  // namespace zq
