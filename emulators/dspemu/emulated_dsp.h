#pragma once
// The DSP behind the emulated audio driver: one instance of our DSP module form, fed by
// the parameter properties of the iSST effect-module set (id 3) and of the ACP set
// (id 0), exactly as the drivers hand them on, and processing the frames of the
// endpoint's offload pin.
//
// Threads: parameter writes (the library's parameterization thread), reads (its control
// thread) and the offload pin (an audio thread) meet in the module as they do on the
// DSP; the module takes no lock and neither does this class.
#include <atomic>
#include <cstdint>

#include "transport/simulated_module.h"

namespace zq::emulator {

struct DspStatistics {
  uint32_t parameterBlocks;  // parameter writes taken
  uint64_t parameterBytes;   // their data bytes (the size fields)
  uint32_t parameterReads;
  uint64_t offloadFrames;
};

class EmulatedDsp {
 public:
  EmulatedDsp();
  EmulatedDsp(const EmulatedDsp&) = delete;
  EmulatedDsp& operator=(const EmulatedDsp&) = delete;

  // The PP parameter property (73 bytes) with its 64004-byte block. A write hands the
  // block's data to the module's configuration write (parameter id = configuration
  // id); a read fills the block's data from the module's configuration read and keeps
  // the size field as asked. Short properties or blocks, a size above 64000 and
  // neither get nor set: E_INVALIDARG.
  int32_t PPParameter(const void* property, uint32_t propertyLength, void* data, uint32_t dataLength,
                      uint32_t* bytesReturned);
  // The ACP parameter property (48 bytes, kind 2) with its 4096-byte block; a read
  // answers with the module's size (4) in the size field. Otherwise as above, with
  // the limit at 4092 bytes.
  int32_t ACPParameter(const void* property, uint32_t propertyLength, void* data, uint32_t dataLength,
                       uint32_t* bytesReturned);
  // Interleaved stereo 32-bit frames through the module.
  int32_t ProcessOffload(const int32_t* input, int32_t* output, uint32_t frameCount);

  // Word `index` of a record as the audio side last ran it (the offload pin's thread only).
  bool ReadRunningField(uint32_t paramId, uint32_t index, int32_t& value);

  DspStatistics Statistics() const;
  // Module reset (every field back to its default) and statistics cleared.
  void Reset();

 private:
  int32_t Write(uint32_t parameterId, const uint8_t* data, uint32_t size);
  void Read(uint32_t parameterId, uint8_t* data, uint32_t size);

  SimulatedModule module_;
  std::atomic<uint32_t> parameterBlocks_{0};
  std::atomic<uint64_t> parameterBytes_{0};
  std::atomic<uint32_t> parameterReads_{0};
  std::atomic<uint64_t> offloadFrames_{0};
};

// The one DSP of the process (the driver's, the renderer's and the tests' view of it).
EmulatedDsp& TheEmulatedDsp();

// Word `index` of the field that ParamId `paramId` names in the module's image; false
// when there is no such field or word. Reads the process's image as it stands.
bool ReadModuleField(uint32_t paramId, uint32_t index, int32_t& value);

}  // namespace zq::emulator
