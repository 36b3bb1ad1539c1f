#pragma once
// The immersive chain's process-wide tables, shared by every instance: the tunable
// biquad designs (a new instance starts from the latest ones), the last spatial gain
// values and limiter settings received, and the two stores nothing reads. Writers are
// serialised by one process-wide lock; the audio thread never touches these tables.
#include <cstdint>

#include "chain/immersive_state.h"
#include "effect/biquad_design.h"
#include "effect/biquad_tables.h"

namespace zq {

constexpr float kItuDelayDefault = 55.0f;

struct ImmersiveTables {
  BiquadDesign TunableDesigns[kTunableBiquadCount];
  float SpatialGainValues[kSpatialGainCount];
  float LimiterSettings[3];  // threshold dB, ratio, makeup dB
  float Code4Value;
  float Code5Values[12];
};

// Holds the process-wide writer lock for its lifetime and gives access to the tables.
// Recursive; control threads only (never the audio thread).
class ImmersiveTablesAccess {
 public:
  ImmersiveTablesAccess();
  ~ImmersiveTablesAccess();
  ImmersiveTablesAccess(const ImmersiveTablesAccess&) = delete;
  ImmersiveTablesAccess& operator=(const ImmersiveTablesAccess&) = delete;
  ImmersiveTables& tables();
};

// Restores the tables to their state at load (tests only: the tables live as long as
// the process).
void ResetImmersiveTablesForTest();

}  // namespace zq
