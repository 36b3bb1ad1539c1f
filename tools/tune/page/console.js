// The tuning console's page: preset controls, live response plots of A (and B), the
// A/B render with level-matched playback, the levels over time and the cue check.
// Everything is drawn here as SVG; nothing is fetched from anywhere but this server.
"use strict";

const token = new URLSearchParams(location.search).get("token") || "";
const state = { schema: null, presets: { a: null, b: null }, edited: "a", plots: { a: null, b: null },
                render: null, listening: "a" };
const $ = (id) => document.getElementById(id);
const SVG = "http://www.w3.org/2000/svg";
const COLOURS = ["#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#17becf", "#8c564b", "#e377c2",
                 "#7f7f7f", "#bcbd22"];

async function api(method, path, body, query = {}) {
  const params = new URLSearchParams(query);
  const options = { method, headers: { "X-Console-Token": token } };
  if (body !== undefined) {
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  const answer = await fetch(`/api/${path}?${params}`, options);
  const data = await answer.json();
  if (!answer.ok) throw Object.assign(new Error(data.error), { status: answer.status, key: data.key });
  return data;
}

function status(text) { $("status").textContent = text; }

function element(tag, attributes = {}, parent = null, text = "") {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text) e.textContent = text;
  if (parent) parent.appendChild(e);
  return e;
}

function svgElement(tag, attributes, parent, text = "") {
  const e = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text) e.textContent = text;
  parent.appendChild(e);
  return e;
}

// --- controls -------------------------------------------------------------------
function buildControls() {
  const box = $("controls");
  for (const key of state.schema.keys) {
    const div = element("div", { class: "key", id: `key-${key.key}` }, box);
    const h = element("h3", {}, div, key.key + " ");
    element("small", {}, h, key.description);
    if (key.kind === "switch") {
      const label = element("label", {}, div);
      element("input", { type: "checkbox", "data-key": key.key, "data-index": 0 }, label);
      label.append(" on");
    } else {
      if (key.kind === "band") {
        const select = element("select", { "data-key": key.key, "data-index": 0, "aria-label": `${key.key} type` }, div);
        for (const t of key.types) element("option", { value: t }, select, t);
      }
      key.fields.forEach((field, i) => {
        const index = key.kind === "band" ? i + 1 : i;
        const row = element("div", { class: "field" }, div);
        element("span", {}, row, field.name);
        // Frequencies slide on a log scale, as they are heard and plotted.
        const slider = field.unit === "Hz"
          ? { min: 0, max: LOG_STEPS, step: 1, "data-log": `${field.min} ${field.max}` }
          : { min: field.min, max: field.max, step: field.step };
        element("input", Object.assign(slider, { type: "range", "data-key": key.key, "data-index": index,
                                                 "aria-label": `${key.key} ${field.name} slider` }), row);
        element("input", { type: "number", step: field.step, "data-key": key.key, "data-index": index,
                           id: `${key.key}-${field.name}`, "aria-label": `${key.key} ${field.name}` }, row);
        element("span", { class: "range" }, row, `${field.min} … ${field.max} ${field.unit}`);
      });
    }
    element("div", { class: "error", id: `error-${key.key}` }, div);
  }
  box.addEventListener("input", (event) => {
    const t = event.target;
    const key = t.dataset.key;
    if (!key) return;
    const preset = state.presets[state.edited];
    const index = Number(t.dataset.index);
    if (t.type === "checkbox") preset[key] = t.checked;
    else if (t.tagName === "SELECT") preset[key][index] = t.value;
    else {
      const value = t.dataset.log ? fromLogSlider(t) : Number(t.value);
      if (t.value === "" || !Number.isFinite(value)) return;
      if (Array.isArray(preset[key])) preset[key][index] = value; else preset[key] = value;
      // Slider and number field show the same value.
      for (const other of box.querySelectorAll(`[data-key="${key}"][data-index="${index}"]`)) {
        if (other !== t) setInput(other, value);
      }
    }
    scheduleMeasure();
  });
}

const LOG_STEPS = 1000;

