// Live listening and the measurement panel. The edited presets play through the live
// engine in real time while the console's controls move (each change is sent as it is
// made; the engine answers with the block it is in), A and B side by side for an
// instant switch; the engine's CPU time per 10 ms block and its dropouts are shown.
// The measurement panel shows a measured response, the target and the prediction with
// the edited preset, fits the equalisers and loads the fitted preset as A or B.
// It joins the console through its globals (`state`, `api`, `token`, `element`, `$`,
// `showValues`, `showRefusal`, `measure`, `Plots`) and the controls' input events.
"use strict";

const live = {
  ws: null, context: null, player: null, playing: false, withB: false, heard: "a", nextId: 1,
  waiting: new Map(), sending: new Map(), bufferedMs: 0, underruns: 0,
  sent: { a: {}, b: {} },  // what the engine has of each preset, key by key
  // For tests and the display: one entry per block as it arrives.
  probe: [], moves: [],
};
window.liveProbe = live;

const BLOCK_HEADER_BYTES = 48;
const BLOCK_MS = 10;

function liveStatus(text) { $("live-status").textContent = text; }

function buildLive() {
  const views = $("views");
  const section = element("section", { id: "live" });
  views.appendChild(section);
  element("h2", {}, section, "Listen live");
  const row = element("div", { class: "row" }, section);
  const input = element("select", { id: "live-input", "aria-label": "live input" }, row);
  element("option", { value: "" }, input, "the built-in demo");
  const mode = element("select", { id: "live-mode", "aria-label": "live mode" }, row);
  for (const m of ["host", "sim", "offload"]) element("option", { value: m }, mode, m);
  const label = element("label", {}, row);
  element("input", { type: "checkbox", id: "live-with-b", checked: "" }, label);
  label.append(" B beside A");
  element("button", { id: "live-start" }, row, "Play live");
  element("button", { id: "live-stop", disabled: "" }, row, "Stop");
  element("button", { id: "live-a", class: "side on", disabled: "" }, row, "Hear A");
  element("button", { id: "live-b", class: "side", disabled: "" }, row, "Hear B");
  const stats = element("div", { class: "row" }, section);
  element("span", { id: "live-cpu" }, stats, "");
  element("span", { id: "live-status", role: "status" }, stats, "");
  element("p", { class: "note" }, section,
    "Every control change is sent to the engine as it is made and heard from the next 10 ms block " +
    "(in the DSP modes after the parameterization thread's gathering, about 20 ms). CPU is the engine's " +
    "Process time for the block against the block's 10 ms; late blocks missed their slot, lost ones the page " +
    "did not take in time, starved ones the file's reader could not supply in time (played as silence).");

  element("h2", {}, section, "Measurement and fit");
  const m1 = element("div", { class: "row" }, section);
  element("select", { id: "fit-measurement", "aria-label": "measurement file" }, m1);
  const target = element("select", { id: "fit-target", "aria-label": "target" }, m1);
  element("option", { value: "flat" }, target, "flat target");
  element("option", { value: "tilt" }, target, "tilt (dB/octave)");
  element("input", { id: "fit-tilt", type: "number", step: "0.1", value: "-0.5", "aria-label": "tilt" }, m1);
  const path = element("select", { id: "fit-input", "aria-label": "the chain's path" }, m1);
  element("option", { value: "left" }, path, "left input to left output");
  element("option", { value: "centre" }, path, "both inputs (centre) to left output");
  const smoothing = element("select", { id: "fit-smoothing", "aria-label": "smoothing" }, m1);
  for (const n of [3, 6, 12]) element("option", { value: n }, smoothing, `1/${n} octave`);
  smoothing.value = "6";
  const m2 = element("div", { class: "row" }, section);
  m2.append("band ");
  element("input", { id: "fit-low", type: "number", value: "200", "aria-label": "band low Hz" }, m2);
  m2.append(" to ");
  element("input", { id: "fit-high", type: "number", value: "10000", "aria-label": "band high Hz" }, m2);
  m2.append(" Hz, boost at most ");
  element("input", { id: "fit-boost", type: "number", value: "6", step: "0.5", "aria-label": "boost limit dB" }, m2);
  m2.append(" dB; keep ");
  for (let k = 1; k <= 6; k++) {
    const l = element("label", {}, m2);
    element("input", { type: "checkbox", id: `fit-lock-${k}` }, l);
    l.append(` eq${k} `);
  }
  const m3 = element("div", { class: "row" }, section);
  element("button", { id: "fit-predict" }, m3, "Show the prediction");
  element("button", { id: "fit-run" }, m3, "Fit the edited preset");
  element("button", { id: "fit-as-a", disabled: "" }, m3, "Load the fit as A");
  element("button", { id: "fit-as-b", disabled: "" }, m3, "Load the fit as B");
  element("pre", { id: "fit-report" }, section).style.whiteSpace = "pre-wrap";
  for (const id of ["fit-tilt", "fit-low", "fit-high", "fit-boost"]) $(id).style.width = "6em";
  element("div", { id: "fit-plot" }, section);

  $("live-start").onclick = startLive;
  $("live-stop").onclick = stopLive;
  $("live-a").onclick = () => hear("a");
  $("live-b").onclick = () => hear("b");
  $("fit-predict").onclick = () => runFit(false);
  $("fit-run").onclick = () => runFit(true);
  $("fit-as-a").onclick = () => takeFit("a");
  $("fit-as-b").onclick = () => takeFit("b");
  // After the console's own handler has changed the edited preset.
  $("controls").addEventListener("input", (event) => {
    const key = event.target.dataset.key;
    if (key) controlMoved(state.edited, key);
  });
  // Presets also change without a control moving (a file loaded, A and B swapped, a fit
  // taken): what differs from what the engine has is sent.
  setInterval(syncPresets, 200);
  listLiveFiles();
}

