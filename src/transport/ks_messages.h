#pragma once
// The kernel-streaming property messages of the DSP modules, byte for byte: the
// property headers the library sends and the answers the drivers fill. Everything is
// little-endian and packed; the transports, the endpoint discovery and the emulated
// audio driver all use these definitions, so both sides agree by construction.
// Members are copied in and out by value (never bound to references: they are
// unaligned).
#include <cstddef>
#include <cstdint>

#include "platform/guid.h"

namespace zq::ks {

using platform::Guid;

// KSPROPERTY_TYPE_* flags.
constexpr uint32_t kPropertyGet = 0x00000001;
constexpr uint32_t kPropertySet = 0x00000002;
constexpr uint32_t kPropertyTopology = 0x10000000;

// The iSST effect module's property set and its property ids.
constexpr Guid kPPPropertySet{0xBAE9CE37, 0xAA99, 0x4BC7, {0x9B, 0xDF, 0x4C, 0xBF, 0x3D, 0x23, 0xE1, 0xB9}};
constexpr uint32_t kPPVersion = 0;
constexpr uint32_t kPPModuleList = 1;
constexpr uint32_t kPPParameter = 3;
constexpr uint8_t kPPInterfaceVersion = 1;  // the only interface version the library speaks

// Data-flow ids of the PP header.
constexpr Guid kRenderDataFlowId{0xC18E2F7E, 0x933D, 0x4965, {0xB7, 0xD1, 0x1E, 0xEF, 0x22, 0x8D, 0x2A, 0xF3}};
constexpr Guid kCaptureDataFlowId{0xAA7DABF9, 0x0DC6, 0x4530, {0xAB, 0xFD, 0xB6, 0xDE, 0xD1, 0x3C, 0x20, 0x09}};

// The ACP module's property set, its property ids and the module id of its messages.
constexpr Guid kACPPropertySet{0x8207FCBD, 0xC81A, 0x441B, {0x96, 0xB5, 0x4A, 0x0C, 0xF0, 0x86, 0x65, 0xAD}};
constexpr uint32_t kACPParameter = 0;
constexpr uint32_t kACPModuleStatus = 1;
constexpr uint32_t kACPParameterKind = 2;
constexpr Guid kACPModuleId{0x2C7DB080, 0x64DF, 0x428C, {0x9A, 0x56, 0x9E, 0xBA, 0xB6, 0x4F, 0xCA, 0xA2}};

// The audio engine's property set (KSPROPSETID_AudioEngine) and its descriptor.
constexpr Guid kAudioEnginePropertySet{0x3A2F82DC, 0x886F, 0x4BAA, {0x9E, 0xB4, 0x08, 0x2B, 0x90, 0x25, 0xC5, 0x36}};
constexpr uint32_t kAudioEngineDescriptor = 6;

#pragma pack(push, 1)

// KSPROPERTY.
struct Property {
  Guid set;
  uint32_t id;
  uint32_t flags;
};
static_assert(sizeof(Property) == 24);

// KSNODEPROPERTY: a property addressed to one node of a filter.
struct NodeProperty {
  Property property;
  uint32_t nodeId;
  uint32_t reserved;
};
static_assert(sizeof(NodeProperty) == 32);

// The audio engine descriptor's answer (12 bytes).
struct AudioEngineDescriptor {
  uint32_t hostPinId;
  uint32_t offloadPinId;
  uint32_t loopbackPinId;
};
static_assert(sizeof(AudioEngineDescriptor) == 12);

// The PP property header. The version query sends its first 32 bytes, the module
// list query its first 48, the parameter messages all 68 and five more (PPParameterProperty).
struct PPPropertyHeader {
  Property property;
  uint32_t pinId;
  uint32_t reserved;
  Guid dataFlowId;
  uint32_t moduleType;
  Guid moduleId;
};
static_assert(sizeof(PPPropertyHeader) == 68);
static_assert(offsetof(PPPropertyHeader, pinId) == 24);
static_assert(offsetof(PPPropertyHeader, reserved) == 28);
static_assert(offsetof(PPPropertyHeader, dataFlowId) == 32);
static_assert(offsetof(PPPropertyHeader, moduleType) == 48);
static_assert(offsetof(PPPropertyHeader, moduleId) == 52);
constexpr uint32_t kPPVersionQueryLength = 32;
constexpr uint32_t kPPModuleListQueryLength = 48;
constexpr uint32_t kPPVersionAnswerLength = 5;  // byte 0 is the interface version

struct PPParameterProperty {
  PPPropertyHeader header;
  uint32_t parameterId;
  uint8_t flag;
};
static_assert(sizeof(PPParameterProperty) == 73);
static_assert(offsetof(PPParameterProperty, parameterId) == 68);
static_assert(offsetof(PPParameterProperty, flag) == 72);

// The ACP property (48 bytes) for parameter messages and the module status query.
struct ACPProperty {
  Property property;
  Guid moduleId;
  uint32_t parameterKind;
  uint32_t parameterId;
};
static_assert(sizeof(ACPProperty) == 48);
static_assert(offsetof(ACPProperty, moduleId) == 24);
static_assert(offsetof(ACPProperty, parameterKind) == 40);
static_assert(offsetof(ACPProperty, parameterId) == 44);
constexpr uint32_t kACPStatusAnswerLength = 1024;  // read, not interpreted

// The ACP parameter data block, both directions.
constexpr uint32_t kACPDataBytes = 4092;
struct ACPDataBlock {
  uint32_t size;
  uint8_t data[kACPDataBytes];
};
static_assert(sizeof(ACPDataBlock) == 4096);

// The module list answer: a header, then whole 148-byte entries.
struct ModuleListHeader {
  uint32_t totalSize;
  uint32_t entryCount;
};
static_assert(sizeof(ModuleListHeader) == 8);

constexpr uint32_t kModuleTextBytes = 64;
struct ModuleListEntry {
  uint32_t type;  // 0 SFX, 1 MFX, 2 EFX
  Guid moduleId;
  char name[kModuleTextBytes];     // zero-terminated, when the driver terminates it
  char version[kModuleTextBytes];  // likewise
};
static_assert(sizeof(ModuleListEntry) == 148);
static_assert(offsetof(ModuleListEntry, moduleId) == 4);
static_assert(offsetof(ModuleListEntry, name) == 20);
static_assert(offsetof(ModuleListEntry, version) == 84);

#pragma pack(pop)

}  // namespace zq::ks
