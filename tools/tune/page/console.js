// The tuning console's page: preset controls with undo and redo, live response plots
// of A (and B), the A/B render with level-matched lock-step playback, the levels over
// time and the cue check. The plots are uPlot's (plots.js); nothing is fetched from
// anywhere but this server.
"use strict";

// The token comes in the address the console printed; it is kept for this tab only
// and taken out of the address bar (and so out of the history and of a shared screen).
const token = (() => {
  const given = new URLSearchParams(location.search).get("token");
  if (given) sessionStorage.setItem("console-token", given);
  history.replaceState(null, "", location.pathname);
  return given || sessionStorage.getItem("console-token") || "";
})();
// Each preset keeps the name it was loaded from or saved as: the save field shows the
// edited preset's, so that saving A never goes to the file B came from.
const state = { schema: null, presets: { a: null, b: null }, texts: { a: "", b: "" }, names: { a: "", b: "" },
                edited: "a",
                plots: { a: null, b: null }, render: null,
                history: { a: new PresetHistory(), b: new PresetHistory() } };
const player = new ABPlayer();
const $ = (id) => document.getElementById(id);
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
        const select = element("select", { "data-key": key.key, "data-index": 0, "data-field": "type",
                                           "aria-label": `${key.key} type` }, div);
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
                                                 "data-field": field.name,
                                                 "aria-label": `${key.key} ${field.name} slider` }), row);
        element("input", { type: "number", step: field.step, "data-key": key.key, "data-index": index,
                           "data-field": field.name,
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
    state.history[state.edited].before(preset, `${key} ${t.dataset.field || ""}`.trim());
    if (t.type === "checkbox") preset[key] = t.checked;
    else if (t.tagName === "SELECT") preset[key][index] = t.value;
    else {
      const value = t.dataset.log ? fromLogSlider(t) : Number(t.value);
      if (t.value === "" || !Number.isFinite(value)) { showHistory(); return; }
      if (Array.isArray(preset[key])) preset[key][index] = value; else preset[key] = value;
      // Slider and number field show the same value.
      for (const other of box.querySelectorAll(`[data-key="${key}"][data-index="${index}"]`)) {
        if (other !== t) setInput(other, value);
      }
    }
    showHistory();
    scheduleMeasure();
  });
  box.addEventListener("change", () => state.history[state.edited].close());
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
  $("save-name").value = state.names[state.edited];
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