function fromLogSlider(slider) {
  const [low, high] = slider.dataset.log.split(" ").map(Number);
  return Math.round(low * Math.pow(high / low, Number(slider.value) / LOG_STEPS));
}

function setInput(input, value) {
  if (input.type === "checkbox") input.checked = value;
  else if (input.dataset.log) {
    const [low, high] = input.dataset.log.split(" ").map(Number);
    input.value = value > 0 ? LOG_STEPS * Math.log(value / low) / Math.log(high / low) : 0;
  } else input.value = value;
}

function showValues() {
  const preset = state.presets[state.edited];
  for (const input of $("controls").querySelectorAll("[data-key]")) {
    const value = preset[input.dataset.key];
    const v = Array.isArray(value) ? value[Number(input.dataset.index)] : value;
    setInput(input, v);
  }
  $("edit-a").classList.toggle("on", state.edited === "a");
  $("edit-b").classList.toggle("on", state.edited === "b");
}

function showRefusal(key, message) {
  for (const div of document.querySelectorAll(".key")) div.classList.remove("refused");
  for (const e of document.querySelectorAll(".key .error")) e.textContent = "";
  if (!message) return;
  const target = $(`error-${key}`);
  if (target) {
    target.textContent = message;
    $(`key-${key}`).classList.add("refused");
  } else {
    status(message);
  }
}

// --- response plots -------------------------------------------------------------
let measureTimer = null;
const measuring = { a: 0, b: 0 };
function scheduleMeasure() {
  clearTimeout(measureTimer);
  measureTimer = setTimeout(() => measure(state.edited), 120);
}

async function measure(side) {
  const ticket = ++measuring[side];
  try {
    const plots = await api("POST", "responses", { values: state.presets[side] });
    if (ticket !== measuring[side]) return;  // a newer change of this preset is on its way
    state.plots[side] = plots;
    showRefusal("", "");
    status(`plots of ${side.toUpperCase()} updated`);
    drawPlots();
  } catch (error) {
    if (error.status === 422) showRefusal(error.key, error.message); else status(error.message);
  }
}

const FREQ_TICKS = [[20, "20"], [50, "50"], [100, "100"], [200, "200"], [500, "500"], [1000, "1k"],
                    [2000, "2k"], [5000, "5k"], [10000, "10k"], [20000, "20k"]];

// A chart: x log-frequency (or linear when `linear`), y linear, with grid and labels.
function chart(parent, { width = 860, height = 260, x0, x1, y0, y1, log = true, xticks, yticks, ylabel, xlabel,
                         title, id }) {
  const svg = svgElement("svg", { width, height, id }, parent);
  // A title's first line is its heading; further lines (a note that a response had not
  // settled, say) follow it in plain text.
  const titleLines = title ? title.split("\n") : [];
  const m = { l: 52, r: 8, t: 6 + 14 * titleLines.length, b: 30 };
  const sx = log ? (x) => m.l + (Math.log(x / x0) / Math.log(x1 / x0)) * (width - m.l - m.r)
                 : (x) => m.l + ((x - x0) / (x1 - x0)) * (width - m.l - m.r);
  const sy = (y) => m.t + ((y1 - y) / (y1 - y0)) * (height - m.t - m.b);
  titleLines.forEach((line, i) => {
    svgElement("text", { x: m.l, y: 13 + 14 * i, "font-weight": i === 0 ? "bold" : "normal" }, svg, line);
  });
  for (const [x, label] of xticks) {
    svgElement("line", { x1: sx(x), x2: sx(x), y1: m.t, y2: height - m.b, stroke: "#eee" }, svg);
    svgElement("text", { x: sx(x), y: height - m.b + 13, "text-anchor": "middle" }, svg, label);
  }
  for (const y of yticks) {
    svgElement("line", { x1: m.l, x2: width - m.r, y1: sy(y), y2: sy(y), stroke: "#eee" }, svg);
    svgElement("text", { x: m.l - 4, y: sy(y) + 4, "text-anchor": "end" }, svg, String(y));
  }
  svgElement("text", { x: 12, y: (m.t + height - m.b) / 2, transform: `rotate(-90 12 ${(m.t + height - m.b) / 2})`,
                       "text-anchor": "middle" }, svg, ylabel);
  svgElement("text", { x: width - m.r, y: height - 3, "text-anchor": "end" }, svg, xlabel);
  const clip = `clip-${id}`;
  const defs = svgElement("defs", {}, svg);
  svgElement("rect", { x: m.l, y: m.t, width: width - m.l - m.r, height: height - m.t - m.b },
             svgElement("clipPath", { id: clip }, defs));
  const plot = svgElement("g", { "clip-path": `url(#${clip})` }, svg);
  const line = (xs, ys, attributes) => {
    let d = "";
    let pen = false;
    xs.forEach((x, i) => {
      const y = ys[i];
      if (y === null || y === undefined || !Number.isFinite(y)) { pen = false; return; }
      d += `${pen ? "L" : "M"}${sx(x).toFixed(1)},${sy(y).toFixed(1)}`;
      pen = true;
    });
    return svgElement("path", Object.assign({ d, fill: "none", "stroke-width": 1.5 }, attributes), plot);
  };
  return { svg, sx, sy, line, plot, m, width, height };
}

