#include "dspapi/components.h"

#include <cstdlib>
#include <cstring>

#include "diag/trace_scope.h"
#include "dspapi/graph_fence.h"

namespace zq {
namespace {

bool IdInRange(int32_t id) { return id >= 0 && id < kMaxComponents; }

// Component records are plain, zero-filled blocks of the type's state size.
Component* AllocateComponent(int32_t stateSize) {
  const size_t size = stateSize > static_cast<int32_t>(sizeof(Component)) ? static_cast<size_t>(stateSize)
                                                                           : sizeof(Component);
  return static_cast<Component*>(std::calloc(1, size));
}

// Lets the type release what it holds, then frees the record and empties its slot.
void ReleaseComponent(AudioGraph* graph, const ComponentDescriptor* descriptor, int32_t id) {
  Component* component = graph->ComponentSlots[id];
  if (descriptor && descriptor->ComponentDispose) descriptor->ComponentDispose(component);
  std::free(component);
  graph->ComponentSlots[id] = nullptr;
}

}  // namespace

Component* ComponentAt(AudioGraph* graph, int32_t id) { return IdInRange(id) ? graph->ComponentSlots[id] : nullptr; }

void CreateComponent(AudioGraph* graph, int32_t type, int32_t id, int32_t sampleRate, int32_t recordSampleRate) {
  CTraceFuncCall scope(graph->Trace, L"ZQDSPAPI_CreateComponent");
  ZQ_TRACE(graph->Trace,
           L"ComponentType = %i, ComponentId = %i, SampleRate = %i, RecordSampleRate = %i, DSPComponentMaxId = %i.\n",
           type, id, sampleRate, recordSampleRate, graph->DSPComponentMaxId);
  GraphChangeFence fence(*graph);
  const ComponentDescriptor* descriptor = FindComponentDescriptor(type);
  if (!descriptor || !IdInRange(id)) return;
  // Without memory nothing is created, as for an unknown type.
  Component* component = AllocateComponent(descriptor->StateSize);
  if (!component) return;
  graph->ComponentSlots[id] = component;
  graph->ComponentTypes[id] = type;
  if (id > graph->DSPComponentMaxId) graph->DSPComponentMaxId = id;
  component->ComponentId = id;
  component->Simulation = graph->Simulation;
  component->SampleRate = sampleRate;
  component->RecordSampleRate = recordSampleRate;
  component->PresetVersion = graph->PresetVersion;
  component->Board = &graph->Board;
  if (descriptor->ComponentInit) descriptor->ComponentInit(component);
  ZQ_TRACE(graph->Trace, L"Resulting DSPComponentMaxId = %i.\n", graph->DSPComponentMaxId);
}

void DisposeComponent(AudioGraph* graph, int32_t type, int32_t id) {
  CTraceFuncCall scope(graph->Trace, L"ZQDSPAPI_DisposeComponent");
  ZQ_TRACE(graph->Trace, L"ComponentType = %i, ComponentId = %i, DSPComponentMaxId = %i.\n", type, id,
           graph->DSPComponentMaxId);
  GraphChangeFence fence(*graph);
  const ComponentDescriptor* descriptor = FindComponentDescriptor(type);
  Component* component = ComponentAt(graph, id);
  if (!descriptor || !component) {
    ZQ_TRACE(graph->Trace, L"Failed to dispose component!\n");
    return;
  }
  ReleaseComponent(graph, descriptor, id);
  if (id >= graph->DSPComponentMaxId) graph->DSPComponentMaxId = id - 1;
  ZQ_TRACE(graph->Trace, L"Resulting DSPComponentMaxId = %i.\n", graph->DSPComponentMaxId);
}

void DisposeRemainingComponents(AudioGraph* graph) {
  for (int32_t id = 0; id < kMaxComponents; ++id) {
    if (graph->ComponentSlots[id]) ReleaseComponent(graph, FindComponentDescriptor(graph->ComponentTypes[id]), id);
  }
  graph->DSPComponentMaxId = -1;
}

void ClearComponents(AudioGraph* graph, int32_t id) {
  CTraceFuncCall scope(graph->Trace, L"ZQDSPAPI_Clear");
  if (id == -1) {
    for (int32_t i = 0; i <= graph->DSPComponentMaxId && i < kMaxComponents; ++i) {
      if (Component* c = graph->ComponentSlots[i]) StoreShared(c->ClearRequest, 1);
    }
  } else if (Component* c = ComponentAt(graph, id)) {
    StoreShared(c->ClearRequest, 1);
  }
}

void IdleComponents(AudioGraph* graph) {
  for (int32_t i = 0; i <= graph->DSPComponentMaxId && i < kMaxComponents; ++i) {
    Component* c = graph->ComponentSlots[i];
    if (c && c->ComponentIdle) c->ComponentIdle(c);
  }
  HiFi2_Board_OnIdle(&graph->Board);
}

void DispatchProcess(AudioGraph* graph, int32_t id, BufferList* buffers, StreamFormat* input, StreamFormat* output) {
  Component* c = ComponentAt(graph, id);
  if (!c || LoadShared(c->Enabled) == 0 || !c->ComponentProcess) return;
  c->ComponentProcess(c, buffers, input, output, LoadShared(graph->IsEnabled) ? 0 : 1);
}

}  // namespace zq
