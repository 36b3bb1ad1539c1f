"""Response plots of the effect for a preset, measured through the library's exports.

Runs zelkav-response (an impulse through ZQDSPAPI_Process for each filter, FIR path and
input channel) and draws PNG files into the output folder:
  equalisers.png    the six tunable designs, each alone (level and phase)
  fixed-filters.png the upmix low-cut, the bass low-pass and the final shelf
  fir-paths.png     each FIR table with the shelf after it, as the chain runs them
  chain-stereo.png  the whole chain from each input of a stereo file to each output
  chain-6ch.png     the whole chain from each channel of a six-channel file
Phases are shown with the path's fixed delay taken out (55 samples, 1.15 ms, on every
path but the bass path) and wrapped to +-180 degrees. Curves that are the same to
0.05 dB share one line and one legend entry. The level axis follows the curves; where
a curve reaches further down than the axis shows, the plot says so. A title names the
curves that had not settled within the measured length (--length), and where.

Usage: python3 -m tools.plot.zelkav_plot [--preset FILE] [--out DIR] [--bin DIR] [--length N]
(scripts/plot builds the measuring program and starts it from anywhere)
"""
import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

from ..common import safe_output  # noqa: E402
from . import responses as rs  # noqa: E402

LENGTH_RANGE = (256, 1 << 20)
# Ten colours far apart and a dash pattern each, so that no two curves look alike.
COLOURS = ["#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#17becf", "#8c564b", "#e377c2", "#7f7f7f",
           "#bcbd22"]
DASHES = ["-", "--", "-.", ":", (0, (5, 1, 1, 1, 1, 1)), (0, (8, 2))]


def frequency_axis(ax):
    ax.set_xscale("log")
    ax.set_xlim(20, 24000)
    ax.set_xticks([f for f, _ in rs.FREQUENCY_TICKS], [label for _, label in rs.FREQUENCY_TICKS])
    ax.xaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
    ax.grid(True, which="both", alpha=0.3)


def draw(title, curves, show_phase, path, preset_name):
    """One figure: level (and phase) of the curves, identical ones merged."""
    if show_phase:
        fig, (level, phase) = plt.subplots(2, 1, figsize=(10, 8), sharex=True, gridspec_kw={"height_ratios": [3, 2]})
        phase.set_ylabel("phase (degrees, fixed delay taken out)")
        phase.set_ylim(-185, 185)
        phase.set_yticks([-180, -90, 0, 90, 180])
        frequency_axis(phase)
        phase.set_xlabel("frequency (Hz)")
    else:
        fig, level = plt.subplots(figsize=(10, 6))
        level.set_xlabel("frequency (Hz)")
    frequency_axis(level)
    level.set_title(f"{title}\npreset: {preset_name}")
    level.set_ylabel("level (dB)")
    groups = rs.same_curves(curves)
    for i, (labels, freqs, db, degrees) in enumerate(groups):
        line = {"color": COLOURS[i % len(COLOURS)], "linestyle": DASHES[i % len(DASHES)], "linewidth": 1.4}
        label = " = ".join(labels)
        level.plot(freqs[1:], db[1:], label=label, **line)
        if show_phase:
            # The phase is noise where the level is below -50 dB; a wrap from +180 to
            # -180 degrees is a gap, not a vertical line.
            shown = np.where(db[1:] > -50, degrees[1:], np.nan)
            shown[1:][np.abs(np.diff(shown)) > 180] = np.nan
            phase.plot(freqs[1:], shown, **line)
    bottom, top, lowest = rs.level_range(groups)
    level.set_ylim(bottom, top)
    if lowest < bottom:
        level.annotate(f"off scale: curves reach down to {lowest:.0f} dB", xy=(0.01, 0.97), va="top",
                       xycoords="axes fraction", fontsize=9, color="#d62728")
    if len(groups) < len(curves):
        level.annotate("curves that are the same share a line (A = B)", xy=(0.99, 0.02), xycoords="axes fraction",
                       fontsize=8, ha="right")
    level.legend(fontsize=8, loc="best")
    fig.tight_layout()
    try:
        safe_output.write(path, lambda f: fig.savefig(f, format="png", dpi=80))
    finally:
        plt.close(fig)


def plot_all(measured, bands, out, preset_name):
    files = []
    for name, (title, curves, show_phase) in rs.plot_sets(measured, bands).items():
        path = os.path.join(out, f"{name}.png")
        draw(title, curves, show_phase, path, preset_name)
        files.append(path)
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--preset", help="preset file (default: the renderer's default preset)")
    parser.add_argument("--out", default="out/plots", help="folder for the PNG files and responses.tsv")
    parser.add_argument("--bin", default=os.path.join(rs.ROOT, "build", "default", "bin"),
                        help="folder with zelkav-response and the library")
    parser.add_argument("--length", type=int, default=rs.MEASURED_LENGTH,
                        help=f"impulse response length in samples, {LENGTH_RANGE[0]} to {LENGTH_RANGE[1]} "
                             f"(default {rs.MEASURED_LENGTH})")
    args = parser.parse_args()
    if not LENGTH_RANGE[0] <= args.length <= LENGTH_RANGE[1]:
        parser.error(f"--length {args.length} is out of range: {LENGTH_RANGE[0]} to {LENGTH_RANGE[1]} samples")
    if args.preset and not os.path.isfile(args.preset):
        print(f"zelkav_plot: no preset file {args.preset}", file=sys.stderr)
        return 1
    tool = os.path.join(args.bin, "zelkav-response")
    if not os.access(tool, os.X_OK):
        print(f"zelkav_plot: {tool} is missing; build it (scripts/plot does)", file=sys.stderr)
        return 1

    # Only a folder this run made is removed again when the run fails.
    made = not os.path.isdir(args.out)
    if os.path.exists(args.out) and made:
        print(f"zelkav_plot: --out {args.out} is a file, not a folder", file=sys.stderr)
        return 1
    try:
        os.makedirs(args.out, exist_ok=True)
    except OSError as error:
        print(f"zelkav_plot: cannot make the output folder {args.out}: {error.strerror}", file=sys.stderr)
        return 1
    try:
        measured, bands = rs.measure(tool, os.path.join(args.out, "responses.tsv"), args.preset, args.length)
        name = os.path.basename(args.preset) if args.preset else "default preset"
        for path in plot_all(measured, bands, args.out, name):
            print(path)
    except (safe_output.OutputRefused, OSError) as error:
        text = str(error) if isinstance(error, safe_output.OutputRefused) else f"writing a plot failed: {error.strerror}"
        print(f"zelkav_plot: {text}", file=sys.stderr)
        return 1
    except rs.MeasureError as error:
        # The measuring program has already said what is wrong on stderr.
        if made:
            for entry in os.listdir(args.out):
                os.remove(os.path.join(args.out, entry))
            os.rmdir(args.out)
        if str(error):
            print(f"zelkav_plot: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    np.seterr(all="ignore")
    sys.exit(main())
