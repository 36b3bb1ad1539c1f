// Interactive plots on uPlot: a legend with line samples under each plot, a readout of
// the values under the cursor, zoom (drag a span; the wheel zooms around the cursor),
// pan (Shift and drag), reset (double-click or the button), grid steps of 1-2-5 and
// every curve exportable as CSV.
"use strict";

const Plots = (() => {
  const SVG_NS = "http://www.w3.org/2000/svg";

  // 1-2-5 steps over every scale the plots use, for uPlot's axis step chooser.
  const STEPS_125 = [];
  for (let decade = -3; decade <= 5; decade++) {
    for (const m of [1, 2, 5]) STEPS_125.push(Number((m * 10 ** decade).toPrecision(3)));
  }

  // A time axis labelled in m:s from a minute on steps as a clock does (10, 15, 20, 30 s,
  // 1, 2, 5, 10, 15, 30 min, ...): 1-2-5 of seconds there would give 3:20, 6:40, ...
  const CLOCK_STEPS = STEPS_125.filter((step) => step < 10)
    .concat([10, 15, 20, 30, 60, 120, 300, 600, 900, 1200, 1800, 3600, 7200, 18000, 36000, 86400]);

  function hzLabel(f) {
    if (f === null) return "";  // a line uPlot left unlabelled for lack of room
    if (f >= 1000) return `${Number((f / 1000).toPrecision(3))}k`;
    return `${Number(f.toPrecision(3))}`;
  }

  // A log frequency axis with its lines at 1-2-5 of each decade (20, 50, 100, 200, ...),
  // or at every 1-9 when zoomed into less than a decade.
  function logSplits(u, axisIdx, min, max) {
    const marks = [];
    const fine = max / min < 10;
    for (let decade = Math.floor(Math.log10(min)); decade <= Math.ceil(Math.log10(max)); decade++) {
      for (const m of (fine ? [1, 2, 3, 4, 5, 6, 7, 8, 9] : [1, 2, 5])) {
        const f = m * 10 ** decade;
        if (f >= min && f <= max) marks.push(f);
      }
    }
    return marks;
  }

  function timeLabel(t, step) {
    if (t === null) return "";
    if (step < 60 && Math.abs(t) < 60) return `${Number(t.toPrecision(6))}`;
    const minutes = Math.floor(t / 60);
    const seconds = t - 60 * minutes;
    const digits = step < 1 ? 2 : 0;
    return `${minutes}:${seconds.toFixed(digits).padStart(digits ? 5 : 2, "0")}`;
  }

  function lineSample(colour, dash) {
    const svg = document.createElementNS(SVG_NS, "svg");
    svg.setAttribute("width", "28");
    svg.setAttribute("height", "10");
    svg.setAttribute("class", "line-sample");
    const line = document.createElementNS(SVG_NS, "line");
    for (const [k, v] of Object.entries({ x1: 1, x2: 27, y1: 5, y2: 5, stroke: colour, "stroke-width": 2 })) {
      line.setAttribute(k, v);
    }
    if (dash) line.setAttribute("stroke-dasharray", dash.join(" "));
    svg.appendChild(line);
    return svg;
  }

  function csvOf(plot) {
    // Each column names its unit, and the time column holds seconds whatever the axis shows.
    const unit = plot.yUnit ? ` [${plot.yUnit}]` : "";
    const names = [plot.csvX || plot.xName].concat(plot.series.map((s) => s.label + unit));
    const quote = (text) => (/[",\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text);
    const lines = [names.map(quote).join(",")];
    const xs = plot.data[0];
    for (let i = 0; i < xs.length; i++) {
      const row = [xs[i]];
      for (let k = 1; k < plot.data.length; k++) {
        const v = plot.data[k][i];
        row.push(v === null || v === undefined || !Number.isFinite(v) ? "" : v);
      }
      lines.push(row.join(","));
    }
    return lines.join("\n") + "\n";
  }

  function exportCsv(plot, link) {
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([csvOf(plot)], { type: "text/csv" }));
    link.click();
  }

  // Wheel zoom around the cursor and Shift-drag pan, on the x scale.
  function zoomAndPan(u, plot) {
    const over = u.over;
    over.addEventListener("wheel", (event) => {
      event.preventDefault();
      const scale = u.scales.x;
      const at = u.posToVal(event.offsetX, "x");
      const factor = event.deltaY < 0 ? 0.8 : 1.25;
      let [min, max] = [scale.min, scale.max];
      if (plot.log) {
        min = at / Math.pow(at / min, factor);
        max = at * Math.pow(max / at, factor);
      } else {
        min = at - (at - min) * factor;
        max = at + (max - at) * factor;
      }
      setX(u, plot, min, max);
    }, { passive: false });
    over.addEventListener("mousedown", (event) => {
      if (!event.shiftKey) return;
      event.stopPropagation();   // no drag-select while panning
      event.preventDefault();
      const start = event.clientX;
      const [min0, max0] = [u.scales.x.min, u.scales.x.max];
      const width = over.getBoundingClientRect().width;
      const move = (e) => {
        const shift = (e.clientX - start) / width;
        if (plot.log) {
          const ratio = Math.pow(max0 / min0, -shift);
          setX(u, plot, min0 * ratio, max0 * ratio);
        } else {
          const span = (max0 - min0) * shift;
          setX(u, plot, min0 - span, max0 - span);
        }
      };
      const up = () => {
        window.removeEventListener("mousemove", move);
        window.removeEventListener("mouseup", up);
      };
      window.addEventListener("mousemove", move);
      window.addEventListener("mouseup", up);
    }, true);
  }

  // Within the data's span: zooming out or panning past it shows nothing more.
  function setX(u, plot, min, max) {
    const [lo, hi] = plot.xRange;
    if (plot.log ? max / min > hi / lo : max - min > hi - lo) [min, max] = [lo, hi];
    if (min < lo) [min, max] = plot.log ? [lo, max * lo / min] : [lo, max + lo - min];
    if (max > hi) [min, max] = plot.log ? [min * hi / max, hi] : [min - (max - hi), hi];
    u.setScale("x", { min, max });
  }

  function formatValue(v, unit) {
    return v === null || v === undefined || !Number.isFinite(v) ? "—" : `${v.toFixed(2)} ${unit}`;
  }

  // One plot. description: {id, title, notes, xName, xUnit, yUnit, yLabel, log, data: [xs, ys...],
  // series: [{label, colour, dash}], yRange: [min, max] or null, width, height,
  // sync: a key shared by plots zoomed together, csvName, onPick: called with the x
  // value of a click}.
  function create(parent, description) {
    const box = document.createElement("div");
    box.className = "plot";
    box.id = description.id;
    parent.appendChild(box);
    const heading = document.createElement("div");
    heading.className = "plot-title";
    heading.textContent = description.title;
    box.appendChild(heading);
    for (const note of description.notes || []) {
      const p = document.createElement("div");
      p.className = "plot-note";
      p.textContent = note;
      box.appendChild(p);
    }
    const tools = document.createElement("div");
    tools.className = "plot-tools";
    box.appendChild(tools);
    const chartBox = document.createElement("div");
    box.appendChild(chartBox);
    const readout = document.createElement("div");
    readout.className = "readout";
    readout.textContent = "move the pointer over the plot for its values";
    box.appendChild(readout);
    const legend = document.createElement("div");
    legend.className = "legend";
    box.appendChild(legend);

    const xs = description.data[0];
    const plot = { ...description, xRange: [xs[0], xs[xs.length - 1]] };
    const axisFont = "11px sans-serif";
    const options = {
      width: description.width || 860,
      height: description.height || 260,
      legend: { show: false },
      cursor: { drag: { x: true, y: false, setScale: true }, sync: description.sync ? { key: description.sync } : undefined },
      // The x scale spans exactly the data (or the zoomed span), not uPlot's rounded one.
      scales: {
        x: description.log ? { distr: 3, log: 10, time: false, range: (u, min, max) => [min, max] }
                    : { time: false, range: (u, min, max) => [min, max] },
        y: description.yRange ? { range: () => description.yRange } : { auto: true },
      },
      axes: [
        description.log
          // Every 1-2-5 line labelled (uPlot's log filter keeps only the decades).
          ? { splits: logSplits, filter: (u, marks) => marks, values: (u, marks) => marks.map(hzLabel), space: 24,
              font: axisFont, label: description.xName,
              labelFont: axisFont, grid: { stroke: "#e4e4e4" } }
          : { incrs: CLOCK_STEPS, values: (u, marks, axisIdx, space, step) => marks.map((t) => timeLabel(t, step || 1)),
              font: axisFont, label: description.xName, labelFont: axisFont, grid: { stroke: "#e4e4e4" } },
        { incrs: STEPS_125, space: description.height && description.height < 220 ? 18 : 24, font: axisFont, label: description.yLabel, labelFont: axisFont, size: 56,
          grid: { stroke: "#e4e4e4" } },
      ],
      series: [{}].concat(description.series.map((s) => ({
        label: s.label, stroke: s.colour, width: 1.5, dash: s.dash, spanGaps: false,
        paths: s.bars ? uPlot.paths.bars({ size: [1, 3] }) : undefined, fill: s.bars ? s.colour : undefined,
        points: { show: false },
      }))),
      hooks: {
        setCursor: [(u) => {
          const i = u.cursor.idx;
          if (i === null || i === undefined) return;
          const x = u.data[0][i];
          const at = description.log ? `${hzLabel(x)} Hz` : `${timeLabel(x, 0.01)} ${description.xUnit}`;
          readout.textContent = `at ${at}: ` + description.series.map((s, k) =>
            `${s.label} ${formatValue(u.data[k + 1][i], description.yUnit)}`).join(" · ");
          legendValues.forEach((cell, k) => { cell.textContent = formatValue(u.data[k + 1][i], description.yUnit); });
        }],
        setScale: [(u, key) => {
          if (key !== "x" || !description.sync) return;
          for (const other of Plots.group(description.sync)) {
            if (other !== u && (other.scales.x.min !== u.scales.x.min || other.scales.x.max !== u.scales.x.max)) {
              other.setScale("x", { min: u.scales.x.min, max: u.scales.x.max });
            }
          }
        }],
      },
    };
    const u = new uPlot(options, description.data, chartBox);
    u.root.dataset.plot = description.id;
    plot.u = u;
    box.plot = plot;
    if (description.sync) Plots.join(description.sync, u);
    zoomAndPan(u, plot);
    if (description.onPick) {
      // A click that dragged no span picks a point of the x axis (a time to play from).
      let downAt = null;
      u.over.addEventListener("mousedown", (event) => { downAt = event.clientX; });
      u.over.addEventListener("click", (event) => {
        if (downAt !== null && Math.abs(event.clientX - downAt) < 3 && !event.shiftKey) {
          description.onPick(u.posToVal(event.offsetX, "x"));
        }
      });
    }

    const legendValues = [];
    description.series.forEach((s, k) => {
      const entry = document.createElement("span");
      entry.className = "legend-entry";
      entry.title = "click to hide or show this curve";
      entry.appendChild(lineSample(s.colour, s.dash));
      entry.append(` ${s.label} `);
      const value = document.createElement("span");
      value.className = "legend-value";
      entry.appendChild(value);
      legendValues.push(value);
      entry.addEventListener("click", () => {
        const shown = !u.series[k + 1].show;
        u.setSeries(k + 1, { show: shown });
        entry.classList.toggle("hidden", !shown);
      });
      legend.appendChild(entry);
    });

    const reset = document.createElement("button");
    reset.textContent = "Reset zoom";
    reset.className = "reset-zoom";
    reset.addEventListener("click", () => u.setScale("x", { min: plot.xRange[0], max: plot.xRange[1] }));
    const link = document.createElement("a");
    link.className = "csv-link";
    link.download = `${description.csvName || description.id}.csv`;
    const csv = document.createElement("button");
    csv.textContent = "Export CSV";
    csv.className = "export-csv";
    csv.addEventListener("click", () => exportCsv(plot, link));
    const hint = document.createElement("span");
    hint.className = "plot-hint";
    hint.textContent = "drag: zoom · wheel: zoom · Shift+drag: pan · double-click: reset";
    tools.append(reset, csv, link, hint);
    return plot;
  }

  const groups = new Map();
  return {
    create,
    csvOf,
    join(key, u) { if (!groups.has(key)) groups.set(key, new Set()); groups.get(key).add(u); },
    group(key) { return [...(groups.get(key) || [])].filter((u) => u.root.isConnected); },
    forget(key) { groups.delete(key); },
  };
})();
