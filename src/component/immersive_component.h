#pragma once
// The immersive component (component type 0) as the graph runs it in the host.
//
// The host record is the DSP-layout ImmersiveState followed by the control side's
// settings and their hand-over to the audio thread. The spatial gains, the limiter
// parameters and the tunable coefficient records are written by parameter calls on
// the control thread into `Control`, published whole through `Handover`, and copied
// into the ImmersiveState by the audio thread at the start of its next block. So the
// live record is written only by the audio thread once the component runs, and a set
// always arrives whole, between two blocks.
#include <cstdint>

#include "chain/component_header.h"
#include "chain/immersive_state.h"
#include "component/triple_buffer.h"

namespace zq {


// What one parameter call may change and the audio thread takes over whole.
struct ImmersiveSettings {
  int32_t SpatialGains[kSpatialGainCount];
  LimiterParams Limiter;
  BiquadCoeffs Tunable[kTunableBiquadCount];  // coefficient records 6..16
};

struct ImmersiveComponent {
  ImmersiveState State;  // first: the graph sees its Component header
  ImmersiveSettings Control;  // the latest settings, control thread only
  TripleBuffer<ImmersiveSettings> Handover;
};

inline ImmersiveComponent* AsImmersiveComponent(Component* c) { return reinterpret_cast<ImmersiveComponent*>(c); }

// The type-0 entry of the component-type table.
extern const ComponentDescriptor kImmersiveComponentDescriptor;

void ImmersiveInit(Component* component);
void ImmersiveDispose(Component* component);
void ImmersiveProcess(Component* component, BufferList* buffers, StreamFormat* input, StreamFormat* output,
                      int32_t bypass);

// Control side: publishes `Control` for the audio thread's next block.
void PublishImmersiveSettings(ImmersiveComponent& component);
// Audio side: copies freshly published settings into the live record, if any.
void AdoptImmersiveSettings(ImmersiveComponent& component);

}  // namespace zq
