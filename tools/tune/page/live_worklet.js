// The live engine's audio in the page: blocks arrive over the WebSocket and are played
// through a small jitter buffer. Playing starts once PRIME_FRAMES are buffered; an empty
// buffer plays silence and primes again (an underrun, counted); a buffer beyond
// MAX_FRAMES (the network held blocks back, then sent them at once) drops its oldest
// frames down to the prime level. The engine keeps to the system's clock and the page
// plays on the audio device's, which drift apart: above SLIP_FRAMES one frame of each
// 128-frame quantum is skipped (0.8 % faster, not heard), so the delay stays near the
// prime level instead of creeping up to MAX_FRAMES and dropping a piece at once; a
// device that plays late under load (its frames then come in bursts) makes it skip up to
// four frames a quantum, the further above SLIP_FRAMES, the more.
"use strict";

const PRIME_FRAMES = 1920;   // 40 ms at 48 kHz
const SLIP_FRAMES = 2880;    // 60 ms
const MAX_FRAMES = 5760;     // 120 ms: with the blocks' travel, a change is heard within 150 ms
const CAPACITY = 16384;

class LivePlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.left = new Float32Array(CAPACITY);
    this.right = new Float32Array(CAPACITY);
    this.read = 0;
    this.count = 0;
    this.playing = false;
    this.underruns = 0;
    this.dropped = 0;
    this.slipped = 0;
    this.sinceReport = 0;
    this.port.onmessage = (event) => this.take(event.data);
  }

  take(samples) {
    if (samples === "reset") {
      this.count = 0;
      this.playing = false;
      return;
    }
    const frames = samples.length / 2;
    if (this.count + frames > MAX_FRAMES) {
      const drop = this.count + frames - PRIME_FRAMES;
      const dropNow = Math.min(drop, this.count);
      this.read = (this.read + dropNow) % CAPACITY;
      this.count -= dropNow;
      this.dropped += dropNow;
    }
    let write = (this.read + this.count) % CAPACITY;
    for (let i = 0; i < frames; i++) {
      this.left[write] = samples[2 * i];
      this.right[write] = samples[2 * i + 1];
      write = (write + 1) % CAPACITY;
    }
    this.count = Math.min(CAPACITY, this.count + frames);
    if (!this.playing && this.count >= PRIME_FRAMES) this.playing = true;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const n = out[0].length;
    if (this.playing && this.count > SLIP_FRAMES) {
      const skip = Math.min(4, Math.ceil((this.count - SLIP_FRAMES) / 720));
      this.read = (this.read + skip) % CAPACITY;
      this.count -= skip;
      this.slipped += skip;
    }
    for (let i = 0; i < n; i++) {
      let l = 0, r = 0;
      if (this.playing && this.count > 0) {
        l = this.left[this.read];
        r = this.right[this.read];
        this.read = (this.read + 1) % CAPACITY;
        this.count--;
      } else if (this.playing) {
        this.playing = false;
        this.underruns++;
      }
      out[0][i] = l;
      if (out.length > 1) out[1][i] = r;
    }
    this.sinceReport += n;
    if (this.sinceReport >= 4800) {
      this.sinceReport = 0;
      this.port.postMessage({ bufferedFrames: this.count, underruns: this.underruns,
                              dropped: this.dropped + this.slipped });
    }
    return true;
  }
}

registerProcessor("live-player", LivePlayer);
