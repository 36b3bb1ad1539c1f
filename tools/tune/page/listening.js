// A/B listening in lock-step: both renders are decoded and started at the same
// moment of one audio clock, so they stay sample-aligned for as long as they play;
// "Hear A" / "Hear B" only move two gains, with a short crossfade against a click.
// Each side's gain also carries its level match (the louder render turned down to the
// quieter one's integrated loudness).
"use strict";

class ABPlayer {
  static CROSSFADE_S = 0.02;

  constructor() {
    this.context = null;
    this.buffers = { a: null, b: null };
    this.match = { a: 1, b: 1 };
    this.heard = "a";
    this.sources = null;
    this.gains = null;
    this.startedAt = 0;   // context time at which offset 0 of the renders would have played
    this.offset = 0;      // position (s) while paused
    this.onEnd = null;
  }

  // Decodes both renders (ArrayBuffers) at `rate`, the renders' own rate, so that the
  // page does not resample them; `matchDb` are the level-match gains in dB.
  async load(a, b, rate, matchDb) {
    this.stop();
    if (!this.context || this.context.sampleRate !== rate) {
      if (this.context) await this.context.close();
      this.context = new AudioContext({ sampleRate: rate });
    }
    const [bufferA, bufferB] = await Promise.all([this.context.decodeAudioData(a), this.context.decodeAudioData(b)]);
    this.buffers = { a: bufferA, b: bufferB };
    this.match = { a: 10 ** (matchDb.a / 20), b: 10 ** (matchDb.b / 20) };
    this.offset = 0;
  }

  get duration() {
    return this.buffers.a ? Math.min(this.buffers.a.duration, this.buffers.b.duration) : 0;
  }

  get playing() { return this.sources !== null; }

  position() {
    if (!this.playing) return this.offset;
    return Math.min(this.duration, this.context.currentTime - this.startedAt);
  }

  async play(from = this.offset) {
    if (!this.buffers.a) return;
    this.stop();
    await this.context.resume();
    const at = this.context.currentTime + 0.05;  // both are scheduled before either starts
    const offset = Math.max(0, Math.min(from, this.duration));
    this.sources = {};
    this.gains = {};
    for (const side of ["a", "b"]) {
      const source = this.context.createBufferSource();
      source.buffer = this.buffers[side];
      const gain = this.context.createGain();
      gain.gain.value = side === this.heard ? this.match[side] : 0;
      source.connect(gain).connect(this.context.destination);
      source.start(at, offset);
      this.sources[side] = source;
      this.gains[side] = gain;
    }
    this.startedAt = at - offset;
    const sources = this.sources;
    sources.a.onended = () => {
      if (this.sources !== sources) return;  // stopped for a pause or a seek
      this.offset = 0;
      this.release();
      if (this.onEnd) this.onEnd();
    };
  }

  pause() {
    if (!this.playing) return;
    this.offset = this.position();
    this.stop();
  }

  seek(seconds) {
    if (this.playing) this.play(seconds); else this.offset = Math.max(0, Math.min(seconds, this.duration));
  }

  // Crossfades to `side`; the music goes on from the same sample.
  hear(side) {
    this.heard = side;
    if (!this.playing) return;
    const now = this.context.currentTime;
    for (const s of ["a", "b"]) {
      const g = this.gains[s].gain;
      g.cancelScheduledValues(now);
      g.setValueAtTime(g.value, now);
      g.linearRampToValueAtTime(s === side ? this.match[s] : 0, now + ABPlayer.CROSSFADE_S);
    }
  }

  stop() {
    if (!this.sources) return;
    for (const source of Object.values(this.sources)) {
      source.onended = null;
      source.stop();
    }
    this.release();
  }

  release() {
    if (!this.sources) return;
    for (const side of ["a", "b"]) {
      this.sources[side].disconnect();
      this.gains[side].disconnect();
    }
    this.sources = null;
    this.gains = null;
  }
}
