/*
 * Connects raw driver property calls and offload audio to a single DSP module. PPParameter and
 * ACPParameter check lengths, size field and direction, then go through Write or Read to the
 * module's configuration calls, while ProcessOffload sends frames through the same module. Those
 * paths count their work in relaxed atomics, which Statistics reads and Reset clears. The two
 * functions at the end give the process-wide instance and a view of the module image.
 */
#include "emulated_dsp.h"

#include <algorithm>
#include <cstring>

#include "module/module_image.h"
#include "transport/audio_dsp_comm_ex.h"
#include "transport/ks_messages.h"

namespace zq::emulator {
namespace {

using intel_adsp::FragmentPosition;
// The cast makes it negative, as a failing HRESULT is when held in a signed 32-bit value.
constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057);
constexpr int32_t kNotReady = static_cast<int32_t>(0x80070015);  // HRESULT_FROM_WIN32(ERROR_NOT_READY)

// Copies instead of casting the pointer, because a caller's buffer need not be aligned for T.
template <class T>
T ReadAs(const void* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Both direction bits are masked, so a request with both set is neither get nor set and is
// refused; other flag bits are ignored.
bool IsGet(uint32_t flags) { return (flags & (ks::kPropertyGet | ks::kPropertySet)) == ks::kPropertyGet; }
bool IsSet(uint32_t flags) { return (flags & (ks::kPropertyGet | ks::kPropertySet)) == ks::kPropertySet; }

}  // namespace

// Module() can be null, so the methods that use the module test the pointer first.
EmulatedDsp::EmulatedDsp() { module_.Create(); }

int32_t EmulatedDsp::Write(uint32_t parameterId, const uint8_t* data, uint32_t size) {
  intel_adsp::qnaudio::QNAudioModule* module = module_.Module();
  if (!module) return kNotReady;
  // Counted as it arrives, so a value seen in the module is always counted already.
  parameterBlocks_.fetch_add(1, std::memory_order_relaxed);
  parameterBytes_.fetch_add(size, std::memory_order_relaxed);
  size_t responseSize = 0;
  // The whole block goes as one fragment, so its size is both the total and the fragment size, and
  // no response buffer is offered.
  module->SetConfiguration(parameterId, FragmentPosition::Single, size, data, size, nullptr, responseSize);
  return 0;
}

void EmulatedDsp::Read(uint32_t parameterId, uint8_t* data, uint32_t size) {
  intel_adsp::qnaudio::QNAudioModule* module = module_.Module();
  if (!module) return;
  // Local copies, so a size changed by the module does not reach the caller; ACPParameter writes
  // its own answer size.
  uint32_t total = size;
  size_t fragmentSize = size;
  module->GetConfiguration(parameterId, FragmentPosition::Single, total, data, fragmentSize);
  parameterReads_.fetch_add(1, std::memory_order_relaxed);
}

int32_t EmulatedDsp::PPParameter(const void* property, uint32_t propertyLength, void* data, uint32_t dataLength,
                                 uint32_t* bytesReturned) {
  // Cleared before any check, so a refused call and a set both report 0 bytes.
  if (bytesReturned) *bytesReturned = 0;
  if (!property || propertyLength < sizeof(ks::PPParameterProperty)) return kInvalidArg;
  if (!data || dataLength < sizeof(PPParameterBlock)) return kInvalidArg;
  const auto message = ReadAs<ks::PPParameterProperty>(property);
  const uint32_t flags = message.header.property.flags;
  auto* block = static_cast<uint8_t*>(data);
  const uint32_t size = ReadAs<uint32_t>(block);
  // The block is a 4-byte size followed by data. The length check and this limit together keep the
  // module inside the buffer: 4 + 64000 = 64004.
  if (size > kParameterBlockDataBytes) return kInvalidArg;
  if (IsSet(flags)) return Write(message.parameterId, block + sizeof(uint32_t), size);
  if (!IsGet(flags)) return kInvalidArg;
  Read(message.parameterId, block + sizeof(uint32_t), size);
  // Reports the full block, however few data bytes were asked for.
  if (bytesReturned) *bytesReturned = sizeof(PPParameterBlock);
  return 0;
}

int32_t EmulatedDsp::ACPParameter(const void* property, uint32_t propertyLength, void* data, uint32_t dataLength,
                                  uint32_t* bytesReturned) {
  if (bytesReturned) *bytesReturned = 0;
  if (!property || propertyLength < sizeof(ks::ACPProperty)) return kInvalidArg;
  if (!data || dataLength < sizeof(ks::ACPDataBlock)) return kInvalidArg;
  const auto message = ReadAs<ks::ACPProperty>(property);
  if (message.parameterKind != ks::kACPParameterKind) return kInvalidArg;
  auto* block = static_cast<uint8_t*>(data);
  const uint32_t size = ReadAs<uint32_t>(block);
  // Same layout as the PP block, with 4 + 4092 = 4096 bytes.
  if (size > ks::kACPDataBytes) return kInvalidArg;
  if (IsSet(message.property.flags)) return Write(message.parameterId, block + sizeof(uint32_t), size);
  if (!IsGet(message.property.flags)) return kInvalidArg;
  Read(message.parameterId, block + sizeof(uint32_t), size);
  // The module answers one word, and says so.
  const uint32_t answered = std::min<uint32_t>(size, sizeof(int32_t));
  std::memcpy(block, &answered, sizeof answered);
  if (bytesReturned) *bytesReturned = sizeof(ks::ACPDataBlock);
  return 0;
}

int32_t EmulatedDsp::ProcessOffload(const int32_t* input, int32_t* output, uint32_t frameCount) {
  intel_adsp::qnaudio::QNAudioModule* module = module_.Module();
  if (!module || !input || !output) return kInvalidArg;
  // Two channels of 4 bytes each: 480 frames are 3840 bytes, and both buffers must hold that many.
  // Starting from size_t keeps the product from being computed in 32 bits on 64-bit targets.
  const size_t bytes = size_t{frameCount} * 2 * sizeof(int32_t);
  const intel_adsp::InputStreamBuffer in{reinterpret_cast<const uint8_t*>(input), bytes, false};
  intel_adsp::OutputStreamBuffer out{reinterpret_cast<uint8_t*>(output), bytes};
  module->Process(&in, &out);
  offloadFrames_.fetch_add(frameCount, std::memory_order_relaxed);
  return 0;
}

bool EmulatedDsp::ReadRunningField(uint32_t paramId, uint32_t index, int32_t& value) {
  const intel_adsp::qnaudio::QNAudioModule* module = module_.Module();
  if (!module) return false;
  // The audio side belongs to the thread that plays the offload pin, which asks here.
  auto& state = const_cast<ImmersiveState&>(module->AudioSide().immersive);
  const intel_adsp::qnaudio::ModuleField field = intel_adsp::qnaudio::StateField(state, paramId);
  // No words means there is no such field; a field of 4 words takes index 0 to 3. On false,
  // `value` is left untouched.
  if (!field.words || index >= field.wordCount) return false;
  value = field.words[index];
  return true;
}

DspStatistics EmulatedDsp::Statistics() const {
  // Each counter is loaded on its own, so a snapshot taken during a write may include the block
  // but not yet its bytes.
  return {parameterBlocks_.load(std::memory_order_relaxed), parameterBytes_.load(std::memory_order_relaxed),
          parameterReads_.load(std::memory_order_relaxed), offloadFrames_.load(std::memory_order_relaxed)};
}

void EmulatedDsp::Reset() {
  if (intel_adsp::qnaudio::QNAudioModule* module = module_.Module()) module->Reset();
  // Cleared one by one, even without a module; a call running at the same time can leave its count
  // behind.
  parameterBlocks_ = 0;
  parameterBytes_ = 0;
  parameterReads_ = 0;
  offloadFrames_ = 0;
}

EmulatedDsp& TheEmulatedDsp() {
  // Built on the first call; the language makes that initialization happen once even if several
  // threads arrive together.
  static EmulatedDsp dsp;
  return dsp;
}

bool ReadModuleField(uint32_t paramId, uint32_t index, int32_t& value) {
  const intel_adsp::qnaudio::ModuleField field =
      intel_adsp::qnaudio::ResolveParam(intel_adsp::qnaudio::TheModuleImage(), paramId);
  if (!field.words || index >= field.wordCount) return false;
  // Reads through ImageLoad from the shared image, not from the audio side's state that
  // ReadRunningField looks at.
  value = intel_adsp::qnaudio::ImageLoad(field.words[index]);
  return true;
}

}  // namespace zq::emulator