function ticksBetween(y0, y1, step) {
  const ticks = [];
  for (let y = Math.ceil(y0 / step) * step; y <= y1; y += step) ticks.push(y);
  return ticks;
}

function levelRange(curveSets) {
  let top = -Infinity, low = Infinity;
  for (const curves of curveSets) for (const c of curves) {
    for (const v of c.db) { top = Math.max(top, v); low = Math.min(low, v); }
  }
  const y1 = 5 * Math.ceil((top + 3) / 5);
  const y0 = Math.max(5 * Math.floor((low - 3) / 5), y1 - 80);
  return { y0, y1, low };
}

function drawPlots() {
  const box = $("plots");
  box.textContent = "";
  const main = state.plots[state.edited];
  if (!main) return;
  const otherSide = state.edited === "a" ? "b" : "a";
  const other = $("overlay").checked ? state.plots[otherSide] : null;
  for (const [name, plot] of Object.entries(main)) {
    const sets = [plot.curves].concat(other ? [other[name].curves] : []);
    const { y0, y1, low } = levelRange(sets);
    const [heading, ...notes] = plot.title.split("\n");
    const title = [`${heading} — ${state.edited.toUpperCase()} solid` + (other ? `, ${otherSide.toUpperCase()} dashed` : "")]
      .concat(notes).join("\n");
    const c = chart(box, { x0: 20, x1: 24000, y0, y1, xticks: FREQ_TICKS, yticks: ticksBetween(y0, y1, 10),
                           ylabel: "level (dB)", xlabel: "frequency (Hz)", title, id: `plot-${name}` });
    const legend = svgElement("g", {}, c.svg);
    plot.curves.forEach((curve, i) => {
      const colour = COLOURS[i % COLOURS.length];
      c.line(curve.f, curve.db, { stroke: colour, "data-label": curve.label, class: "curve-main" });
      svgElement("text", { x: c.width - 12, y: 30 + 13 * i, "text-anchor": "end", fill: colour }, legend, curve.label);
    });
    if (other) other[name].curves.forEach((curve, i) => {
      c.line(curve.f, curve.db, { stroke: COLOURS[i % COLOURS.length], "stroke-dasharray": "5 3",
                                  class: "curve-other", opacity: 0.8 });
    });
    if (low < y0) {
      svgElement("text", { x: c.m.l + 4, y: c.height - c.m.b - 4, fill: "#b00" }, c.svg,
                 `off scale: curves reach down to ${Math.round(low)} dB`);
    }
    if (plot.phase) {
      const p = chart(box, { height: 150, x0: 20, x1: 24000, y0: -185, y1: 185, xticks: FREQ_TICKS,
                             yticks: [-180, -90, 0, 90, 180], ylabel: "phase (°)", id: `phase-${name}`,
                             xlabel: "frequency (Hz), fixed path delay taken out" });
      plot.curves.forEach((curve, i) => p.line(curve.f, curve.deg, { stroke: COLOURS[i % COLOURS.length] }));
    }
  }
}

