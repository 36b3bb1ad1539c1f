#pragma once
// Forwarding of the immersive component's values to the DSP through the board link,
// under the catalogue's names, addresses and priorities. Both do nothing while no board
// link runs.
#include <cstdint>

#include "chain/component_header.h"

namespace zq {

// Catalogue indexes (ParamIds) of the immersive values.
constexpr int32_t kParamLockImmersive = 30;
constexpr int32_t kParamImmersiveEnable = 31;
constexpr int32_t kParamImmersiveLevel = 32;
constexpr int32_t kParamTunableBiquads = 33;  // + slot, 11 of them
constexpr int32_t kParamSpatialGains = 44;    // + gain, 11 of them
constexpr int32_t kParamImmersiveLimiter = 55;
constexpr int32_t kParamFixedBiquads = 56;  // + k, 6 of them
constexpr int32_t kParamFirs = 62;          // + k, 6 of them
constexpr int32_t kParamItuDelay = 68;

void ForwardValue(const Component& component, int32_t index, int32_t value);
void ForwardValues(const Component& component, int32_t index, const int32_t* values, int32_t count);

}  // namespace zq
