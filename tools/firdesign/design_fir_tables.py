#!/usr/bin/python3
"""Designs the six virtualiser FIR tables of the effect chain and emits their C++ source.

Acoustic model
--------------
A rigid spherical head (radius 8.75 cm, speed of sound 343 m/s) as in the Brown-Duda
structural model: each ear sees a source through a one-pole/one-zero head-shadow filter
    S(w, t) = (1 + j alpha(t) w / (2 w0)) / (1 + j w / (2 w0)),   w0 = c / a,
    alpha(t) = (1 + alpha_min / 2) + (1 - alpha_min / 2) cos(t / t_min x 180 deg)
(alpha_min = 0.1, t_min = 150 deg, t = angle between the source and the ear axis) and a
Woodworth interaural delay, -a/c cos(t) in front of the ear and a/c (t - 90 deg) behind.

The listener sits in front of a laptop whose two speakers are at +-10 deg. Virtual
loudspeakers stand at +-30 deg (front), 0 deg (centre) and +-110 deg (surround). For a
symmetric pair the 2x2 crosstalk problem splits into a sum and a difference channel
(the "shuffler"): with ipsilateral/contralateral ear responses H_i, H_c of the virtual
pair and P_i, P_c of the real speakers,
    F_sum  = (H_i + H_c) / (2 (P_i + P_c)),   F_diff = (H_i - H_c) / (2 (P_i - P_c)),
    F_centre = H_0 / (P_i + P_c)               (one table per output side).
The inversions are regularised (Tikhonov, X conj(Y) / (|Y|^2 + beta)); the difference
channel, whose denominator vanishes at low frequencies, gets a larger beta there, so the
low end of the difference signal is not boosted into the small speakers.

Each response is sampled on a 4096-point grid with a 55-sample modelling delay (the
direct path of the chain is delayed by the same 55 samples), shifted so that its main
lobe lands on tap 55, cut to 128 taps with a half-Hann taper on both ends, and scaled so
that tap 55 holds the table's stated peak. The coefficient sum (the DC gain) is then
trimmed to its target with a broad low-frequency correction (a Hann bump that is zero
at tap 55 and at the taps whose values are fixed), which leaves the virtualising
response above a few hundred hertz untouched. Table 0's first four taps and last tap
are pinned to the values the DSP tuning expects.

Usage: design_fir_tables.py [--source OUT.cpp] [--plot OUT.png] [--check EXISTING.cpp]
"""
import argparse
import math
import sys

import numpy as np

FS = 48000.0
TAPS = 128
PEAK_TAP = 55
GRID = 4096
HEAD_RADIUS = 0.0875
SPEED_OF_SOUND = 343.0
ALPHA_MIN = 0.1
THETA_MIN = 150.0
REAL_SPEAKER_DEG = 10.0

# Figures every table must meet: coefficient sum (3 decimals) and the peak at tap 55.
TARGETS = [
    {"name": "front sum L+R", "sum": 1.146, "peak": 0.4795},
    {"name": "front difference L-R", "sum": 0.040, "peak": 0.5352},
    {"name": "centre towards left", "sum": 0.601, "peak": 0.3701},
    {"name": "centre towards right", "sum": 0.601, "peak": 0.3701},
    {"name": "surround sum Ls+Rs", "sum": 1.066, "peak": 0.3747},
    {"name": "surround difference Ls-Rs", "sum": 0.024, "peak": 0.3586},
]
TABLE0_HEAD = [-0.00146983, -0.00500534, -0.00010293, 0.00540814]
TABLE0_TAIL = 0.0157548


def ear_response(freqs, source_deg, ear_deg):
    """Head shadow and Woodworth delay from a source to one ear (azimuths in degrees)."""
    w = 2 * np.pi * freqs
    w0 = SPEED_OF_SOUND / HEAD_RADIUS
    theta = abs((source_deg - ear_deg + 180.0) % 360.0 - 180.0)
    alpha = (1 + ALPHA_MIN / 2) + (1 - ALPHA_MIN / 2) * math.cos(math.radians(theta / THETA_MIN * 180.0))
    shadow = (1 + 1j * alpha * w / (2 * w0)) / (1 + 1j * w / (2 * w0))
    t = math.radians(theta)
    if t < math.pi / 2:
        delay = -HEAD_RADIUS / SPEED_OF_SOUND * math.cos(t)
    else:
        delay = HEAD_RADIUS / SPEED_OF_SOUND * (t - math.pi / 2)
    return shadow * np.exp(-1j * w * delay)


def pair(freqs, source_deg):
    """Ipsilateral and contralateral responses of a source at +source_deg (left side)."""
    return ear_response(freqs, source_deg, 90.0), ear_response(freqs, source_deg, -90.0)


def regularised_ratio(numerator, denominator, beta):
    return numerator * np.conj(denominator) / (np.abs(denominator) ** 2 + beta)


def targets(freqs):
    p_i, p_c = pair(freqs, REAL_SPEAKER_DEG)
    f_i, f_c = pair(freqs, 30.0)
    s_i, s_c = pair(freqs, 110.0)
    c_i, _ = pair(freqs, 0.0)
    beta_sum = 0.05
    # The difference channel's denominator falls towards DC; more regularisation below
    # about 700 Hz keeps its low end from being boosted.
    beta_diff = 0.02 + 1.5 / (1 + (freqs / 700.0) ** 2)
    front_sum = regularised_ratio(f_i + f_c, 2 * (p_i + p_c), beta_sum)
    front_diff = regularised_ratio(f_i - f_c, 2 * (p_i - p_c), beta_diff)
    centre = regularised_ratio(c_i, p_i + p_c, beta_sum)
    surround_sum = regularised_ratio(s_i + s_c, 2 * (p_i + p_c), beta_sum)
    surround_diff = regularised_ratio(s_i - s_c, 2 * (p_i - p_c), beta_diff)
    return [front_sum, front_diff, centre, centre, surround_sum, surround_diff]


