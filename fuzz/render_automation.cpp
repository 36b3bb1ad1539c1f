// The renderer's automation text: any bytes parse or fail with a line number, and the
// calls of any block of a parsed timeline can be asked for.
#include <cstdint>
#include <string>

#include "automation.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zq::fuzz::FuzzInput in(data, size);
  // Mostly the renderer's grid (480 frames at 48000 Hz), now and then any other.
  const bool odd = in.Byte() == 0xff;
  const int32_t blockFrames = odd ? in.Word() : 480;
  const int32_t sampleRate = odd ? in.Word() : 48000;
  const int64_t probe = in.Word();
  const auto text = in.Bytes(size);
  zq::render::Automation automation;
  std::string error;
  if (!zq::render::ParseAutomation(std::string(text.begin(), text.end()), blockFrames, sampleRate, automation,
                                   error)) {
    const bool gridRefused = (blockFrames <= 0 || sampleRate <= 0) && !error.empty();
    if (error.rfind("line ", 0) != 0 && !gridRefused) __builtin_trap();
    return 0;
  }
  for (const auto& change : automation.changes) {
    automation.CallsAt(change.firstBlock);
    automation.CallsAt(change.lastBlock);
  }
  automation.CallsAt(probe);
  return 0;
}
