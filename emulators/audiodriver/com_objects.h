#pragma once
// The emulated driver's Windows face: real COM objects (Core Audio and kernel
// streaming) over the same seam objects the POSIX face hands out, so one topology
// file, one set of fault knobs and one hosted DSP serve both.
#include <windows.h>

#include <cstdint>

namespace zq::audiodriver {

// A new IMMDeviceEnumerator over the file named by ZQ_AUDIO_TOPOLOGY, queried for `iid`.
HRESULT CreateComEnumerator(REFIID iid, void** object);

// COM objects of this face alive now (each wraps one seam object, which the driver's
// own count also holds).
int64_t ComObjectsAlive();

// AddRef and Release calls that reached an object after its last reference was
// released (a reference released too often, or used after it was given back).
int64_t ComMisuses();

}  // namespace zq::audiodriver