// --- files ----------------------------------------------------------------------
async function listFiles() {
  const files = await api("GET", "files");
  const presets = $("preset-files");
  presets.textContent = "";
  for (const name of files.presets) element("option", { value: name }, presets, name);
  const sounds = $("sound-files");
  const chosen = sounds.value;
  sounds.textContent = "";
  element("option", { value: "" }, sounds, "built-in demo (6 s)");
  for (const name of files.sounds) element("option", { value: name }, sounds, name);
  sounds.value = files.sounds.includes(chosen) ? chosen : "";
}

async function loadPreset() {
  const name = $("preset-files").value;
  if (!name) return;
  try {
    const answer = await api("GET", "preset", undefined, { path: name });
    state.presets[state.edited] = answer.values;
    showValues();
    showRefusal("", "");
    status(`${name} loaded into ${state.edited.toUpperCase()}`);
    await measure(state.edited);
  } catch (error) {
    status(`${name}: ${error.message}`);
  }
}

async function savePreset() {
  const name = $("save-name").value.trim();
  const body = { path: name, values: state.presets[state.edited] };
  try {
    let answer;
    try {
      answer = await api("POST", "preset", body);
    } catch (error) {
      if (error.status !== 409) throw error;
      if (!confirm(`${name} exists. Overwrite it?`)) { $("save-result").textContent = "not saved"; return; }
      answer = await api("POST", "preset", Object.assign(body, { overwrite: true }));
    }
    $("save-result").textContent = `saved ${answer.saved}`;
    await listFiles();
  } catch (error) {
    if (error.status === 422) showRefusal(error.key, error.message);
    $("save-result").textContent = error.message;
  }
}

// --- render, A/B playback and levels over time -----------------------------------
async function render() {
  status("rendering A and B ...");
  $("render").disabled = true;
  try {
    const input = $("sound-files").value;
    let job = await api("POST", "render", { input, a: state.presets.a, b: state.presets.b });
    while (job.state !== "done" && job.state !== "failed") {
      status(job.renders_ahead ? `waiting for a free render slot: ${job.renders_ahead} renders ahead`
                               : `rendering A and B (${job.renders_done} of ${job.renders} renders done) ...`);
      await new Promise((resolve) => setTimeout(resolve, 250));
      job = await api("GET", "render", undefined, { job: job.job });
    }
    if (job.state === "failed") throw Object.assign(new Error(job.error), { status: 422, key: job.key });
    const r = Object.assign(job.result, { id: job.job });
    for (const side of ["a", "b"]) r[side].loudness = r[side].loudness_lufs;
    r.input.seconds = r.block_seconds;
    state.render = r;
    for (const side of ["a", "b"]) {
      const audio = $(`audio-${side}`);
      audio.src = `/api/audio?${new URLSearchParams({ token, job: r.id, side })}`;
      // Level match: the louder render is turned down to the quieter one's loudness.
      audio.volume = Math.min(1, Math.pow(10, r.match_db[side] / 20));
      audio.muted = side !== state.listening;
    }
    for (const id of ["play", "listen-a", "listen-b"]) $(id).disabled = false;
    $("match").textContent = `loudness A ${r.a.loudness} dBFS, B ${r.b.loudness} dBFS; ` +
      `played at A ${r.match_db.a} dB, B ${r.match_db.b} dB`;
    drawLevels(r);
    status(`rendered ${input || "the demo"} with A and B`);
  } catch (error) {
    if (error.status === 422) showRefusal(error.key, error.message);
    status(`render: ${error.message}`);
  } finally {
    $("render").disabled = false;
  }
}

function listen(side) {
  state.listening = side;
  const a = $("audio-a"), b = $("audio-b");
  // Both play all the time in step; the switch only changes which one is heard.
  const [heard, silent] = side === "a" ? [a, b] : [b, a];
  heard.currentTime = silent.currentTime;
  heard.muted = false;
  silent.muted = true;
  $("listen-a").classList.toggle("on", side === "a");
  $("listen-b").classList.toggle("on", side === "b");
}

