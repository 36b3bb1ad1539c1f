"""Reading zelkav-response's table and turning impulse responses into spectra."""
import os
import re
import subprocess

import numpy as np

FS = 48000.0
DIRECT_DELAY = 55  # samples: the direct path's delay, which the FIR main lobes match
# Samples measured per response (zelkav-response's default, kPlotResponseLength): long
# enough for slow low-frequency designs to die away; settling_note says when one did not.
MEASURED_LENGTH = 65536
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Frequency ticks an engineer reads at a glance (Hz, label).
FREQUENCY_TICKS = [(20, "20"), (50, "50"), (100, "100"), (200, "200"), (500, "500"), (1000, "1k"),
                   (2000, "2k"), (5000, "5k"), (10000, "10k"), (20000, "20k")]


class MeasureError(Exception):
    """zelkav-response failed; it has printed why on stderr (or the message says)."""


def measure(response_tool, out_path, preset=None, length=MEASURED_LENGTH, library=None, capture=False):
    """Runs zelkav-response and returns its table (see load). With `capture` its error
    message is carried in the exception instead of going to stderr."""
    command = [response_tool, "-o", out_path, "--length", str(length)]
    if preset:
        command += ["--preset", preset]
    if library:
        command += ["--library", library]
    try:
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE if capture else None,
                              text=True)
    except OSError as error:
        raise MeasureError(f"cannot run {response_tool}: {error.strerror}") from None
    if done.returncode != 0:
        raise MeasureError(done.stderr.strip() if capture else "")
    return load(out_path)


def load(path):
    """{name: impulse response} and the equaliser bands {"eq1": "type f q gain", ...}."""
    bands = {}
    with open(path, encoding="utf-8") as table:
        line = table.readline()
        while line.startswith("#"):
            match = re.match(r"# (eq\d) = (.*)", line)
            if match:
                bands[match.group(1)] = match.group(2).strip()
            line = table.readline()
        names = line.rstrip("\n").split("\t")
        data = np.loadtxt(table, ndmin=2)
    return {name: data[:, i] for i, name in enumerate(names)}, bands


def spectrum(impulse, delay=0):
    """Frequencies, level in dB and phase in degrees (wrapped to +-180) with `delay`
    samples removed."""
    n = len(impulse)
    freqs = np.fft.rfftfreq(n, 1.0 / FS)
    h = np.fft.rfft(impulse) * np.exp(2j * np.pi * freqs / FS * delay)
    return freqs, level_db(h), np.degrees(np.angle(h))


def level_db(h):
    return 20 * np.log10(np.maximum(np.abs(h), 1e-9))


