// The renderer's preset text: any bytes parse or fail with a line number.
#include <cstdint>
#include <string>

#include "preset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zq::render::Preset preset;
  std::string error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!zq::render::ParsePreset(text, preset, error) && error.rfind("line ", 0) != 0) __builtin_trap();
  return 0;
}
