#include "fake_component.h"

#include <atomic>
#include <cstring>

namespace zq::test {
namespace {

std::atomic<int> g_disposed{0};

void FakeProcess(Component* c, BufferList* buffers, StreamFormat*, StreamFormat* output, int32_t bypass) {
  FakeComponentState* s = AsFake(c);
  ++s->processCalls;
  s->framesSeen += output->FrameCount;
  if (output->FrameCount > s->largestPiece) s->largestPiece = output->FrameCount;
  s->lastBypass = bypass;
  for (int32_t i = 0; i < output->FrameCount; ++i) buffers->Channels[0][i] += 0x100;
}

void FakeIdle(Component* c) { ++AsFake(c)->idleCalls; }

int32_t FakeSetParameter(Component* c, int32_t code, int32_t channel, const uint8_t*, int32_t size, int32_t rate) {
  FakeComponentState* s = AsFake(c);
  s->lastParamCode = code;
  s->lastParamChannel = channel;
  s->lastParamSampleRate = rate;
  return size;
}

int64_t FakeReadWriteData(Component* c, int32_t type, const uint8_t*, int32_t size, uint8_t* output) {
  FakeComponentState* s = AsFake(c);
  s->lastDataType = type;
  s->lastDataSize = size;
  if (output) std::memcpy(output, &type, 4);
  return 4 + static_cast<int64_t>(size);
}

void FakeInit(Component* c) {
  c->Enabled = 1;
  c->ComponentProcess = FakeProcess;
  c->ComponentIdle = FakeIdle;
  c->ComponentSetParameter = FakeSetParameter;
  c->ComponentReadWriteData = FakeReadWriteData;
}

void FakeDispose(Component*) { ++g_disposed; }

const ComponentDescriptor kFakeDescriptor{sizeof(FakeComponentState), FakeInit, FakeDispose};

}  // namespace

FakeComponentType::FakeComponentType() { RegisterComponentType(kFakeComponentType, &kFakeDescriptor); }
FakeComponentType::~FakeComponentType() { RegisterComponentType(kFakeComponentType, nullptr); }
int FakeComponentType::DisposeCount() { return g_disposed.load(); }

}  // namespace zq::test