def unsettled_band(impulse, floor_db=-60.0, tolerance_db=0.1):
    """Where a measured response has not settled within its length: None when it ends
    in a run of zeros (it died away: past its end there is nothing), else the (lowest,
    highest) frequency over 20 Hz to 20 kHz at which dropping its last quarter moves the
    level by more than `tolerance_db`, or None if it moves nowhere. What is still going
    on at the end goes on past it, missing from the curve: a slow design's decay, or a
    few words that the two measurements settled on differently. Levels below `floor_db`
    are left out: there the 24-bit words' truncation moves them anyway."""
    n = len(impulse)
    active = np.flatnonzero(impulse)
    if len(active) == 0 or n - 1 - active[-1] >= min(1024, n // 8):
        return None
    shortened = np.array(impulse, dtype=float)
    shortened[3 * n // 4:] = 0
    freqs = np.fft.rfftfreq(n, 1.0 / FS)
    full = level_db(np.fft.rfft(impulse))
    moved = np.abs(full - level_db(np.fft.rfft(shortened))) > tolerance_db
    moved &= (freqs >= 20) & (freqs <= 20000) & (full > floor_db)
    if not moved.any():
        return None
    return float(freqs[moved].min()), float(freqs[moved].max())


def hz_text(hz):
    return f"{hz / 1000:.3g}k" if hz >= 1000 else f"{hz:.0f}"


def settling_note(measured, named):
    """A line for a plot's title naming the curves (of [(short name, response name)])
    that had not settled within the measured length, and where, or ""."""
    places = {}
    for short, name in named:
        band = unsettled_band(measured[name])
        if band:
            places.setdefault(band, []).append(short)
    if not places:
        return ""
    length = len(measured[named[0][1]])
    where = "; ".join(f"{', '.join(shorts)} at {hz_text(lo)}-{hz_text(hi)} Hz" for (lo, hi), shorts in places.items())
    return f"\nnot settled within the {length} samples measured (try a longer --length): {where}"


def same_curves(curves, tolerance_db=0.05):
    """Groups curves whose levels agree within `tolerance_db` over 20 Hz to 20 kHz and
    whose phases agree within a degree there: [(labels, freqs, dB, degrees)], in first
    appearance order. Curves drawn on top of each other would otherwise hide."""
    groups = []
    for label, freqs, db, degrees in curves:
        audible = (freqs >= 20) & (freqs <= 20000)
        for group in groups:
            if group[1].shape == freqs.shape and np.max(np.abs(group[2][audible] - db[audible])) <= tolerance_db:
                turn = np.abs((group[3][audible] - degrees[audible] + 180) % 360 - 180)
                if np.all((turn <= 1) | (db[audible] < -60)):
                    group[0].append(label)
                    break
        else:
            groups.append(([label], freqs, db, degrees))
    return groups


def level_range(curves, span_db=80.0, margin_db=3.0):
    """A level axis that shows every curve's top and down to `span_db` below it:
    (bottom, top, lowest) with lowest the deepest point over 20 Hz to 20 kHz, so that a
    caller can say when part of a curve is below the axis."""
    tops, bottoms = [], []
    for _, freqs, db, _ in curves:
        audible = (freqs >= 20) & (freqs <= 20000)
        tops.append(np.max(db[audible]))
        bottoms.append(np.min(db[audible]))
    top = 5 * np.ceil((max(tops) + margin_db) / 5)
    lowest = min(bottoms)
    bottom = max(5 * np.floor((lowest - margin_db) / 5), top - span_db)
    return float(bottom), float(top), float(lowest)


def table_words(index, source=os.path.join(ROOT, "src", "effect", "fir_tables.cpp")):
    """FIR table `index` as the loader quantises it: FloatToQ23 (x * 8388607 + 0.5, truncated)."""
    with open(source, encoding="utf-8") as f:
        text = f.read()
    block = text.split(f"// {index}:")[1].split("}")[0]
    values = np.array([float(v) for v in re.findall(r"(-?\d[\d.e+-]*)f", block)], dtype=np.float32)
    return np.trunc(values.astype(np.float64) * 8388607.0 + 0.5) / 8388607.0


def shelf_of(measured):
    """The final shelf: the centre path divided by table 2's 24-bit words. Every virtual
    path passes the shelf after its FIR, so no routing measures it alone."""
    path = measured["fir2_path"]
    words = np.zeros(len(path))
    table = table_words(2)
    words[: len(table)] = table
    freqs = np.fft.rfftfreq(len(path), 1.0 / FS)
    ratio = np.fft.rfft(path) / np.fft.rfft(words)
    return freqs, level_db(ratio), np.degrees(np.angle(ratio))


def low_cut_label(freqs, db):
    """The upmix's fixed 80 Hz filter for what it does: its table has b1 equal to a1
    (not -2 b0), which makes a notch below 80 Hz and a floor at DC instead of a
    high-pass; the DSP runs the same table, so this is what the listener gets."""
    low = (freqs > 5) & (freqs < 200)
    notch = int(np.argmin(np.where(low, db, np.inf)))
    return (f"upmix 80 Hz low-cut (L, R): {db[notch]:.0f} dB notch at {freqs[notch]:.0f} Hz, "
            f"{db[0]:+.0f} dB at DC")


TYPE_NAMES = {1: "peaking", 2: "low-pass", 3: "high-pass", 4: "low shelf", 5: "high shelf", 99: "flat"}


def band_label(name, band):
    fields = band.split()
    kind = TYPE_NAMES.get(int(float(fields[0])), f"type {fields[0]}")
    if kind == "flat":
        return f"{name}: flat"
    return f"{name}: {kind} {float(fields[1]):g} Hz, Q {float(fields[2]):g}, {float(fields[3]):+g} dB"


FIR_NAMES = ["front sum", "front difference", "centre to left", "centre to right", "surround sum",
             "surround difference"]
SIX_CHANNELS = ["FL", "FR", "C", "LFE", "SL", "SR"]


def plot_sets(measured, bands):
    """The five plots: {name: (title, [(label, freqs, dB, degrees)], show phase)}. A
    title says which curves, if any, had not settled at the end of the measurement."""
    def measured_spectrum(name, delay=DIRECT_DELAY):
        return spectrum(measured[name], delay)

    def titled(title, named):
        return title + settling_note(measured, named)

    freqs, db, degrees = measured_spectrum("highpass80_upmix")
    stereo = [(f"{a} in to {b} out", f"stereo_{a}_to_{b}") for a in "LR" for b in "LR"]
    six = [(f"{c} to {b}", f"6ch_{c}_to_{b}") for c in SIX_CHANNELS if c != "LFE" for b in "LR"]
    sets = {
        "equalisers": (titled("Tunable equaliser designs, each alone through the chain",
                              [(f"eq{k}", f"eq{k}") for k in range(1, 7)]),
                       [(band_label(f"eq{k}", bands.get(f"eq{k}", "99 0 0 0")), *measured_spectrum(f"eq{k}"))
                        for k in range(1, 7)], True),
        "fixed-filters": (titled("Fixed filters", [("upmix low-cut", "highpass80_upmix"),
                                                   ("bass low-pass", "lowpass80_bass"), ("shelf", "fir2_path")]),
                          [(low_cut_label(freqs, db), freqs, db, degrees),
                           ("80 Hz low-pass (bass path, no delay)", *measured_spectrum("lowpass80_bass", 0)),
                           ("shelf after the FIRs (centre path / table 2)", *shelf_of(measured))], True),
        "fir-paths": (titled("FIR tables, each with the final shelf after it",
                             [(f"table {k}", f"fir{k}_path") for k in range(6)]),
                      [(f"{k}: {FIR_NAMES[k]}", *measured_spectrum(f"fir{k}_path")) for k in range(6)], False),
        "chain-stereo": (titled("Whole chain, stereo input", stereo),
                         [(label, *measured_spectrum(name)) for label, name in stereo], True),
        "chain-6ch": (titled("Whole chain, six-channel input (the chain silences LFE)", six),
                      [(label, *measured_spectrum(name)) for label, name in six], False),
    }
    return sets