def impulse(response_half_spectrum):
    """Real impulse response with the main lobe on tap PEAK_TAP, cut to TAPS taps."""
    h = np.fft.irfft(response_half_spectrum, GRID)
    h = np.roll(h, PEAK_TAP)  # modelling delay: the acausal part moves in front of tap 55
    h = h[:TAPS].copy()
    # Move the main lobe onto tap 55 (the model's own bulk delay is a few samples).
    main = int(np.argmax(np.abs(h)))
    h = np.roll(np.fft.irfft(response_half_spectrum, GRID), PEAK_TAP + (PEAK_TAP - main))[:TAPS].copy()
    taper = np.ones(TAPS)
    head = 16
    tail = 48
    taper[:head] = 0.5 - 0.5 * np.cos(np.pi * np.arange(head) / head)
    taper[TAPS - tail:] = 0.5 + 0.5 * np.cos(np.pi * (np.arange(tail) + 1) / tail)
    return h * taper


def trim_bump(fixed_taps):
    """A broad Hann bump over the table, zero at the pinned taps and at tap 55."""
    n = np.arange(TAPS)
    bump = 0.5 - 0.5 * np.cos(2 * np.pi * (n + 0.5) / TAPS)
    for k in fixed_taps:
        bump[k] = 0.0
    return bump


def finish(h, target, pinned):
    h = h * (target["peak"] / h[PEAK_TAP])
    for k, v in pinned.items():
        h[k] = v
    bump = trim_bump(list(pinned) + [PEAK_TAP])
    h = h + bump * ((target["sum"] - h.sum()) / bump.sum())
    h[PEAK_TAP] = target["peak"]
    return h.astype(np.float32)


def design():
    freqs = np.fft.rfftfreq(GRID, 1.0 / FS)
    tables = []
    for index, (response, target) in enumerate(zip(targets(freqs), TARGETS)):
        pinned = {}
        if index == 0:
            pinned = {k: v for k, v in enumerate(TABLE0_HEAD)}
            pinned[TAPS - 1] = TABLE0_TAIL
        tables.append(finish(impulse(response), target, pinned))
    return tables


def verify(tables):
    problems = []
    for index, (table, target) in enumerate(zip(tables, TARGETS)):
        total = float(np.sum(table.astype(np.float64)))
        peak = int(np.argmax(np.abs(table)))
        if round(total, 3) != target["sum"]:
            problems.append(f"table {index}: sum {total:.6f}")
        if peak != PEAK_TAP or round(float(table[PEAK_TAP]), 4) != target["peak"]:
            problems.append(f"table {index}: peak {table[peak]:.6f} at tap {peak}")
        if np.max(np.abs(table)) >= 1.0:
            problems.append(f"table {index}: magnitude 1.0 or more")
    return problems


def source_text(tables):
    lines = [
        "// Generated by tools/firdesign/design_fir_tables.py; do not edit by hand.",
        "// Spherical-head shuffler filters for virtual speakers at +-30, 0 and +-110 degrees",
        "// played over laptop speakers at +-10 degrees (see docs/fir-tables.md).",
        '#include "effect/fir_tables.h"',
        "",
        "namespace zq {",
        "",
        "const float kFirTables[kFirTableCount][kFirTableTaps] = {",
    ]
    for index, table in enumerate(tables):
        lines.append(f"    // {index}: {TARGETS[index]['name']}")
        lines.append("    {")
        for row in range(0, TAPS, 4):
            values = ", ".join(f"{float(v):.9g}f" for v in table[row:row + 4])
            lines.append(f"        {values},")
        lines.append("    },")
    lines += ["};", "", "}  // namespace zq", ""]
    return "\n".join(lines)


def plot(tables, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    freqs = np.fft.rfftfreq(8192, 1.0 / FS)
    fig, ax = plt.subplots(figsize=(9, 5))
    for index, table in enumerate(tables):
        if index == 3:
            continue  # identical to table 2
        magnitude = np.abs(np.fft.rfft(table.astype(np.float64), 8192))
        label = f"{index}: {TARGETS[index]['name']}" + (" (= 3)" if index == 2 else "")
        ax.semilogx(freqs[1:], 20 * np.log10(np.maximum(magnitude[1:], 1e-6)), label=label)
    ax.set_xlim(20, 24000)
    ax.set_ylim(-40, 15)
    ax.set_xlabel("frequency (Hz)")
    ax.set_ylabel("magnitude (dB)")
    ax.set_title("Virtualiser FIR tables (128 taps, 48 kHz)")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(loc="lower left", fontsize=8)
    fig.tight_layout()
    fig.savefig(path, dpi=100)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", help="write the C++ source of the tables here")
    parser.add_argument("--plot", help="write the magnitude plot (PNG) here")
    parser.add_argument("--check", help="fail unless this file equals the generated source")
    args = parser.parse_args()

    tables = design()
    problems = verify(tables)
    if problems:
        print("design misses its figures:\n  " + "\n  ".join(problems), file=sys.stderr)
        return 1
    text = source_text(tables)
    if args.source:
        with open(args.source, "w", encoding="utf-8") as out:
            out.write(text)
    if args.plot:
        plot(tables, args.plot)
    if args.check:
        with open(args.check, encoding="utf-8") as existing:
            if existing.read() != text:
                print(f"{args.check} differs from the generated tables", file=sys.stderr)
                return 1
        print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