async function listLiveFiles() {
  try {
    const files = await api("GET", "files");
    for (const name of files.sounds) element("option", { value: name }, $("live-input"), name);
    const found = await api("GET", "measurements");
    for (const name of found.measurements) {
      element("option", { value: name }, $("fit-measurement"), name);
      element("option", { value: name }, $("fit-target"), `target ${name}`);
    }
  } catch (error) {
    liveStatus(error.message);
  }
}

// --- the engine's stream -----------------------------------------------------------
function request(message) {
  if (!live.ws || live.ws.readyState !== WebSocket.OPEN) return Promise.reject(new Error("nothing is playing"));
  const id = live.nextId++;
  live.ws.send(JSON.stringify(Object.assign({ id }, message)));
  return new Promise((resolve, reject) => live.waiting.set(id, { resolve, reject }));
}

async function startAudio() {
  if (live.context) return;
  live.context = new AudioContext({ sampleRate: 48000, latencyHint: "interactive" });
  await live.context.audioWorklet.addModule("/live_worklet.js");
  live.player = new AudioWorkletNode(live.context, "live-player", { outputChannelCount: [2] });
  live.player.port.onmessage = (event) => {
    live.bufferedMs = event.data.bufferedFrames / 48;
    live.underruns = event.data.underruns;
    live.droppedMs = event.data.dropped / 48;
  };
  live.player.connect(live.context.destination);
}

