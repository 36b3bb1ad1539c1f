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

// The envelope recursions of a chunk and the gain recursions of the chunk before it
// run in one loop: four independent recursions instead of two, so that each one's
// latency hides behind the others. A chunk's envelopes read its input before any gain
// touches it (the gains of a chunk are applied only in the next chunk's loop, or after
// the last), so the words are those of the plain order: envelopes, targets, gains.
void ProcessLimiterPairStaged(const LimiterLane& first, const LimiterLane& second, int32_t n, LimiterTargetsFn targets) {
  Channel p, q;
  Open(p, first);
  Open(q, second);
  int32_t pending = 0;  // samples of the previous chunk whose gains are still to apply
  int32_t* px = p.buffer;
  int32_t* qy = q.buffer;
  for (int32_t done = 0; done < n; done += kChunk) {
    const int32_t m = n - done < kChunk ? n - done : kChunk;
    const int32_t* x = p.buffer + done;
    const int32_t* y = q.buffer + done;
    int32_t i = 0;
    for (; i < m && i < pending; ++i) {
      p.envelope = Smooth(p.envelope, Magnitude(x[i]), p.a, p.r, p.left1);
      q.envelope = Smooth(q.envelope, Magnitude(y[i]), q.a, q.r, q.left1);
      p.envelopes[i] = p.envelope;
      q.envelopes[i] = q.envelope;
      p.gain = Smooth(p.gain, p.targets[i], p.a, p.r, p.left1);
      q.gain = Smooth(q.gain, q.targets[i], q.a, q.r, q.left1);
      px[i] = Apply(p.gain, px[i]);
      qy[i] = Apply(q.gain, qy[i]);
    }
    for (int32_t j = i; j < m; ++j) {
      p.envelope = Smooth(p.envelope, Magnitude(x[j]), p.a, p.r, p.left1);
      q.envelope = Smooth(q.envelope, Magnitude(y[j]), q.a, q.r, q.left1);
      p.envelopes[j] = p.envelope;
      q.envelopes[j] = q.envelope;
    }
    for (int32_t j = i; j < pending; ++j) {
      p.gain = Smooth(p.gain, p.targets[j], p.a, p.r, p.left1);
      q.gain = Smooth(q.gain, q.targets[j], q.a, q.r, q.left1);
      px[j] = Apply(p.gain, px[j]);
      qy[j] = Apply(q.gain, qy[j]);
    }
    targets(*p.params, p.envelopes, p.targets, m);
    targets(*q.params, q.envelopes, q.targets, m);
    pending = m;
    px = p.buffer + done;
    qy = q.buffer + done;
  }
  for (int32_t j = 0; j < pending; ++j) {
    p.gain = Smooth(p.gain, p.targets[j], p.a, p.r, p.left1);
    q.gain = Smooth(q.gain, q.targets[j], q.a, q.r, q.left1);
    px[j] = Apply(p.gain, px[j]);
    qy[j] = Apply(q.gain, qy[j]);
  }
  Close(p, *first.limiter);
  Close(q, *second.limiter);
}

}  // namespace zq
