// A/B listening in lock-step: both renders play on one audio clock, each cut into
// chunks of CHUNK_S that are fetched (range requests) and decoded just ahead of the
// playing position and scheduled back to back at the same clock times for A and B,
// so that the two stay sample-aligned for as long as they play, and a render of any
// length costs the page a few chunks of memory. "Hear A" / "Hear B" only move two
// gains, with a short crossfade against a click. Each side's gain also carries its
// level match (the louder render turned down to the quieter one's integrated loudness).
"use strict";

// The renderer's WAV output: the format and where its samples lie.
class WavSource {
  static HEAD_BYTES = 65536;   // the header and any chunks before the samples fit in this

  constructor(url, token) {
    this.url = url;
    this.token = token;
  }

  async bytes(first, last) {
    const answer = await fetch(this.url, { headers: { "X-Console-Token": this.token, Range: `bytes=${first}-${last}` } });
    if (answer.status !== 206 && answer.status !== 200) throw new Error(`the render cannot be fetched (${answer.status})`);
    return new DataView(await answer.arrayBuffer());
  }

  async open() {
    const head = await this.bytes(0, WavSource.HEAD_BYTES - 1);
    const tag = (at) => String.fromCharCode(head.getUint8(at), head.getUint8(at + 1), head.getUint8(at + 2),
                                            head.getUint8(at + 3));
    if (tag(0) !== "RIFF" || tag(8) !== "WAVE") throw new Error("the render is not a WAV file");
    for (let at = 12; at + 8 <= head.byteLength;) {
      const size = head.getUint32(at + 4, true);
      if (tag(at) === "fmt ") {
        let format = head.getUint16(at + 8, true);
        this.channels = head.getUint16(at + 10, true);
        this.rate = head.getUint32(at + 12, true);
        this.frameBytes = head.getUint16(at + 20, true);
        this.bits = head.getUint16(at + 22, true);
        if (format === 0xfffe) format = head.getUint16(at + 32, true);  // the extensible form's sub-format
        this.float = format === 3;
        if (!(format === 1 || (this.float && this.bits === 32)) || ![16, 24, 32].includes(this.bits)) {
          throw new Error(`the page plays 16-, 24- and 32-bit WAV renders, not format ${format}/${this.bits}`);
        }
      } else if (tag(at) === "data") {
        this.dataStart = at + 8;
        this.frames = Math.floor(size / this.frameBytes);
        return this;
      }
      at += 8 + size + (size & 1);
    }
    throw new Error("the render's samples were not found");
  }

  // Frames [first, first + count) as an AudioBuffer of `context`.
  async chunk(context, first, count) {
    count = Math.min(count, this.frames - first);
    const start = this.dataStart + first * this.frameBytes;
    const data = await this.bytes(start, start + count * this.frameBytes - 1);
    const buffer = context.createBuffer(this.channels, count, this.rate);
    const width = this.bits / 8;
    for (let c = 0; c < this.channels; c++) {
      const out = buffer.getChannelData(c);
      for (let i = 0, at = c * width; i < count; i++, at += this.frameBytes) {
        if (this.float) out[i] = data.getFloat32(at, true);
        else if (width === 2) out[i] = data.getInt16(at, true) / 32768;
        else if (width === 3) out[i] = ((data.getInt8(at + 2) << 16) | (data.getUint16(at, true))) / 8388608;
        else out[i] = data.getInt32(at, true) / 2147483648;
      }
    }
    return buffer;
  }
}

class ABPlayer {
  static CROSSFADE_S = 0.02;
  static CHUNK_S = 4;        // seconds of each render decoded at a time
  static AHEAD_S = 6;        // scheduled at least this far ahead of the playing position
  static START_DELAY_S = 0.1;

  constructor() {
    this.context = null;
    this.sources = null;     // {a, b}: WavSource
    this.match = { a: 1, b: 1 };
    this.heard = "a";
    this.playback = null;    // the current run: gains, scheduled chunks, clock origin
    this.offset = 0;         // position (s) while paused
    this.onEnd = null;
  }

  // Opens both renders (their URLs, with `token`); `matchDb` are the level-match gains.
  async load(urlA, urlB, token, matchDb) {
    this.stop();
    const [a, b] = await Promise.all([new WavSource(urlA, token).open(), new WavSource(urlB, token).open()]);
    if (a.rate !== b.rate) throw new Error(`A is at ${a.rate} Hz and B at ${b.rate} Hz`);
    if (!this.context || this.context.sampleRate !== a.rate) {
      if (this.context) await this.context.close();
      // The renders' own rate: nothing is resampled in the page.
      this.context = new AudioContext({ sampleRate: a.rate });
    }
    this.sources = { a, b };
    this.match = { a: 10 ** (matchDb.a / 20), b: 10 ** (matchDb.b / 20) };
    this.offset = 0;
  }