function takeBlock(buffer) {
  const header = new DataView(buffer, 0, BLOCK_HEADER_BYTES);
  const samples = new Float32Array(buffer.slice(BLOCK_HEADER_BYTES));
  let sum = 0;
  for (let i = 0; i < samples.length; i++) sum += samples[i] * samples[i];
  const block = {
    arrived: performance.now(), index: Number(header.getBigUint64(8, true)), heard: header.getUint32(4, true) ? "b" : "a",
    cpuMs: header.getUint32(32, true) / 1e6, late: header.getUint32(36, true), lost: header.getUint32(40, true),
    starved: header.getUint32(44, true),
    levelDb: 10 * Math.log10(sum / samples.length + 1e-20), bufferedMs: live.bufferedMs,
  };
  live.probe.push(block);
  if (live.probe.length > 3000) live.probe.splice(0, 1000);
  if (live.player) live.player.port.postMessage(samples, [samples.buffer]);
  if (block.index % 10 === 0) {
    const recent = live.probe.slice(-10);
    const cpu = Math.max(...recent.map((b) => b.cpuMs));
    $("live-cpu").textContent = `CPU ${cpu.toFixed(2)} ms of ${BLOCK_MS} ms (${(10 * cpu).toFixed(1)} %), ` +
      `late ${block.late}, lost ${block.lost}, starved ${block.starved}, page underruns ${live.underruns}, buffer ${live.bufferedMs.toFixed(0)} ms ` +
      `(${(live.droppedMs || 0).toFixed(0)} ms skipped to keep the delay short), ` +
      `hearing ${block.heard.toUpperCase()}`;
  }
}

async function startLive() {
  if (live.ws) await stopLive();
  live.withB = $("live-with-b").checked;
  try {
    await startAudio();
    await live.context.resume();
  } catch (error) {
    liveStatus(`no audio output in this page (${error.message}); the blocks are still received`);
  }
  live.ws = new WebSocket(`ws://${location.host}/api/live?token=${encodeURIComponent(token)}`);
  live.ws.binaryType = "arraybuffer";
  live.ws.onmessage = (event) => {
    if (typeof event.data !== "string") return takeBlock(event.data);
    const message = JSON.parse(event.data);
    const waiter = live.waiting.get(message.id);
    if (waiter) {
      live.waiting.delete(message.id);
      message.error ? waiter.reject(Object.assign(new Error(message.error), { key: message.key })) : waiter.resolve(message);
    } else if (message.stopped) {
      liveStatus(message.stopped);
    }
  };
  await new Promise((resolve, reject) => { live.ws.onopen = resolve; live.ws.onerror = reject; });
  liveStatus("starting…");
  live.ws.onclose = () => endRequests("the connection to the console closed");
  try {
    // What the engine starts with; a control moved while it starts is sent after.
    const a = structuredClone(state.presets.a), b = live.withB ? structuredClone(state.presets.b) : null;
    const started = await request({ start: { a, b, input: $("live-input").value, mode: $("live-mode").value } });
    live.sent = { a, b: b || {} };
    live.playing = true;
    live.heard = "a";
    liveStatus(["playing live", ...started.started.notes].join("; "));
    $("live-stop").disabled = false;
    $("live-a").disabled = !live.withB;
    $("live-b").disabled = !live.withB;
    $("live-a").classList.add("on");
    $("live-b").classList.remove("on");
  } catch (error) {
    liveStatus(error.message);
  }
}

// Nothing more is answered: every change waiting for its answer is dropped.
function endRequests(why) {
  live.playing = false;
  for (const waiter of live.waiting.values()) waiter.reject(new Error(why));
  live.waiting.clear();
  live.sending.clear();
}

async function stopLive() {
  endRequests("stopped");
  if (live.ws) {
    live.ws.onclose = null;
    live.ws.close();
    live.ws = null;
  }
  if (live.player) live.player.port.postMessage("reset");
  $("live-stop").disabled = true;
  $("live-a").disabled = $("live-b").disabled = true;
  liveStatus("stopped");
}

async function hear(side) {
  try {
    await request({ listen: side });
    live.heard = side;
    $("live-a").classList.toggle("on", side === "a");
    $("live-b").classList.toggle("on", side === "b");
  } catch (error) {
    liveStatus(error.message);
  }
}

// One change in flight per key; a newer value of the same key waits for the answer
// and replaces any older one still waiting, so a dragged slider never queues up.
function controlMoved(side, key) {
  if (!live.playing || (side === "b" && !live.withB)) return;
  const value = structuredClone(state.presets[side][key]);
  if (JSON.stringify(value) === JSON.stringify(live.sent[side][key])) return;
  live.moves.push({ at: performance.now(), side, key });
  const id = `${side}.${key}`;
  const busy = live.sending.has(id);
  live.sending.set(id, value);
  if (!busy) sendLatest(side, key, id);
}

