#pragma once
// A component type that only the tests register: it counts its calls, adds one step
// (0x100) to every left sample it processes, so a test can see that it ran, answers
// a parameter with the data size it was given, and answers a data request by writing
// its type to the output and returning 4 + the input size.
#include "dspapi/component_types.h"

namespace zq::test {

constexpr int32_t kFakeComponentType = 1;

struct FakeComponentState {
  Component header;
  int32_t processCalls;
  int32_t framesSeen;
  int32_t largestPiece;
  int32_t idleCalls;
  int32_t lastBypass;
  int32_t lastParamCode;
  int32_t lastParamChannel;
  int32_t lastParamSampleRate;
  int32_t lastDataType;
  int32_t lastDataSize;
};

// Registers the type for the lifetime of the object.
class FakeComponentType {
 public:
  FakeComponentType();
  ~FakeComponentType();
  static int DisposeCount();
};

inline FakeComponentState* AsFake(Component* c) { return reinterpret_cast<FakeComponentState*>(c); }

}  // namespace zq::test
