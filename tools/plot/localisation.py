"""Objective check of the virtual speakers: interaural cues at the listener's ears.

The head model of tools/firdesign (rigid sphere, head shadow and Woodworth delay) hears
the laptop's two speakers at +-10 degrees. Each virtual source is one input channel of
a six-channel file (FL +30, FR -30, C 0, SL +110, SR -110 degrees) rendered through the
whole chain (zelkav-response, an impulse through ZQDSPAPI_Process); its ear signals
    ear = out_L * S(+10 deg, ear) + out_R * S(-10 deg, ear)
are compared with those of a real source at the virtual angle, S(angle, ear):
  - ILD, the interaural level difference, in octave bands from 500 Hz to 16 kHz;
  - ITD, the interaural time difference (the energy-weighted interaural group delay),
    in octave bands from 250 Hz to 1 kHz, where hearing uses it.
Positive angles are to the left; positive cues favour the left ear.

--check fails when a cue of a source, in any band, is further from the real source's
than its bound. The bounds are a regression guard, not a target: each is the default
preset's error in that band today, rounded up, plus about one just-noticeable
difference (ILD_SLACK_DB, ITD_SLACK_US). A change nobody meant that moves a cue away
from a real source's fails; a deliberate retune may well fail too, and is then judged
by listening and by the figures (--table), not by the bounds (docs/localisation.md).
--derive-limits prints the bounds anew for the preset measured.

Usage: scripts/cues [--preset FILE | --responses FILE] [--bin DIR] [--table]
                    [--plot PNG] [--check] [--derive-limits]
"""
import argparse
import math
import os
import sys
import tempfile

import numpy as np

from ..firdesign import design_fir_tables as model
from ..common import safe_output
from . import responses as rs

SOURCES = [("FL", 30.0), ("FR", -30.0), ("C", 0.0), ("SL", 110.0), ("SR", -110.0)]
# Samples measured per response: the bands start at 250 Hz, where the chain's responses
# have died away long before (the bounds below were derived at this length).
CUES_LENGTH = 16384
ILD_BANDS = [500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0]  # octave centres
ITD_BANDS = [250.0, 500.0, 1000.0]
SPEAKER_DEG = model.REAL_SPEAKER_DEG
LEFT_EAR, RIGHT_EAR = 90.0, -90.0

# Slack over today's error: about one just-noticeable difference of each cue. The
# bounds guard the default preset against unintended change; they are no target.
ILD_SLACK_DB = 1.0
ITD_SLACK_US = 25.0
# Per source and band, the largest |virtual - real| allowed: ILD in dB, ITD in µs
# (printed by --derive-limits from the committed tables and the default preset).
LIMITS = {
    "FL": {"ild": [1.5, 1.2, 5.1, 2.1, 1.2, 3.0], "itd": [239, 71, 64]},
    "FR": {"ild": [1.5, 1.2, 5.1, 2.1, 1.2, 3.0], "itd": [239, 71, 64]},
    "C": {"ild": [1.0, 1.0, 1.0, 1.0, 1.0, 1.0], "itd": [25, 25, 25]},
    "SL": {"ild": [4.2, 3.0, 2.3, 1.7, 6.3, 10.9], "itd": [447, 86, 106]},
    "SR": {"ild": [4.2, 3.0, 2.3, 1.7, 6.3, 10.9], "itd": [447, 86, 106]},
}


def ears(freqs, out_left, out_right):
    """Left and right ear spectra of the two speaker signals."""
    left = out_left * model.ear_response(freqs, SPEAKER_DEG, LEFT_EAR) + \
        out_right * model.ear_response(freqs, -SPEAKER_DEG, LEFT_EAR)
    right = out_left * model.ear_response(freqs, SPEAKER_DEG, RIGHT_EAR) + \
        out_right * model.ear_response(freqs, -SPEAKER_DEG, RIGHT_EAR)
    return left, right


def band(freqs, centre):
    return (freqs >= centre / math.sqrt(2)) & (freqs < centre * math.sqrt(2))