// The response plots of the edited preset, the other one dashed over them when asked.
// Curves are named with their preset ("A: eq5 ...") so that a legend names both.
function levelSpan(curveSets) {
  let top = -Infinity, low = Infinity;
  for (const curves of curveSets) for (const c of curves) {
    for (const v of c.db) { if (Number.isFinite(v)) { top = Math.max(top, v); low = Math.min(low, v); } }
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
  const side = state.edited.toUpperCase();
  const otherSide = state.edited === "a" ? "b" : "a";
  const other = $("overlay").checked ? state.plots[otherSide] : null;
  for (const [name, plot] of Object.entries(main)) {
    const sets = [{ side, curves: plot.curves, dash: null }];
    if (other) sets.push({ side: otherSide.toUpperCase(), curves: other[name].curves, dash: [6, 4] });
    const { y0, y1, low } = levelSpan(sets.map((s) => s.curves));
    const [heading, ...notes] = plot.title.split("\n");
    if (low < y0) notes.push(`off scale: curves reach down to ${Math.round(low)} dB`);
    // Every curve of a plot has the same frequencies (the measurement's own bins).
    const xs = plot.curves[0].f;
    const series = [], levels = [xs], phases = [xs];
    for (const set of sets) {
      set.curves.forEach((curve, i) => {
        series.push({ label: `${set.side}: ${curve.label}`, colour: COLOURS[i % COLOURS.length], dash: set.dash });
        levels.push(curve.db);
        phases.push(curve.deg);
      });
    }
    const title = `${heading} — ${side} solid` + (other ? `, ${otherSide.toUpperCase()} dashed` : "");
    Plots.create(box, { id: `plot-${name}`, title, notes, xName: "frequency (Hz)", yLabel: "level (dB)",
                        yUnit: "dB", log: true, data: levels, series, yRange: [y0, y1], csvName: `${name}-level` });
    if (plot.phase) {
      Plots.create(box, { id: `phase-${name}`, title: `${heading}: phase, fixed path delay taken out`,
                          xName: "frequency (Hz)", yLabel: "phase (°)", yUnit: "°", log: true, data: phases,
                          series, yRange: [-185, 185], height: 200, csvName: `${name}-phase` });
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
    state.history[state.edited].before(state.presets[state.edited], null);
    state.presets[state.edited] = answer.values;
    // Saving writes into this text, keeping its comments and order.
    state.texts[state.edited] = answer.text;
    state.names[state.edited] = name;
    showValues();
    showHistory();
    showRefusal("", "");
    status(`${name} loaded into ${state.edited.toUpperCase()}`);
    await measure(state.edited);
  } catch (error) {
    status(`${name}: ${error.message}`);
  }
}

async function savePreset() {
  const name = $("save-name").value.trim();
  const body = { path: name, values: state.presets[state.edited], base: state.texts[state.edited] };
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
    state.texts[state.edited] = answer.text;
    state.names[state.edited] = name;
    await listFiles();
  } catch (error) {
    if (error.status === 422) showRefusal(error.key, error.message);
    $("save-result").textContent = error.message;
  }
}

// --- render, A/B listening and levels over time -----------------------------------
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function render() {
  $("render").disabled = true;
  try {
    const input = $("sound-files").value;
    let job = await api("POST", "render", { input, a: state.presets.a, b: state.presets.b });
    while (job.state !== "done" && job.state !== "failed") {
      status(job.renders_waiting
        ? `waiting for a free render slot: ${job.renders_ahead} render(s) of other requests ahead, ` +
          `${job.renders_waiting} of this one's ${job.renders} waiting`
        : `rendering A and B (${job.renders_done} of ${job.renders} renders done) ...`);
      await sleep(250);
      job = await api("GET", "render", undefined, { job: job.job });
    }
    if (job.state === "failed") throw Object.assign(new Error(job.error), { status: 422, key: job.key });
    const r = job.result;
    state.render = Object.assign(r, { job: job.job });
    const url = (side) => `/api/audio?${new URLSearchParams({ job: job.job, side })}`;
    await player.load(url("a"), url("b"), token, r.match_db);
    for (const id of ["play", "listen-a", "listen-b"]) $(id).disabled = false;
    showListening();
    showMatch(r);
    drawLevels(r);
    status(`rendered ${input || "the demo"} with A and B`);
  } catch (error) {
    if (error.status === 422) showRefusal(error.key, error.message);
    status(`render: ${error.message}`);
  } finally {
    $("render").disabled = false;
  }
}

function lufs(value) { return value === null ? "none (silent by the gate)" : `${value.toFixed(2)} LUFS`; }

function showMatch(r) {
  const gain = (db) => (db === 0 ? "0 dB" : `${db > 0 ? "+" : ""}${db.toFixed(2)} dB`);
  const text = `integrated loudness A ${lufs(r.a.loudness_lufs)}, B ${lufs(r.b.loudness_lufs)}; ` +
    (r.a.loudness_lufs === null || r.b.loudness_lufs === null
      ? "no level match (a silent render has no loudness)"
      : `played with gain A ${gain(r.match_db.a)}, B ${gain(r.match_db.b)}`);
  $("match").textContent = text;
  const peaks = ["a", "b"].map((s) => `${s.toUpperCase()} true peak ${r[s].true_peak_dbtp.toFixed(2)} dBTP`);
  $("true-peaks").textContent = peaks.join(", ");
}

function showListening() {
  $("listen-a").classList.toggle("on", player.heard === "a");
  $("listen-b").classList.toggle("on", player.heard === "b");
  $("play").textContent = player.playing ? "Pause" : "Play";
}

function listen(side) {
  player.hear(side);
  showListening();
}

async function play() {
  if (player.playing) player.pause(); else await player.play();
  showListening();
}

// The position under the buttons, as the audio clock has it.
function showPosition() {
  const at = player.position();
  const shown = $("position");
  shown.textContent = player.duration ? `${at.toFixed(2)} s of ${player.duration.toFixed(2)} s, hearing ` +
    player.heard.toUpperCase() : "";
  shown.dataset.seconds = at.toFixed(3);
  requestAnimationFrame(showPosition);
}

// A click on the levels plot, or the arrow keys, move where A and B play from.
function seek(seconds) {
  player.seek(seconds);
  status(`playing from ${seconds.toFixed(2)} s`);
}

function drawLevels(r) {
  const box = $("levels");
  box.textContent = "";
  Plots.forget("levels");
  const xs = r.start;
  const grey = "#8a8a8a";
  Plots.create(box, { id: "levels-chart", title: "Peak level per 50 ms (full scale is 0 dBFS)",
                      xName: "time (s; m:s past a minute)", csvX: "time (s)", xUnit: "", yLabel: "level (dBFS)", yUnit: "dBFS", log: false,
                      data: [xs, r.input.peak, r.a.peak, r.b.peak], yRange: [-60, 3], sync: "levels",
                      series: [{ label: `input (${r.input.channels} channel${r.input.channels === 1 ? "" : "s"}, loudest)`, colour: grey },
                               { label: "A output", colour: COLOURS[0] }, { label: "B output", colour: COLOURS[1] }],
                      csvName: "levels-peak", onPick: seek });
  const top = Math.max(3, ...r.a.reduction, ...r.b.reduction);
  Plots.create(box, { id: "reduction-chart", title: "Limiter gain reduction (against the same render unlimited)",
                      xName: "time (s; m:s past a minute)", csvX: "time (s)", xUnit: "", yLabel: "reduction (dB)", yUnit: "dB", log: false,
                      data: [xs, r.a.reduction, r.b.reduction], yRange: [0, Math.ceil(top)], height: 170,
                      sync: "levels", series: [{ label: "A", colour: COLOURS[0] }, { label: "B", colour: COLOURS[1] }],
                      csvName: "limiter-reduction" });
  Plots.create(box, { id: "clipped-chart", title: "Clipped output samples per 50 ms", xName: "time (s; m:s past a minute)",
                      csvX: "time (s)", xUnit: "", yLabel: "samples", yUnit: "", log: false, height: 130, sync: "levels",
                      data: [xs, r.a.clipped, r.b.clipped], csvName: "clipped",
                      series: [{ label: "A", colour: COLOURS[0], bars: true }, { label: "B", colour: COLOURS[1], bars: true }] });
  for (const side of ["a", "b"]) {
    const total = r[side].clipped.reduce((sum, n) => sum + n, 0);
    const unheard = r[side].unheard_channels.length ? `; input channels the effect does not hear: ` +
      r[side].unheard_channels.join(", ") + (r[side].unheard_reason ? ` (${r[side].unheard_reason})` : "") : "";
    element("div", { id: `clipped-${side}` }, box, `${side.toUpperCase()}: ${total} clipped samples, ` +
            `largest limiter reduction ${Math.max(0, ...r[side].reduction).toFixed(1)} dB${unheard}`);
  }
}

// --- undo, redo and the text diff ----------------------------------------------------
function showHistory() {
  const h = state.history[state.edited];
  const [undo, redo] = [h.nextUndo(), h.nextRedo()];
  $("undo").disabled = h.undone.length === 0;
  $("redo").disabled = h.redone.length === 0;
  $("undo").title = `Undo ${undo || "the change"} in ${state.edited.toUpperCase()} (Ctrl+Z)`;
  $("redo").title = `Redo ${redo || "the change"} in ${state.edited.toUpperCase()} (Ctrl+Shift+Z)`;
}

function step(direction) {
  const side = state.edited;
  const h = state.history[side];
  const preset = direction === "undo" ? h.undo(state.presets[side]) : h.redo(state.presets[side]);
  if (!preset) return;
  state.presets[side] = preset;
  showValues();
  showHistory();
  status(`${direction === "undo" ? "undone" : "redone"} in ${side.toUpperCase()}`);
  scheduleMeasure();
}

async function showDiff() {
  try {
    const d = await api("POST", "diff", { a: state.presets.a, b: state.presets.b });
    $("diff").textContent = d.same ? "A and B are the same preset." : d.diff;
  } catch (error) {
    $("diff").textContent = error.message;
  }
}

// Keys of the page: Ctrl+Z / Ctrl+Shift+Z (or Ctrl+Y) undo and redo the edited preset
// wherever the focus is, instead of the browser's undo of some text field; A and B
// (outside a text field) switch what is heard, Space plays and pauses, the arrow keys
// move 5 s back or on.
function onKey(event) {
  const control = event.ctrlKey || event.metaKey;
  const key = event.key.toLowerCase();
  if (control && (key === "z" || key === "y")) {
    event.preventDefault();
    step(key === "y" || event.shiftKey ? "redo" : "undo");
    return;
  }
  const typing = ["INPUT", "SELECT", "TEXTAREA"].includes(document.activeElement.tagName) &&
                 document.activeElement.type !== "range" && document.activeElement.type !== "checkbox";
  if (control || event.altKey || typing || !state.render) return;
  if (key === "a" || key === "b") { event.preventDefault(); listen(key); }
  if (key === " " && document.activeElement.tagName !== "BUTTON") { event.preventDefault(); play(); }
  if (key === "arrowleft" || key === "arrowright") {
    event.preventDefault();
    seek(player.position() + (key === "arrowright" ? 5 : -5));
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
  // The same as curves: virtual solid, real dashed, the guard's edges dotted.
  for (const [kind, name, unit, bands] of kinds) {
    const data = [bands], series = [];
    cues.sources.forEach((s, n) => {
      const colour = COLOURS[n % COLOURS.length];
      const label = `${s.name} ${s.angle > 0 ? "+" : ""}${s.angle}°`;
      const real = s[kind].map(([, r]) => r);
      const bound = s[`${kind}_bound`];
      data.push(s[kind].map(([v]) => v), real, real.map((r, i) => r + bound[i]), real.map((r, i) => r - bound[i]));
      series.push({ label: `${label} virtual`, colour }, { label: `${label} real`, colour, dash: [6, 4] },
                  { label: `${label} guard +`, colour, dash: [1, 3] }, { label: `${label} guard −`, colour, dash: [1, 3] });
    });
    Plots.create(box, { id: `cue-chart-${kind}`, title: `${name}: virtual (solid), real (dashed) and the guard (dotted)`,
                        xName: "octave band (Hz)", yLabel: `${name} (${unit}), left ear +`, yUnit: unit, log: true,
                        data, series, width: 860, height: 280, csvName: `cues-${kind}` });
  }
}

// --- start ------------------------------------------------------------------------
async function start() {
  // Without its plotting library the page can draw nothing: say why, as the server does.
  if (typeof uPlot === "undefined") {
    const answer = await fetch("/uplot/uPlot.iife.min.js");
    status(answer.ok ? "the plotting library did not load: reload the page"
                     : (await answer.json().catch(() => ({}))).error || `the plotting library: ${answer.status}`);
    return;
  }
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
  showHistory();
  await listFiles();
  const edit = (side) => {
    state.edited = side;
    showValues();
    showHistory();
    state.plots[side] ? drawPlots() : measure(side);
  };
  $("save-name").addEventListener("input", () => { state.names[state.edited] = $("save-name").value; });
  $("edit-a").onclick = () => edit("a");
  $("edit-b").onclick = () => edit("b");
  $("swap").onclick = () => {
    for (const part of ["presets", "plots", "texts", "names", "history"]) {
      [state[part].a, state[part].b] = [state[part].b, state[part].a];
    }
    showValues();
    showHistory();
    drawPlots();
  };
  $("overlay").onchange = async () => {
    const other = state.edited === "a" ? "b" : "a";
    if ($("overlay").checked && !state.plots[other]) await measure(other);
    drawPlots();
  };
  $("load").onclick = loadPreset;
  $("save").onclick = savePreset;
  $("undo").onclick = () => step("undo");
  $("redo").onclick = () => step("redo");
  $("diff-button").onclick = showDiff;
  $("render").onclick = render;
  $("play").onclick = play;
  $("listen-a").onclick = () => listen("a");
  $("listen-b").onclick = () => listen("b");
  player.onEnd = showListening;
  document.addEventListener("keydown", onKey, true);
  $("cues").onclick = checkCues;
  requestAnimationFrame(showPosition);
  await measure("a");
}

start();