  get rate() { return this.sources ? this.sources.a.rate : 0; }
  get frames() { return this.sources ? Math.min(this.sources.a.frames, this.sources.b.frames) : 0; }
  get duration() { return this.sources ? this.frames / this.rate : 0; }
  get playing() { return this.playback !== null; }
  get gains() { return this.playback ? this.playback.gains : null; }

  position() {
    if (!this.playing) return this.offset;
    if (!this.playback.started) return this.playback.from;
    return Math.max(0, Math.min(this.duration, this.context.currentTime - this.playback.origin));
  }

  async play(from = this.offset) {
    if (!this.sources) return;
    this.stop();
    await this.context.resume();
    const run = { gains: {}, nodes: [], next: Math.min(Math.round(from * this.rate), this.frames), origin: 0,
                  from, started: false, scheduledUntil: 0, timer: null, busy: false };
    for (const side of ["a", "b"]) {
      run.gains[side] = this.context.createGain();
      run.gains[side].gain.value = side === this.heard ? this.match[side] : 0;
      run.gains[side].connect(this.context.destination);
    }
    this.playback = run;
    // The first chunk is decoded before the clock origin is set, so its start is not late.
    const first = await this.decodeNext(run);
    if (this.playback !== run) return;
    // On a whole frame of the clock, so that every chunk starts on one and the chunks
    // join without a fraction of a sample between them.
    const startFrame = Math.ceil((this.context.currentTime + ABPlayer.START_DELAY_S) * this.rate);
    run.origin = (startFrame - first.first) / this.rate;
    run.started = true;
    this.schedule(run, first);
    run.timer = setInterval(() => this.keepAhead(run), 250);
    this.keepAhead(run);
  }

  async decodeNext(run) {
    const count = Math.round(ABPlayer.CHUNK_S * this.rate);
    const first = run.next;
    const [a, b] = await Promise.all([this.sources.a.chunk(this.context, first, count),
                                      this.sources.b.chunk(this.context, first, count)]);
    run.next = first + Math.min(a.length, b.length);
    return { first, a, b };
  }

  // Both sides' chunk start at the same clock time, so they stay in step.
  schedule(run, chunk) {
    const at = run.origin + chunk.first / this.rate;
    for (const side of ["a", "b"]) {
      const node = this.context.createBufferSource();
      node.buffer = chunk[side];
      node.connect(run.gains[side]);
      node.start(Math.max(at, this.context.currentTime));
      node.endsAt = at + chunk[side].length / this.rate;
      run.nodes.push(node);
    }
    run.scheduledUntil = at + chunk.a.length / this.rate;
  }

  async keepAhead(run) {
    if (run.busy || this.playback !== run) return;
    run.busy = true;
    try {
      while (this.playback === run && run.next < this.frames &&
             run.scheduledUntil - this.context.currentTime < ABPlayer.AHEAD_S) {
        const chunk = await this.decodeNext(run);
        if (this.playback !== run) return;
        this.schedule(run, chunk);
      }
      // Chunks already played are let go.
      const now = this.context.currentTime;
      for (const node of run.nodes) if (node.endsAt <= now) node.disconnect();
      run.nodes = run.nodes.filter((node) => node.endsAt > now);
      if (run.next >= this.frames && this.context.currentTime >= run.scheduledUntil) {
        this.offset = 0;
        this.stop();
        if (this.onEnd) this.onEnd();
      }
    } finally {
      run.busy = false;
    }
  }

  pause() {
    if (!this.playing) return;
    this.offset = this.position();
    this.stop();
  }

  // Plays on from `seconds` (or starts from there when paused).
  seek(seconds) {
    const at = Math.max(0, Math.min(seconds, this.duration));
    if (this.playing) this.play(at); else this.offset = at;
  }

  // Crossfades to `side`; the music goes on from the same sample.
  hear(side) {
    this.heard = side;
    if (!this.playing) return;
    const now = this.context.currentTime;
    for (const s of ["a", "b"]) {
      const g = this.playback.gains[s].gain;
      g.cancelScheduledValues(now);
      g.setValueAtTime(g.value, now);
      g.linearRampToValueAtTime(s === side ? this.match[s] : 0, now + ABPlayer.CROSSFADE_S);
    }
  }

  stop() {
    const run = this.playback;
    if (!run) return;
    this.playback = null;
    clearInterval(run.timer);
    for (const node of run.nodes) {
      node.stop();
      node.disconnect();
    }
    for (const gain of Object.values(run.gains)) gain.disconnect();
  }
}