async function play() {
  const a = $("audio-a"), b = $("audio-b");
  if (a.paused) {
    b.currentTime = a.currentTime;
    await Promise.all([a.play(), b.play()]);
    $("play").textContent = "Pause";
  } else {
    a.pause();
    b.pause();
    $("play").textContent = "Play";
  }
}

function drawLevels(r) {
  const box = $("levels");
  box.textContent = "";
  const seconds = r.input.seconds;
  const duration = Math.max(r.input.peak.length, r.a.peak.length) * seconds;
  const times = (n) => Array.from({ length: n }, (_, i) => (i + 0.5) * seconds);
  const step = duration > 60 ? 10 : duration > 12 ? 2 : 1;
  const xticks = ticksBetween(0, duration, step).map((t) => [t, `${t}`]);
  const c = chart(box, { height: 240, x0: 0, x1: duration, y0: -60, y1: 3, log: false, xticks,
                         yticks: [-60, -48, -36, -24, -12, 0], ylabel: "level (dBFS)", xlabel: "time (s)",
                         title: "Peak level per 50 ms: input (grey), output of A (blue) and of B (red); full scale is 0 dBFS",
                         id: "levels-chart" });
  c.line(times(r.input.peak.length), r.input.peak, { stroke: "#999" });
  c.line(times(r.a.peak.length), r.a.peak, { stroke: COLOURS[0] });
  c.line(times(r.b.peak.length), r.b.peak, { stroke: COLOURS[1] });
  const top = Math.max(3, ...r.a.reduction, ...r.b.reduction);
  const g = chart(box, { height: 170, x0: 0, x1: duration, y0: 0, y1: Math.ceil(top), log: false, xticks,
                         yticks: ticksBetween(0, Math.ceil(top), Math.ceil(top) > 12 ? 6 : 1),
                         ylabel: "reduction (dB)", xlabel: "time (s)", id: "reduction-chart",
                         title: "Limiter gain reduction of A (blue) and B (red); clipped samples marked below" });
  g.line(times(r.a.reduction.length), r.a.reduction, { stroke: COLOURS[0] });
  g.line(times(r.b.reduction.length), r.b.reduction, { stroke: COLOURS[1] });
  for (const [side, colour, row] of [["a", COLOURS[0], 0], ["b", COLOURS[1], 1]]) {
    r[side].clipped.forEach((count, i) => {
      if (count > 0) svgElement("rect", { x: g.sx(i * seconds), y: g.height - g.m.b - 6 - 6 * row, width: 2,
                                          height: 5, fill: colour, class: `clip-${side}` }, g.svg);
    });
    const total = r[side].clipped.reduce((s, n) => s + n, 0);
    element("div", { id: `clipped-${side}` }, box, `${side.toUpperCase()}: ${total} clipped samples, ` +
            `largest limiter reduction ${Math.max(0, ...r[side].reduction).toFixed(1)} dB`);
  }
}

// --- localisation -----------------------------------------------------------------
async function checkCues() {
  status("measuring the cues ...");
  try {
    const cues = await api("POST", "cues", { values: state.presets[state.edited] });
    drawCues(cues);
    status("cues measured");
  } catch (error) {
    if (error.status === 422) showRefusal(error.key, error.message);
    status(error.message);
  }
}

