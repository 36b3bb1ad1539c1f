#include "effect/limiter_pair.h"

#include "effect/limiter_steps.h"

namespace zq {
namespace {

using namespace limiter_steps;

constexpr int32_t kChunk = 128;

struct Channel {
  const LimiterParams* params;
  int32_t a, r, left1;
  int32_t envelope, gain;
  int32_t* buffer;
  int32_t envelopes[kChunk];
  int32_t targets[kChunk];
};

void Open(Channel& c, const LimiterLane& lane) {
  const int32_t* w = lane.limiter->Params->Words;
  c.params = lane.limiter->Params;
  c.a = w[kA];
  c.r = w[kR];
  c.left1 = w[kSh1] & 31;  // shifts read from a received block are kept in the word's range
  c.envelope = lane.limiter->Envelope[0];
  c.gain = lane.limiter->Gain[0];
  c.buffer = lane.buffer;
}

void Close(const Channel& c, Limiter& limiter) {
  limiter.Envelope[0] = limiter.Envelope[1] = c.envelope;
  limiter.Gain[0] = limiter.Gain[1] = c.gain;
}

}  // namespace

void LimiterTargetsPortable(const LimiterParams& params, const int32_t* envelopes, int32_t* targets, int32_t n) {
  const int32_t left2 = params.Words[kSh2] & 31;
  for (int32_t i = 0; i < n; ++i) targets[i] = Target(params.Words, left2, envelopes[i]);
}

void ProcessLimiterPairStaged(const LimiterLane& first, const LimiterLane& second, int32_t n, LimiterTargetsFn targets) {
  Channel p, q;
  Open(p, first);
  Open(q, second);
  for (int32_t done = 0; done < n; done += kChunk) {
    const int32_t m = n - done < kChunk ? n - done : kChunk;
    int32_t* x = p.buffer + done;
    int32_t* y = q.buffer + done;
    for (int32_t i = 0; i < m; ++i) {
      p.envelope = Smooth(p.envelope, Magnitude(x[i]), p.a, p.r, p.left1);
      q.envelope = Smooth(q.envelope, Magnitude(y[i]), q.a, q.r, q.left1);
      p.envelopes[i] = p.envelope;
      q.envelopes[i] = q.envelope;
    }
    targets(*p.params, p.envelopes, p.targets, m);
    targets(*q.params, q.envelopes, q.targets, m);
    for (int32_t i = 0; i < m; ++i) {
      p.gain = Smooth(p.gain, p.targets[i], p.a, p.r, p.left1);
      q.gain = Smooth(q.gain, q.targets[i], q.a, q.r, q.left1);
      x[i] = Apply(p.gain, x[i]);
      y[i] = Apply(q.gain, y[i]);
    }
  }
  Close(p, *first.limiter);
  Close(q, *second.limiter);
}

}  // namespace zq
