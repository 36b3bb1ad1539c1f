#pragma once
// The emulated board's DSP inside the process that opened the board: our DSP module,
// its fields loaded from the board memory when the board is opened, register writes
// to field addresses applied to the live module, and the board's audio run through it.
#include <cstdint>

namespace zq::rtkusb {

// Starts the DSP when the board runs software (builds the module once per process,
// then loads every field from the board memory). False when no software runs.
bool StartBoardDsp();
bool BoardDspRunning();

// A register write or read at a field address while the DSP runs: applied to / read
// from the live module. False for any other address.
bool WriteLiveField(uint32_t address, uint32_t value);
bool ReadLiveField(uint32_t address, uint32_t* value);

// How many writes to a ParamId's field in the live module have finished in this
// process. Lets a caller that wrote a marker field know when that write is complete.
uint32_t FieldWrites(uint32_t paramId);

// Runs interleaved stereo 32-bit frames through the module; false when it is not running.
bool ProcessBoardAudio(const int32_t* input, int32_t* output, uint32_t frames);

// A word of a ParamId's field in the live module; false when there is none.
bool ReadModuleFieldWord(uint32_t paramId, uint32_t word, int32_t* value);

}  // namespace zq::rtkusb
