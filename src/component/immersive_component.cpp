/*
 * Sets up one immersive effect record, hands its settings from the control thread to the audio
 * thread, and drives each audio block. Init fills the live state, copies the changeable part into
 * the control settings, then sends the board the values that have no setter. Later a parameter
 * call edits the control settings and publishes them through the triple buffer. The process hook
 * adopts the newest published set before it runs the block, so filters and gains do not change in
 * the middle of one.
 */
#include "component/immersive_component.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "chain/immersive_block.h"
#include "boardlink/param_writer.h"
#include "component/immersive_parameters.h"
#include "component/immersive_tables.h"
#include "effect/biquad_tables.h"
#include "effect/fir_tables.h"

namespace zq {
namespace {

constexpr int32_t kUnityBelowOne = 0x1fffffc0;  // the largest gain word below 1.0

void BindFilters(ImmersiveState& s) {
  for (int32_t k = 0; k < kImmersiveBiquadCount; ++k) BindBiquad(s.Biquads[k], s.BiquadCoefficients[k]);
  for (int32_t k = 0; k < kImmersiveFirCount; ++k) {
    BindFir(s.Firs[k], s.FirCoefficientSets[k], s.FirTaps[k], kImmersiveFirTaps, s.FirHistories[k]);
  }
  // Both limiters read the one parameter block inside this record, so a single copy updates the
  // pair. The pointers also tie the record to its address: it must not be moved or copied once
  // bound.
  for (Limiter& limiter : s.Limiters) limiter.Params = &s.LimiterParameters;
  LoadLimiterDefaults(s.LimiterParameters);
}

// Designs the tables (a no-op for records that already hold coefficients: the fixed set
// always, the tunable set after the first instance or a code-7 call) and converts them.
void LoadCoefficients(ImmersiveState& s) {
  for (int32_t k = 0; k < kFixedBiquadCount; ++k) {
    BiquadDesign fixed = kFixedBiquadDesigns[k];  // coefficient readings: nobody writes them
    DesignBiquad(fixed, kChainSampleRate);
    ConvertBiquad(fixed, s.BiquadCoefficients[k]);
  }
  {
    // The design step writes into the table shared by all instances, so the lock covers both
    // designing and converting.
    ImmersiveTablesAccess access;
    BiquadDesign* designs = access.tables().TunableDesigns;
    for (int32_t j = 0; j < kTunableBiquadCount; ++j) {
      DesignBiquad(designs[j], kChainSampleRate);
      ConvertBiquad(designs[j], s.BiquadCoefficients[kFirstTunableBiquad + j]);
    }
  }
  for (int32_t k = 0; k < kImmersiveFirCount; ++k) {
    LoadFirTaps(kFirTables[k], kFirTableTaps, s.FirCoefficientSets[k]);
  }
}

// Gains, limiter and tunable biquads are left out because their setters send them.
void ForwardInitialValues(const ImmersiveState& s) {
  for (int32_t k = 0; k < kFixedBiquadCount; ++k) {
    WriteParams(s.Header.Board, ParamAt(kParamFixedBiquads, k), s.BiquadCoefficients[k].Words, kBiquadBlockWords);
  }
  for (int32_t k = 0; k < kImmersiveFirCount; ++k) {
    WriteParams(s.Header.Board, ParamAt(kParamFirs, k), s.FirTaps[k], kImmersiveFirTaps);
  }
  WriteParam(s.Header.Board, kParamItuDelay, s.ItuDelay);
}

// The control side starts from what the live record holds.
void InitControlSettings(ImmersiveComponent& c) {
  // A publish carries the whole set, so without this seeding the first gain change would also
  // overwrite the live limiter and tunable biquads with unset values.
  ImmersiveSettings& control = c.Control;
  std::memcpy(control.SpatialGains, c.State.SpatialGains, sizeof(control.SpatialGains));
  control.Limiter = c.State.LimiterParameters;
  std::memcpy(control.Tunable, &c.State.BiquadCoefficients[kFirstTunableBiquad], sizeof(control.Tunable));
  ResetTripleBuffer(c.Handover);
}

// Copies a coefficient record except what belongs to the audio side: word 1 and the
// reset-request half of word 7.
void AdoptCoefficients(const BiquadCoeffs& from, BiquadCoeffs& to) {
  // Both values are saved first because the assignment below overwrites the full record. For word
  // 7, a new 0x00050000 over a live 0x00000001 gives 0x00050001.
  const int32_t keptWord1 = to.Words[1];
  const int32_t resetHalf = to.Words[7] & 0xffff;
  to = from;
  to.Words[1] = keptWord1;
  to.Words[7] = static_cast<int32_t>((static_cast<uint32_t>(from.Words[7]) & 0xffff0000u) |
                                     static_cast<uint32_t>(resetHalf));
}

}  // namespace

const ComponentDescriptor kImmersiveComponentDescriptor = {
    static_cast<int32_t>(sizeof(ImmersiveComponent)),
    ImmersiveInit,
    ImmersiveDispose,
};

void ImmersiveInit(Component* component) {
  ImmersiveComponent& c = *AsImmersiveComponent(component);
  ImmersiveState& s = c.State;
  std::fill(std::begin(s.SpatialGains), std::end(s.SpatialGains), kUnityBelowOne);
  // Binding comes before the coefficients are loaded, since the FIR loader is handed only the
  // coefficient set and not the tap array behind it.
  BindFilters(s);
  s.Header.ComponentSetParameter = ImmersiveSetParameter;
  s.Header.ComponentReadWriteData = ImmersiveReadWriteData;
  s.Header.ComponentProcess = ImmersiveProcess;
  s.Header.ComponentIdle = nullptr;
  s.ItuDelay = static_cast<int32_t>(kItuDelayDefault);
  LoadCoefficients(s);
  InitControlSettings(c);
  ForwardInitialValues(s);
}

void ImmersiveDispose(Component*) {}  // everything lives in the record

void PublishImmersiveSettings(ImmersiveComponent& c) {
  // Control is copied, not given away, so the next call can change one part and still publish a
  // complete set.
  WriterSlot(c.Handover) = c.Control;
  Publish(c.Handover);
}

void AdoptImmersiveSettings(ImmersiveComponent& c) {
  const ImmersiveSettings* fresh = TakeFresh(c.Handover);
  if (!fresh) return;
  ImmersiveState& s = c.State;
  std::memcpy(s.SpatialGains, fresh->SpatialGains, sizeof(s.SpatialGains));
  s.LimiterParameters = fresh->Limiter;
  for (int32_t j = 0; j < kTunableBiquadCount; ++j) {
    AdoptCoefficients(fresh->Tunable[j], s.BiquadCoefficients[kFirstTunableBiquad + j]);
  }
}

void ImmersiveProcess(Component* component, BufferList* buffers, StreamFormat* input, StreamFormat* output,
                      int32_t /*bypass: not used*/) {
  ImmersiveComponent& c = *AsImmersiveComponent(component);
  ImmersiveState& s = c.State;
  // When the block is refused, a published set stays waiting in the triple buffer for a later
  // block; the end call runs in either case.
  if (BeginImmersiveBlock(s)) {
    AdoptImmersiveSettings(c);
    RunImmersiveBlock(s, buffers, input, output);
  }
  EndImmersiveBlock(s);
}

}  // namespace zq