async function sendLatest(side, key, id) {
  while (live.sending.has(id)) {
    const value = live.sending.get(id);
    // Taken as sent: a refused value is not sent again until it changes.
    live.sent[side][key] = value;
    try {
      await request({ set: { side, key, value } });
      if (side === state.edited) showRefusal(key, "");
    } catch (error) {
      if (live.playing && side === state.edited) showRefusal(key, error.message);
    }
    if (live.sending.get(id) === value) live.sending.delete(id);
  }
}

function syncPresets() {
  if (!live.playing) return;
  for (const side of live.withB ? ["a", "b"] : ["a"]) {
    for (const key of Object.keys(state.presets[side])) controlMoved(side, key);
  }
}

// --- measurement, prediction, fit ----------------------------------------------------------
async function runFit(fit) {
  const target = $("fit-target").value === "tilt" ? `tilt=${$("fit-tilt").value}` : $("fit-target").value;
  const lock = [1, 2, 3, 4, 5, 6].filter((k) => $(`fit-lock-${k}`).checked);
  $("fit-report").textContent = fit ? "fitting…" : "measuring…";
  try {
    const result = await api("POST", "fit", {
      measurement: $("fit-measurement").value, target, preset: state.presets[state.edited], fit,
      band: [Number($("fit-low").value), Number($("fit-high").value)], smoothing: Number($("fit-smoothing").value),
      max_boost: Number($("fit-boost").value), lock, input: $("fit-input").value });
    $("fit-report").textContent = result.report.join("\n");
    live.fitted = result.values;
    $("fit-as-a").disabled = $("fit-as-b").disabled = !result.values;
    drawFit(result.curves, fit);
  } catch (error) {
    $("fit-report").textContent = error.message;
  }
}

// The live engine takes the fitted values at its next look (syncPresets).
function takeFit(side) {
  state.presets[side] = structuredClone(live.fitted);
  if (state.edited === side) showValues();
  state.plots[side] = null;
  measure(side);
}

// Drawn with the console's plots (uPlot): zoom, readout and CSV export as every plot has.
function drawFit(curves, fitted) {
  const box = $("fit-plot");
  box.textContent = "";
  // The measurement is drawn at the prediction's mean level, as the target is, so that
  // the shapes compare on one scale.
  const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
  const shift = mean(curves.prediction_start) - mean(curves.measurement);
  const shifted = curves.measurement.map((v) => v + shift);
  const series = [
    { label: `measurement (${shift >= 0 ? "+" : ""}${shift.toFixed(1)} dB)`, colour: "#7f7f7f", values: shifted },
    { label: "target, at the prediction's level", colour: "#000000", dash: [5, 3], values: curves.target },
    { label: "prediction, edited preset", colour: "#1f77b4", values: curves.prediction_start },
  ];
  if (fitted) series.push({ label: "prediction, fitted preset", colour: "#d62728", values: curves.prediction_fitted });
  const all = series.flatMap((s) => s.values);
  const y0 = Math.floor(Math.min(...all) / 5) * 5 - 5, y1 = Math.ceil(Math.max(...all) / 5) * 5 + 5;
  Plots.create(box, { id: "fit-chart", title: "Measurement, target and prediction (smoothed)",
                      xName: "frequency (Hz)", yLabel: "level (dB)", yUnit: "dB", log: true,
                      data: [curves.hz].concat(series.map((s) => s.values)),
                      series: series.map(({ label, colour, dash }) => ({ label, colour, dash })),
                      yRange: [y0, y1], csvName: "fit" });
}

// The console builds its controls in its own start; the live panel joins once they exist.
const waitForControls = setInterval(() => {
  if (typeof state !== "undefined" && state.schema && $("controls").children.length) {
    clearInterval(waitForControls);
    buildLive();
  }
}, 50);