function drawCues(cues) {
  const box = $("cue-view");
  box.textContent = "";
  const kinds = [["ild", "ILD", "dB", cues.ild_bands], ["itd", "ITD", "µs", cues.itd_bands]];
  for (const [kind, name, unit, bands] of kinds) {
    const table = element("table", { id: `cues-${kind}` }, box);
    const head = element("tr", {}, table);
    element("th", {}, head, `${name} (${unit}): virtual (real ± bound)`);
    for (const b of bands) element("th", {}, head, b >= 1000 ? `${b / 1000} kHz` : `${b} Hz`);
    for (const s of cues.sources) {
      const row = element("tr", {}, table);
      element("th", {}, row, `${s.name} ${s.angle > 0 ? "+" : ""}${s.angle}°`);
      s[kind].forEach(([virtual, real], i) => {
        const bound = s[`${kind}_bound`][i];
        const digits = kind === "ild" ? 1 : 0;
        element("td", { class: Math.abs(virtual - real) > bound ? "out" : "" }, row,
                `${virtual.toFixed(digits)} (${real.toFixed(digits)} ± ${bound})`);
      });
    }
  }
  element("p", { class: "note" }, box, "A red cell is outside the guard: the cue moved further from a real " +
          "speaker's than the default preset's plus about one just-noticeable difference.");
  // The same as curves: virtual solid with dots, real dashed, the guard shaded around it.
  const row = element("div", { class: "row" }, box);
  for (const [kind, name, unit, bands] of kinds) {
    let low = Infinity, high = -Infinity;
    for (const s of cues.sources) s[kind].forEach(([v, r], i) => {
      const b = s[`${kind}_bound`][i];
      low = Math.min(low, v, r - b);
      high = Math.max(high, v, r + b);
    });
    const step = kind === "ild" ? 10 : 250;
    const y0 = step * Math.floor(low / step), y1 = step * Math.ceil(high / step);
    const c = chart(row, { width: 420, height: 300, x0: bands[0] / 1.3, x1: bands[bands.length - 1] * 1.3, y0, y1,
                           xticks: bands.map((b) => [b, b >= 1000 ? `${b / 1000}k` : `${b}`]),
                           yticks: ticksBetween(y0, y1, step), ylabel: `${name} (${unit}), left ear +`,
                           xlabel: "octave band (Hz)", title: `${name}: virtual (solid), real (dashed) ± guard`,
                           id: `cue-chart-${kind}` });
    cues.sources.forEach((s, n) => {
      const colour = COLOURS[n];
      const real = s[kind].map(([, r]) => r);
      const bound = s[`${kind}_bound`];
      const upper = bands.map((b, i) => `${c.sx(b).toFixed(1)},${c.sy(real[i] + bound[i]).toFixed(1)}`);
      const lower = bands.map((b, i) => `${c.sx(b).toFixed(1)},${c.sy(real[i] - bound[i]).toFixed(1)}`).reverse();
      svgElement("polygon", { points: upper.concat(lower).join(" "), fill: colour, opacity: 0.12 }, c.plot);
      c.line(bands, real, { stroke: colour, "stroke-dasharray": "5 3" });
      c.line(bands, s[kind].map(([v]) => v), { stroke: colour });
      s[kind].forEach(([v], i) => svgElement("circle", { cx: c.sx(bands[i]), cy: c.sy(v), r: 3, fill: colour }, c.plot));
      svgElement("text", { x: c.width - 12, y: 30 + 13 * n, "text-anchor": "end", fill: colour }, c.svg,
                 `${s.name} ${s.angle > 0 ? "+" : ""}${s.angle}°`);
    });
  }
}

// --- start ------------------------------------------------------------------------
async function start() {
  try {
    state.schema = await api("GET", "schema");
  } catch (error) {
    status(error.message);
    return;
  }
  $("folder").textContent = `files under ${state.schema.folder}`;
  state.presets.a = structuredClone(state.schema.defaults);
  state.presets.b = structuredClone(state.schema.defaults);
  buildControls();
  showValues();
  await listFiles();
  $("edit-a").onclick = () => { state.edited = "a"; showValues(); drawPlots(); };
  $("edit-b").onclick = () => { state.edited = "b"; showValues(); state.plots.b ? drawPlots() : measure("b"); };
  $("swap").onclick = () => {
    [state.presets.a, state.presets.b] = [state.presets.b, state.presets.a];
    [state.plots.a, state.plots.b] = [state.plots.b, state.plots.a];
    showValues();
    drawPlots();
  };
  $("overlay").onchange = async () => {
    const other = state.edited === "a" ? "b" : "a";
    if ($("overlay").checked && !state.plots[other]) await measure(other);
    drawPlots();
  };
  $("load").onclick = loadPreset;
  $("save").onclick = savePreset;
  $("render").onclick = render;
  $("play").onclick = play;
  $("listen-a").onclick = () => listen("a");
  $("listen-b").onclick = () => listen("b");
  $("cues").onclick = checkCues;
  await measure("a");
}

start();
