#!/usr/bin/python3
"""A stand-in for the renderer's --levels and --summary-json, for a renderer built
before it wrote them: runs the real zelkav-render without those two options, then
writes both files from the output (and from a bypassed render of the input, for the
input's columns) in the renderer's formats. Its loudness is the plain RMS less
0.691 dB, not the gated, weighted one: the console's tests check what the console
does with the figures, the renderer's tests check the figures.

Usage: levels_renderer.py REAL_RENDERER ARGUMENTS...
"""
import json
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

BLOCK = 0.05
FLOOR = -120.0


def read_pcm(path):
    with wave.open(path) as w:
        width, channels, rate = w.getsampwidth(), w.getnchannels(), w.getframerate()
        data = w.readframes(w.getnframes())
    if width == 3:
        raw = np.frombuffer(data, np.uint8).reshape(-1, 3).astype(np.int32)
        words = (raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16))
        words = np.where(words >= 1 << 23, words - (1 << 24), words)
        samples = words / float(1 << 23)
    else:
        samples = np.frombuffer(data, "<i2") / 32768.0
    return samples.reshape(-1, channels), rate


def db(x):
    return np.maximum(FLOOR, np.round(20 * np.log10(np.maximum(x, 1e-12)), 2))


def block_levels(samples, rate, count):
    size = round(BLOCK * rate)
    rows = []
    for k in range(count):
        block = samples[k * size:(k + 1) * size]
        if len(block) == 0:
            block = np.zeros((1, samples.shape[1]))
        rows.append((db(np.max(np.abs(block), axis=0)), db(np.sqrt(np.mean(block ** 2, axis=0)))))
    return rows


def main():
    real, args = sys.argv[1], sys.argv[2:]
    wanted = {}
    for option in ("--levels", "--summary-json"):
        if option in args:
            at = args.index(option)
            wanted[option] = args[at + 1]
            del args[at:at + 2]
    done = subprocess.run([real] + args)
    if done.returncode != 0 or not wanted:
        return done.returncode
    out = args[args.index("-o") + 1]
    samples, rate = read_pcm(out)
    source = [a for a in args[:1] if not a.startswith("-")]
    with tempfile.TemporaryDirectory() as work:
        bypass, heard = os.path.join(work, "bypass.preset"), os.path.join(work, "input.wav")
        with open(bypass, "w") as f:
            f.write("bypass = on\n")
        subprocess.run([real] + source + ["--preset", bypass, "-o", heard, "--rate", str(rate)], check=True,
                       stdout=subprocess.DEVNULL)
        heard_samples, _ = read_pcm(heard)
    count = -(-len(samples) // round(BLOCK * rate))
    outs, ins = block_levels(samples, rate, count), block_levels(heard_samples, rate, count)
    full = np.abs(samples) >= 1 - 2 ** -23
    if "--levels" in wanted:
        with open(wanted["--levels"], "w") as f:
            header = ["start_s"]
            header += [f"in{i + 1}_{kind}_db" for i in range(heard_samples.shape[1]) for kind in ("peak", "rms")]
            header += [f"out{j + 1}_{kind}_db" for j in range(samples.shape[1]) for kind in ("peak", "rms")]
            f.write(",".join(header + ["clipped"]) + "\n")
            size = round(BLOCK * rate)
            for k in range(count):
                fields = [f"{k * BLOCK:.3f}"]
                for peak, rms in (ins[k], outs[k]):
                    fields += [f"{v:.2f}" for pair in zip(peak, rms) for v in pair]
                fields.append(str(int(full[k * size:(k + 1) * size].sum())))
                f.write(",".join(fields) + "\n")
    if "--summary-json" in wanted:
        def loudness(x):
            power = float(np.mean(x ** 2)) if x.size else 0.0
            return None if power < 1e-10 else round(10 * np.log10(power) - 0.691, 2)
        summary = {
            "input": {"channels": int(heard_samples.shape[1]), "rate": rate, "integrated_lufs": loudness(heard_samples),
                      "true_peak_dbtp": float(db(np.max(np.abs(heard_samples))))},
            "output": {"channels": int(samples.shape[1]), "rate": rate, "integrated_lufs": loudness(samples),
                       "true_peak_dbtp": float(db(np.max(np.abs(samples)))),
                       "peak_dbfs": db(np.max(np.abs(samples), axis=0)).tolist(),
                       "rms_dbfs": db(np.sqrt(np.mean(samples ** 2, axis=0))).tolist(),
                       "clipped": int(full.sum())},
            "unheard_channels": [], "latency_samples": 0}
        with open(wanted["--summary-json"], "w") as f:
            json.dump(summary, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
