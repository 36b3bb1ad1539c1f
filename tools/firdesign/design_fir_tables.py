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

Each table is one constrained least-squares fit of its response (delayed so that its
main lobe lands on tap 55; the direct path of the chain is delayed by the same 55
samples): the octave-weighted (1/f) squared error over a 4096-point grid, plus a
penalty on taps ahead of the main lobe, is minimised subject to the table's figures as
equalities (coefficient sum, tap 55, table 0's pinned taps) and |h[k]| <= peak - 1e-4
for the other taps (tap 55 stays the largest, every tap below 1.0). An active-set
method solves it exactly; tables 2 and 3 are one design. docs/fir-tables.md reports
the model error before and after.

Usage: design_fir_tables.py [--source OUT.cpp] [--plot OUT.png] [--check EXISTING.cpp] [--report]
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
# Model error (model_error_db) of each table of the earlier design, which fitted the
# figures after the fact (lobe moved, peak rescaled, taps pinned, a Hann bump for the
# sum); the constrained design must stay below it.
REPLACED_MODEL_ERROR_DB = [-2.83, -13.61, -8.02, -8.02, -3.94, -6.94]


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


def modelling_delay(response):
    """Delay (samples) that puts the main lobe of the response's impulse on tap 55.

    The response is causal after the 55-sample modelling delay except for its own bulk
    delay of a few samples, which this removes. A search over 40..75 samples for the least
    model error finds the same delays (table 4: one sample more, 0.02 dB better), so the
    lobe rule is kept for its plainness."""
    h = np.roll(np.fft.irfft(response, GRID), PEAK_TAP)[:TAPS]
    main = int(np.argmax(np.abs(h)))
    return PEAK_TAP + (PEAK_TAP - main)


def frequency_weights(freqs):
    """Each octave weighs the same (1/f), flat below 20 Hz."""
    return 1.0 / np.maximum(freqs, 20.0)


def fit_problem(freqs):
    """The quadratic form of the weighted frequency error over the 128 taps, and the
    map from a target spectrum to its linear term."""
    weights = frequency_weights(freqs)
    basis = np.exp(-2j * np.pi * np.outer(freqs / FS, np.arange(TAPS)))
    gram = np.real(basis.conj().T @ (weights[:, None] * basis))
    # Pre-echo: taps more than 4 samples ahead of the main lobe cost as much again as
    # their share of the frequency error, so the constraints are not met with energy
    # ahead of the lobe (which the ear hears as a pre-echo).
    pre_echo = np.where(np.arange(TAPS) < PEAK_TAP - 4, gram[0, 0], 0.0)
    return gram + np.diag(pre_echo), lambda target: np.real(basis.conj().T @ (weights * target))


def model_error_db(table, target, freqs):
    """Weighted error of a table against its model target, relative to the target (dB)."""
    weights = frequency_weights(freqs)
    response = np.exp(-2j * np.pi * np.outer(freqs / FS, np.arange(TAPS))) @ table.astype(np.float64)
    return 10 * math.log10(np.sum(weights * np.abs(response - target) ** 2) / np.sum(weights * np.abs(target) ** 2))


def constrained_least_squares(gram, linear, equalities, bound, bounded_taps):
    """Minimises h'Gh - 2c'h subject to A h = b and |h[k]| <= bound for the bounded taps.

    A primal active-set method on the KKT system: a violated bound joins the equalities
    at its value; an active bound whose multiplier says it pushes the wrong way leaves.
    """
    rows, values = equalities
    active = {}  # tap -> +1 (upper bound) or -1 (lower bound)
    for _ in range(4 * TAPS):
        a = np.array(list(rows) + [np.eye(TAPS)[k] for k in active])
        b = np.array(list(values) + [sign * bound for sign in active.values()])
        m = len(b)
        kkt = np.block([[gram, a.T], [a, np.zeros((m, m))]])
        solution = np.linalg.solve(kkt, np.concatenate([linear, b]))
        h, multipliers = solution[:TAPS], solution[TAPS + len(rows):]
        wrong = [(sign * mu, k) for mu, (k, sign) in zip(multipliers, active.items()) if sign * mu < -1e-12]
        if wrong:
            del active[min(wrong)[1]]
            continue
        violated = [(abs(h[k]) - bound, k) for k in bounded_taps if abs(h[k]) > bound + 1e-12 and k not in active]
        if not violated:
            return h
        k = max(violated)[1]
        active[k] = 1 if h[k] > 0 else -1
    raise RuntimeError("the active-set search did not settle")


def design_table(response, target, pinned, freqs, problem):
    """One table: the model's response, fitted under the table's figures."""
    gram, linear_of = problem
    delayed = response * np.exp(-2j * np.pi * freqs / FS * modelling_delay(response))
    rows = [np.ones(TAPS), np.eye(TAPS)[PEAK_TAP]] + [np.eye(TAPS)[k] for k in pinned]
    values = [target["sum"], target["peak"]] + list(pinned.values())
    # Tap 55 stays the largest (and so every tap stays below 1.0).
    bound = target["peak"] - 1e-4
    bounded = [k for k in range(TAPS) if k != PEAK_TAP and k not in pinned]
    h = constrained_least_squares(gram, linear_of(delayed), (rows, values), bound, bounded)
    return h.astype(np.float32), delayed


def design(with_targets=False):
    freqs = np.fft.rfftfreq(GRID, 1.0 / FS)
    problem = fit_problem(freqs)
    tables, delayed_targets = [], []
    for index, (response, target) in enumerate(zip(targets(freqs), TARGETS)):
        pinned = {}
        if index == 0:
            pinned = {k: v for k, v in enumerate(TABLE0_HEAD)}
            pinned[TAPS - 1] = TABLE0_TAIL
        if index == 3:  # the centre pair is one design used twice
            table, delayed = tables[2], delayed_targets[2]
        else:
            table, delayed = design_table(response, target, pinned, freqs, problem)
        tables.append(table)
        delayed_targets.append(delayed)
    return (tables, delayed_targets, freqs) if with_targets else tables


def verify(tables, delayed_targets, freqs):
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
        error = model_error_db(table, delayed_targets[index], freqs)
        if error >= REPLACED_MODEL_ERROR_DB[index]:
            problems.append(f"table {index}: model error {error:.2f} dB, not below {REPLACED_MODEL_ERROR_DB[index]} dB")
    head = [float(v) for v in tables[0][:4]] + [float(tables[0][TAPS - 1])]
    if head != [float(np.float32(v)) for v in TABLE0_HEAD + [TABLE0_TAIL]]:
        problems.append("table 0: pinned taps differ")
    if not np.array_equal(tables[2], tables[3]):
        problems.append("tables 2 and 3 differ")
    return problems


def report(tables, delayed_targets, freqs):
    """The model errors as a Markdown table, for docs/fir-tables.md."""
    lines = ["| table | filters | model error before | after |", "|---|---|---|---|"]
    for index, table in enumerate(tables):
        after = model_error_db(table, delayed_targets[index], freqs)
        lines.append(f"| {index} | {TARGETS[index]['name']} | {REPLACED_MODEL_ERROR_DB[index]:.2f} dB | {after:.2f} dB |")
    return "\n".join(lines)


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
    parser.add_argument("--report", action="store_true", help="print the model errors before and after (Markdown)")
    args = parser.parse_args()

    tables, delayed_targets, freqs = design(with_targets=True)
    problems = verify(tables, delayed_targets, freqs)
    if problems:
        print("design misses its figures:\n  " + "\n  ".join(problems), file=sys.stderr)
        return 1
    text = source_text(tables)
    if args.source:
        with open(args.source, "w", encoding="utf-8") as out:
            out.write(text)
    if args.plot:
        plot(tables, args.plot)
    if args.report:
        print(report(tables, delayed_targets, freqs))
    if args.check:
        with open(args.check, encoding="utf-8") as existing:
            if existing.read() != text:
                print(f"{args.check} differs from the generated tables", file=sys.stderr)
                return 1
        print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
