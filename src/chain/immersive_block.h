#pragma once
// One block of the immersive chain around the render, as the host component and the
// DSP module both run it: the busy word is raised for the whole block, a set skip word
// leaves the audio untouched, a pending clear resets the state first, and the render
// runs only when the component is enabled on 48 kHz formats with at least two input
// channels. Between Begin and Run the caller may take over new settings.
#include "chain/component_header.h"
#include "chain/immersive_state.h"

namespace zq {

// Raises the busy word; false when the skip word asks to leave this block alone
// (EndImmersiveBlock must still follow).
bool BeginImmersiveBlock(ImmersiveState& s);
// Takes a pending clear request, then renders the block in place.
void RunImmersiveBlock(ImmersiveState& s, BufferList* buffers, const StreamFormat* input,
                       const StreamFormat* output);
void EndImmersiveBlock(ImmersiveState& s);

}  // namespace zq
