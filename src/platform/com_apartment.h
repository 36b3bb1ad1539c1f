#pragma once
// COM on the calling thread (apartment model). A no-op on POSIX, where the emulated
// audio driver needs no COM.
namespace zq::platform {

// The result is not reported: callers go on whether COM was already initialised
// with another model or not.
void InitializeComApartment();

}  // namespace zq::platform
