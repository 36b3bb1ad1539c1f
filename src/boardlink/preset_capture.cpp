#include "boardlink/preset_capture.h"

#include <algorithm>
#include <cstring>

namespace zq {
namespace {

// The preset addresses of neighbouring parameters are 0x10000 apart, so this many
// elements is all one parameter's range can hold.
constexpr uint64_t kElementsPerParameter = 0x10000;

}  // namespace

bool CaptureValues(PresetCapture& capture, int32_t index, uint32_t address, const char* name, const int32_t* values,
                   int32_t count) {
  if (!IsCatalogueIndex(index) || count < 0 || (count > 0 && !values)) return false;
  const uint32_t element = address - 0x10000u * static_cast<uint32_t>(index + 1);
  const uint64_t end = static_cast<uint64_t>(element) + static_cast<uint64_t>(count);
  if (end > kElementsPerParameter) return false;

  std::vector<int32_t>& stored = capture.values[index];
  if (stored.size() < end) stored.resize(end, 0);
  std::copy(values, values + count, stored.begin() + element);
  const char* text = name ? name : "";
  if (capture.names[index] != text) capture.names[index] = text;
  return true;
}

void ListPresets(const PresetCapture* capture, PresetEntry* entries) {
  for (int32_t i = 0; i < kParamCount; ++i) {
    entries[i].index = i;
    if (capture) {
      entries[i].name = capture->names[i].c_str();
      entries[i].count = static_cast<int32_t>(capture->values[i].size());
    } else {
      entries[i].name = "";
      entries[i].count = 0;
    }
  }
}

int32_t CopyPresetValues(const PresetCapture* capture, int32_t index, int32_t* destination, int32_t count) {
  if (!capture || !IsCatalogueIndex(index) || !destination || count <= 0) return 0;
  const std::vector<int32_t>& stored = capture->values[index];
  const int32_t copied = std::min(count, static_cast<int32_t>(stored.size()));
  if (copied > 0) std::memcpy(destination, stored.data(), sizeof(int32_t) * static_cast<size_t>(copied));
  return copied;
}

}  // namespace zq
