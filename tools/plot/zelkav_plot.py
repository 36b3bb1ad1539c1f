#!/usr/bin/python3
"""Response plots of the effect for a preset, measured through the library's exports.

Runs zelkav-response (an impulse through ZQDSPAPI_Process for each filter, FIR path and
input channel) and draws PNG files into the output folder:
  equalisers.png    the six tunable designs, each alone (magnitude and phase)
  fixed-filters.png the upmix high-pass, the bass low-pass and the final shelf
  fir-paths.png     each FIR table with the shelf after it, as the chain runs them
  chain-stereo.png  the whole chain from each input of a stereo file to each output
  chain-6ch.png     the whole chain from each channel of a six-channel file
Phases are shown with the direct path's 55-sample delay removed (the bass path has none).

Usage: zelkav_plot.py [--preset FILE] [--out DIR] [--bin DIR] [--length N]
"""
import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import responses as rs  # noqa: E402

TYPE_NAMES = {1: "peaking", 2: "low-pass", 3: "high-pass", 4: "low shelf", 5: "high shelf", 99: "flat"}


def band_label(name, band):
    fields = band.split()
    kind = TYPE_NAMES.get(int(float(fields[0])), f"type {fields[0]}")
    if kind == "flat":
        return f"{name}: flat"
    return f"{name}: {kind} {float(fields[1]):g} Hz, Q {float(fields[2]):g}, {float(fields[3]):+g} dB"


def axes_pair(title):
    fig, (mag, phase) = plt.subplots(2, 1, figsize=(10, 8), sharex=True, gridspec_kw={"height_ratios": [3, 2]})
    mag.set_title(title)
    mag.set_ylabel("magnitude (dB)")
    phase.set_ylabel("phase (degrees, less 55 samples)")
    phase.set_xlabel("frequency (Hz)")
    for ax in (mag, phase):
        ax.set_xscale("log")
        ax.set_xlim(20, 24000)
        ax.grid(True, which="both", alpha=0.3)
    return fig, mag, phase


def draw(curves, title, path, ylim=None, phase=True):
    """curves: (label, impulse, style[, delay]) or (label, (freqs, dB, degrees), style).
    The phase is left out where the magnitude is below -60 dB (it is noise there)."""
    if phase:
        fig, mag, ph = axes_pair(title)
    else:
        fig, mag = plt.subplots(figsize=(10, 6))
        mag.set_title(title)
        mag.set_xscale("log")
        mag.set_xlim(20, 24000)
        mag.set_xlabel("frequency (Hz)")
        mag.set_ylabel("magnitude (dB)")
        mag.grid(True, which="both", alpha=0.3)
    for label, data, style, *delay in curves:
        delay = delay[0] if delay else rs.DIRECT_DELAY
        freqs, db, degrees = data if isinstance(data, tuple) else rs.spectrum(data, delay)
        mag.plot(freqs[1:], db[1:], style, label=label)
        if phase:
            ph.plot(freqs[1:], np.where(db[1:] > -60, degrees[1:], np.nan), style, label=label)
    if ylim:
        mag.set_ylim(*ylim)
    mag.legend(fontsize=8, loc="best")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def shelf_of(measured):
    """The final shelf: the centre path divided by table 2's 24-bit words. Every virtual
    path passes the shelf after its FIR, so no routing measures it alone."""
    path = measured["fir2_path"]
    words = np.zeros(len(path))
    table = rs.table_words(2)
    words[: len(table)] = table
    freqs = np.fft.rfftfreq(len(path), 1.0 / rs.FS)
    ratio = np.fft.rfft(path) / np.fft.rfft(words)
    return freqs, 20 * np.log10(np.maximum(np.abs(ratio), 1e-9)), np.degrees(np.unwrap(np.angle(ratio)))


def plot_all(measured, bands, out):
    os.makedirs(out, exist_ok=True)
    files = []

    def save(name, *args, **kwargs):
        path = os.path.join(out, name)
        draw(*args, path, **kwargs)
        files.append(path)

    save("equalisers.png", [(band_label(f"eq{k}", bands.get(f"eq{k}", "99 0 0 0")), measured[f"eq{k}"], "-")
                            for k in range(1, 7)],
         "Tunable equaliser designs, each alone through the chain", ylim=(-30, 20))
    save("fixed-filters.png", [("80 Hz high-pass (upmix L, R)", measured["highpass80_upmix"], "-"),
                               ("80 Hz low-pass (bass path, not delayed)", measured["lowpass80_bass"], "-", 0),
                               ("shelf after the FIRs (centre path / table 2)", shelf_of(measured), "-")],
         "Fixed filters", ylim=(-60, 10))
    names = ["front sum", "front difference", "centre to left", "centre to right", "surround sum",
             "surround difference"]
    save("fir-paths.png", [(f"{k}: {names[k]}", measured[f"fir{k}_path"], "-" if k != 3 else "--")
                           for k in range(6)],
         "FIR tables, each with the final shelf after it", ylim=(-40, 15), phase=False)
    save("chain-stereo.png", [(f"{a} in to {b} out", measured[f"stereo_{a}_to_{b}"], "-" if a == b else "--")
                              for a in "LR" for b in "LR"],
         "Whole chain, stereo input (preset as given)", ylim=(-40, 20))
    channels = ["FL", "FR", "C", "LFE", "SL", "SR"]
    save("chain-6ch.png", [(f"{c} to {b}", measured[f"6ch_{c}_to_{b}"], "-" if b == "L" else "--")
                           for c in channels if c != "LFE" for b in "LR"],
         "Whole chain, six-channel input (the chain silences LFE)", ylim=(-40, 20), phase=False)
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--preset", help="preset file (default: the renderer's default preset)")
    parser.add_argument("--out", default="out/plots", help="folder for the PNG files and responses.tsv")
    parser.add_argument("--bin", default=os.path.join(rs.ROOT, "build", "default", "bin"),
                        help="folder with zelkav-response and the library")
    parser.add_argument("--length", type=int, default=16384, help="impulse response length (samples)")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    measured, bands = rs.measure(os.path.join(args.bin, "zelkav-response"), os.path.join(args.out, "responses.tsv"),
                                 args.preset, args.length)
    for path in plot_all(measured, bands, args.out):
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