def ild_db(freqs, left, right, centre):
    m = band(freqs, centre)
    return 10 * math.log10(np.sum(np.abs(left[m]) ** 2) / np.sum(np.abs(right[m]) ** 2))


def itd_us(freqs, left, right, centre):
    """Energy-weighted interaural group delay in the band: how much earlier the left
    ear hears the sound (the cross spectrum's phase slope, unwrapped from DC)."""
    cross = left * np.conj(right)
    phase = np.unwrap(np.angle(cross))
    delay = np.gradient(phase, 2 * np.pi * freqs)  # seconds the right ear lags
    m = band(freqs, centre)
    weight = np.abs(cross[m])
    return 1e6 * float(np.sum(delay[m] * weight) / np.sum(weight))


def cues(measured):
    """{source: {"ild": [(virtual, real)...], "itd": [...]}} over the bands."""
    n = len(measured["6ch_FL_to_L"])
    freqs = np.fft.rfftfreq(n, 1.0 / rs.FS)
    result = {}
    for name, angle in SOURCES:
        out_l = np.fft.rfft(measured[f"6ch_{name}_to_L"])
        out_r = np.fft.rfft(measured[f"6ch_{name}_to_R"])
        vl, vr = ears(freqs, out_l, out_r)
        rl = model.ear_response(freqs, angle, LEFT_EAR)
        rr = model.ear_response(freqs, angle, RIGHT_EAR)
        result[name] = {
            "angle": angle,
            "ild": [(ild_db(freqs, vl, vr, c), ild_db(freqs, rl, rr, c)) for c in ILD_BANDS],
            "itd": [(itd_us(freqs, vl, vr, c), itd_us(freqs, rl, rr, c)) for c in ITD_BANDS],
        }
    return result


def rms_errors(source):
    ild = math.sqrt(np.mean([(v - r) ** 2 for v, r in source["ild"]]))
    itd = math.sqrt(np.mean([(v - r) ** 2 for v, r in source["itd"]]))
    return ild, itd


def table(result):
    lines = ["| source | " + " | ".join(f"ILD {c / 1000:g} kHz" for c in ILD_BANDS) + " | RMS error |",
             "|---|" + "---|" * (len(ILD_BANDS) + 1)]
    for name, source in result.items():
        cells = [f"{v:+.1f} ({r:+.1f})" for v, r in source["ild"]]
        lines.append(f"| {name} {source['angle']:+g}° | " + " | ".join(cells) + f" | {rms_errors(source)[0]:.2f} dB |")
    lines += ["", "| source | " + " | ".join(f"ITD {c:g} Hz" for c in ITD_BANDS) + " | RMS error |",
              "|---|" + "---|" * (len(ITD_BANDS) + 1)]
    for name, source in result.items():
        cells = [f"{v:+.0f} ({r:+.0f})" for v, r in source["itd"]]
        lines.append(f"| {name} {source['angle']:+g}° | " + " | ".join(cells) + f" | {rms_errors(source)[1]:.0f} µs |")
    return "\n".join(lines)


