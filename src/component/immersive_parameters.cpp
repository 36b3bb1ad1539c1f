#include "component/immersive_parameters.h"

#include <zqdspapi.h>

#include <cmath>

#include "platform/byte_cursor.h"
#include "effect/biquad_design.h"
#include "component/immersive_component.h"
#include "boardlink/param_writer.h"
#include "component/immersive_tables.h"
#include "effect/sample_helpers.h"

namespace zq {
namespace {

constexpr double kLimiterAttackSeconds = 0.0005;
constexpr double kLimiterReleaseSeconds = 0.001;
constexpr int32_t kEqualiserGroups = 6;
// Tunable slots fed by each of the six equaliser designs: the pairs share one design.
constexpr int32_t kSlotsOfGroup[kEqualiserGroups][2] = {
    {TunableSlot(kBiquadUpmixLeft), TunableSlot(kBiquadUpmixRight)},
    {TunableSlot(kBiquadUpmixCentre), TunableSlot(kBiquadUpmixCentre)},
    {TunableSlot(kBiquadUpmixLeftSurround), TunableSlot(kBiquadUpmixRightSurround)},
    {TunableSlot(kBiquadDirectLeftFirst), TunableSlot(kBiquadDirectRightFirst)},
    {TunableSlot(kBiquadDirectLeftSecond), TunableSlot(kBiquadDirectRightSecond)},
    {TunableSlot(kBiquadFinalLeft), TunableSlot(kBiquadFinalRight)},
};

// Reads `count` floats, or nothing when the data is shorter: a short payload changes
// nothing.
template <int32_t kCount>
bool ReadFloats(ByteCursor& in, float (&values)[kCount]) {
  if (in.remaining() < 4 * kCount) return false;
  for (float& value : values) in.ReadFloat(&value);
  return true;
}

// value x 0.25 as a Q31 fraction (so a Q2.29 gain word): single precision, truncated
// toward zero, saturated at +-1.0. A NaN, which has no word, becomes 0.
int32_t SpatialGainWord(float value) {
  const float quarter = value * 0.25f;
  if (std::isnan(quarter)) return 0;
  if (quarter >= 1.0f) return INT32_MAX;
  if (quarter <= -1.0f) return INT32_MIN;
  return static_cast<int32_t>(quarter * 2147483648.0f);
}

int32_t SetSpatialGains(ImmersiveComponent& c, ByteCursor& in) {
  float values[kSpatialGainCount];
  if (!ReadFloats(in, values)) return 0;
  {
    ImmersiveTablesAccess access;
    for (int32_t i = 0; i < kSpatialGainCount; ++i) {
      access.tables().SpatialGainValues[i] = values[i];
      c.Control.SpatialGains[i] = SpatialGainWord(values[i]);
    }
    PublishImmersiveSettings(c);
  }
  for (int32_t i = 0; i < kSpatialGainCount; ++i) {
    WriteParam(c.State.Header.Board, ParamAt(kParamSpatialGains, i), c.Control.SpatialGains[i]);
  }
  return in.consumed();
}

int32_t SetLimiter(ImmersiveComponent& c, ByteCursor& in, int32_t sampleRate) {
  float settings[3];  // threshold dB, ratio, makeup dB
  if (!ReadFloats(in, settings)) return 0;
  {
    ImmersiveTablesAccess access;
    for (int32_t i = 0; i < 3; ++i) access.tables().LimiterSettings[i] = settings[i];
    SetupLimiter(c.Control.Limiter, kLimiterAttackSeconds, kLimiterReleaseSeconds, settings[0], settings[1],
                 settings[2], sampleRate);
    PublishImmersiveSettings(c);
  }
  WriteParams(c.State.Header.Board, kParamImmersiveLimiter, c.Control.Limiter.Words, kLimiterBlockWords);
  return in.consumed();
}

// Six designs {type, frequency, Q, gain dB} for the eleven tunable slots. The designs
// land in the process-wide table, so later instances start from them; the filter state
// is kept.
int32_t SetTunableEqualiser(ImmersiveComponent& c, ByteCursor& in) {
  float values[kEqualiserGroups * 4];
  if (!ReadFloats(in, values)) return 0;
  {
    ImmersiveTablesAccess access;
    BiquadDesign* table = access.tables().TunableDesigns;
    for (int32_t group = 0; group < kEqualiserGroups; ++group) {
      const float* v = &values[4 * group];
      BiquadDesign design{{0.0f, v[0], v[1], v[2], v[3]}};
      DesignBiquad(design, kChainSampleRate);
      for (int32_t slot : kSlotsOfGroup[group]) table[slot] = design;
    }
    for (int32_t j = 0; j < kTunableBiquadCount; ++j) ConvertBiquad(table[j], c.Control.Tunable[j]);
    PublishImmersiveSettings(c);
  }
  for (int32_t j = 0; j < kTunableBiquadCount; ++j) {
    WriteParams(c.State.Header.Board, ParamAt(kParamTunableBiquads, j), c.Control.Tunable[j].Words,
                kBiquadBlockWords);
  }
  return in.consumed();
}

template <int32_t kCount>
int32_t StoreOnly(ByteCursor& in, float (ImmersiveTables::*field)[kCount]) {
  float values[kCount];
  if (!ReadFloats(in, values)) return 0;
  ImmersiveTablesAccess access;
  for (int32_t i = 0; i < kCount; ++i) (access.tables().*field)[i] = values[i];
  return in.consumed();
}

// A boolean stored in a single shared word.
int32_t StoreFlag(ByteCursor& in, int32_t& word, bool* flag) {
  if (!in.ReadBool(flag)) return 0;
  StoreShared(word, *flag ? 1 : 0);
  return in.consumed();
}

// A boolean stored in a single shared word and forwarded to the DSP as 0 or 1.
int32_t SetFlag(ImmersiveState& s, ByteCursor& in, int32_t& word, ParamId id) {
  bool flag = false;
  const int32_t consumed = StoreFlag(in, word, &flag);
  if (consumed > 0) WriteParam(s.Header.Board, id, flag ? 1 : 0);
  return consumed;
}

}  // namespace

int32_t ImmersiveSetParameter(Component* component, int32_t code, int32_t /*channel*/, const uint8_t* data,
                              int32_t dataSize, int32_t sampleRate) {
  ImmersiveComponent& c = *AsImmersiveComponent(component);
  ImmersiveState& s = c.State;
  // The cursor never reads beyond dataSize; a payload shorter than the code needs is
  // refused with 0 and changes nothing.
  ByteCursor in(data, dataSize);
  float value = 0.0f;
  switch (code) {
    case ZQ_IMMERSIVE_LEVEL:
    case ZQ_IMMERSIVE_LEVEL_ALT:
      if (!in.ReadFloat(&value)) return 0;
      StoreShared(s.ImmersiveLevel, GainToFixed(value));
      WriteParam(s.Header.Board, kParamImmersiveLevel, s.ImmersiveLevel);
      return in.consumed();
    case ZQ_IMMERSIVE_LOCK:
      return SetFlag(s, in, LockImmersiveWord(s), kParamLockImmersive);
    case ZQ_IMMERSIVE_ENABLE:
      return SetFlag(s, in, s.Header.Enabled, kParamImmersiveEnable);
    case ZQ_IMMERSIVE_IGNORED_FLOAT:
      return in.ReadFloat(&value) ? in.consumed() : 0;  // consumed and ignored
    case ZQ_IMMERSIVE_SPATIAL_GAINS:
      return SetSpatialGains(c, in);
    case ZQ_IMMERSIVE_STORED_FLOAT: {
      float single[1];
      if (!ReadFloats(in, single)) return 0;
      ImmersiveTablesAccess access;
      access.tables().Code4Value = single[0];
      return in.consumed();
    }
    case ZQ_IMMERSIVE_STORED_FLOATS:
      return StoreOnly(in, &ImmersiveTables::Code5Values);
    case ZQ_IMMERSIVE_LIMITER:
      return SetLimiter(c, in, sampleRate);
    case ZQ_IMMERSIVE_EQUALISER:
      return SetTunableEqualiser(c, in);
    case ZQ_IMMERSIVE_FLAG_8: {
      bool flag = false;
      return StoreFlag(in, s.Flag8, &flag);
    }
    default:
      return 0;
  }
}

int64_t ImmersiveReadWriteData(Component*, int32_t, const uint8_t*, int32_t, uint8_t*) { return 0; }

}  // namespace zq
