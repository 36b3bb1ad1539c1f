// The KS parameter properties the emulated driver hands to the DSP: the iSST PP
// parameter property (73 bytes, 64004-byte block) and the ACP parameter property (48
// bytes, 4096-byte block), with offload frames between them. Any bytes may arrive
// there once a tool has the raw parameter exports.
//
// The one emulated DSP of the process lives for the whole run; every input starts
// from its reset.
#include <cstdint>
#include <cstring>
#include <vector>

#include "emulated_dsp.h"
#include "fuzz_input.h"
#include "transport/ks_messages.h"

namespace {

using zq::fuzz::FuzzInput;

uint32_t Flags(FuzzInput& in) {
  switch (in.Byte() % 4) {
    case 0: return zq::ks::kPropertyGet;
    case 1: return zq::ks::kPropertySet;
    case 2: return zq::ks::kPropertyGet | zq::ks::kPropertyTopology;
    default: return static_cast<uint32_t>(in.Word());
  }
}

uint32_t ParameterId(FuzzInput& in) { return in.Byte() < 200 ? in.Byte() % 72 : (in.Flag() ? 4096 : in.Word()); }

// The property: usually well formed with fuzzed fields, now and then raw bytes of any length.
std::vector<uint8_t> Property(FuzzInput& in, bool pp) {
  if (in.Byte() < 24) {
    const auto raw = in.Bytes(in.Byte() % 96);
    return {raw.begin(), raw.end()};
  }
  std::vector<uint8_t> bytes;
  if (pp) {
    zq::ks::PPParameterProperty p{};
    p.header.property.set = zq::ks::kPPPropertySet;
    p.header.property.id = in.Byte() < 240 ? zq::ks::kPPParameter : in.Word();
    p.header.property.flags = Flags(in);
    p.header.dataFlowId = zq::ks::kRenderDataFlowId;
    p.parameterId = ParameterId(in);
    p.flag = in.Byte();
    bytes.resize(sizeof p);
    std::memcpy(bytes.data(), &p, sizeof p);
  } else {
    zq::ks::ACPProperty p{};
    p.property.set = zq::ks::kACPPropertySet;
    p.property.id = in.Byte() < 240 ? zq::ks::kACPParameter : in.Word();
    p.property.flags = Flags(in);
    p.moduleId = zq::ks::kACPModuleId;
    p.parameterKind = in.Byte() < 240 ? zq::ks::kACPParameterKind : in.Word();
    p.parameterId = ParameterId(in);
    bytes.resize(sizeof p);
    std::memcpy(bytes.data(), &p, sizeof p);
  }
  if (in.Byte() == 0xff) bytes.resize(in.Byte() % (bytes.size() + 8));  // cut short or padded
  return bytes;
}

void Call(zq::emulator::EmulatedDsp& dsp, FuzzInput& in) {
  static std::vector<uint8_t> block(64004 + 64);
  const uint8_t pick = in.Byte() % 5;
  if (pick == 4) {
    static std::vector<int32_t> frames(2 * 1100), out(2 * 1100);
    const uint32_t count = in.Byte() < 16 ? 1100 : in.Byte();
    for (size_t i = 0; i < 2 * count; ++i) frames[i] = static_cast<int32_t>(i * 2654435761u) & ~0xff;
    dsp.ProcessOffload(frames.data(), out.data(), count);
    return;
  }
  const bool pp = pick < 2;
  const std::vector<uint8_t> property = Property(in, pp);
  // The block: its size field first, then words; its length as the driver passes it.
  const uint32_t full = pp ? 64004 : 4096;
  const uint32_t length = in.Byte() < 224 ? full : static_cast<uint32_t>(in.Word()) % (full + 64);
  std::memset(block.data(), 0, full + 64);
  const uint32_t size = in.Flag() ? static_cast<uint32_t>(in.Byte()) * 4 : static_cast<uint32_t>(in.Word());
  std::memcpy(block.data(), &size, 4);
  const auto words = in.Bytes(in.Byte() * 4u);
  if (!words.empty()) std::memcpy(block.data() + 4, words.data(), words.size());
  uint32_t returned = 0;
  uint32_t* returnedOut = in.Byte() == 0xff ? nullptr : &returned;
  void* data = in.Byte() == 0xff ? nullptr : block.data();
  if (pp) {
    dsp.PPParameter(property.data(), static_cast<uint32_t>(property.size()), data, length, returnedOut);
  } else {
    dsp.ACPParameter(property.data(), static_cast<uint32_t>(property.size()), data, length, returnedOut);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zq::emulator::EmulatedDsp& dsp = zq::emulator::TheEmulatedDsp();
  dsp.Reset();
  FuzzInput in(data, size);
  for (int calls = 0; calls < 16 && !in.Empty(); ++calls) Call(dsp, in);
  return 0;
}