def plot(result, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker  # noqa: F401
    fig, (a, b) = plt.subplots(1, 2, figsize=(12, 5))
    for name, source in result.items():
        line, = a.semilogx(ILD_BANDS, [v for v, _ in source["ild"]], "o-", label=f"{name} {source['angle']:+g}° virtual")
        a.semilogx(ILD_BANDS, [r for _, r in source["ild"]], "x--", color=line.get_color(), label=f"{name} real")
        b.semilogx(ITD_BANDS, [v for v, _ in source["itd"]], "o-", color=line.get_color(), label=f"{name} virtual")
        b.semilogx(ITD_BANDS, [r for _, r in source["itd"]], "x--", color=line.get_color(), label=f"{name} real")
    a.set_title("Interaural level difference (left ear louder: +)")
    a.set_ylabel("ILD (dB)")
    b.set_title("Interaural time difference (left ear earlier: +)")
    b.set_ylabel("ITD (µs)")
    for ax in (a, b):
        ax.set_xlabel("octave band centre (Hz)")
        ax.grid(True, which="both", alpha=0.3)
        ax.xaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
    a.set_xticks(ILD_BANDS, [band_name(c) for c in ILD_BANDS])
    b.set_xticks(ITD_BANDS, [band_name(c) for c in ITD_BANDS])
    a.legend(fontsize=7, ncol=2)
    fig.tight_layout()
    try:
        safe_output.write(path, lambda f: fig.savefig(f, format="png", dpi=90))
    finally:
        plt.close(fig)


def band_name(centre):
    return f"{centre / 1000:g}k" if centre >= 1000 else f"{centre:g}"


def errors(source):
    return ([abs(v - r) for v, r in source["ild"]], [abs(v - r) for v, r in source["itd"]])


def derive_limits(result):
    limits = {}
    for name, source in result.items():
        ild, itd = errors(source)
        limits[name] = {"ild": [math.ceil(e * 10) / 10 + ILD_SLACK_DB for e in ild],
                        "itd": [math.ceil(e) + ITD_SLACK_US for e in itd]}
    return limits


def check(result):
    passed = failed = 0
    for name, source in result.items():
        for what, found, allowed, bands, unit in zip(("ILD", "ITD"), errors(source),
                                                    (LIMITS[name]["ild"], LIMITS[name]["itd"]),
                                                    (ILD_BANDS, ITD_BANDS), ("dB", "µs")):
            for error, limit, centre in zip(found, allowed, bands):
                if error <= limit:
                    passed += 1
                else:
                    failed += 1
                    print(f"{name}: {what} at {centre:g} Hz is {error:.2f} {unit} from the real source's, "
                          f"beyond {limit:g} {unit}", file=sys.stderr)
    print(f"{passed} passed, {failed} failed")
    if failed:
        print("The bounds are the default preset's errors plus about one just-noticeable difference: a guard "
              "against unintended change, not a target. After a deliberate retune, judge the figures (--table).",
              file=sys.stderr)
    return failed == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--preset", help="measure with this preset file (default: the renderer's default preset)")
    parser.add_argument("--responses", help="a table written by zelkav-response, instead of measuring")
    parser.add_argument("--bin", default=os.path.join(rs.ROOT, "build", "default", "bin"),
                        help="folder with zelkav-response, used when --responses is not given")
    parser.add_argument("--table", action="store_true", help="print the cues as Markdown tables")
    parser.add_argument("--plot", help="write the cue plot (PNG) here")
    parser.add_argument("--check", action="store_true", help="fail when a source's cues moved beyond its bound")
    parser.add_argument("--derive-limits", action="store_true", help="print LIMITS for the tables as they are")
    args = parser.parse_args()
    if args.responses and args.preset:
        parser.error("--preset and --responses exclude each other: a table was measured with its own preset")
    try:
        if args.responses:
            measured, _ = rs.load(args.responses)
        else:
            with tempfile.TemporaryDirectory() as folder:
                measured, _ = rs.measure(os.path.join(args.bin, "zelkav-response"), os.path.join(folder, "r.tsv"),
                                         args.preset, length=CUES_LENGTH)
    except rs.MeasureError as error:
        if str(error):
            print(f"localisation: {error}", file=sys.stderr)
        return 1
    except (OSError, ValueError, KeyError) as error:
        print(f"localisation: cannot read {args.responses}: {error}", file=sys.stderr)
        return 1
    result = cues(measured)
    if args.table:
        print(table(result))
    if args.plot:
        try:
            plot(result, args.plot)
        except safe_output.OutputRefused as error:
            print(f"localisation: {error}", file=sys.stderr)
            return 1
        except OSError as error:
            print(f"localisation: writing {args.plot} failed: {error.strerror}", file=sys.stderr)
            return 1
    if args.derive_limits:
        print("LIMITS = {")
        for name, limit in derive_limits(result).items():
            ild = ", ".join(f"{v:.1f}" for v in limit["ild"])
            itd = ", ".join(f"{v:.0f}" for v in limit["itd"])
            print(f'    "{name}": {{"ild": [{ild}], "itd": [{itd}]}},')
        print("}")
    if args.check and not check(result):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
