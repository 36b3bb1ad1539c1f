"""Reading zelkav-response's table and turning impulse responses into spectra."""
import os
import re
import subprocess

import numpy as np

FS = 48000.0
DIRECT_DELAY = 55  # samples: the direct path's delay, which the FIR main lobes match
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def measure(response_tool, out_path, preset=None, length=16384, library=None):
    """Runs zelkav-response and returns its table (see load)."""
    command = [response_tool, "-o", out_path, "--length", str(length)]
    if preset:
        command += ["--preset", preset]
    if library:
        command += ["--library", library]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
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
    """Frequencies, magnitude in dB and phase in degrees with `delay` samples removed."""
    n = len(impulse)
    freqs = np.fft.rfftfreq(n, 1.0 / FS)
    h = np.fft.rfft(impulse) * np.exp(2j * np.pi * freqs / FS * delay)
    magnitude = 20 * np.log10(np.maximum(np.abs(h), 1e-9))
    return freqs, magnitude, np.degrees(np.unwrap(np.angle(h)))


def table_words(index, source=os.path.join(ROOT, "src", "effect", "fir_tables.cpp")):
    """FIR table `index` as the loader quantises it: FloatToQ23 (x * 8388607 + 0.5, truncated)."""
    with open(source, encoding="utf-8") as f:
        text = f.read()
    block = text.split(f"// {index}:")[1].split("}")[0]
    values = np.array([float(v) for v in re.findall(r"(-?\d[\d.e+-]*)f", block)], dtype=np.float32)
    return np.trunc(values.astype(np.float64) * 8388607.0 + 0.5) / 8388607.0
