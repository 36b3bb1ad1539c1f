"""The renderer's levels file (`zelkav-render --levels FILE`), read as it is written:
a header row, then one row per 50 ms block of the output's timeline: `start_s`, for
each input channel i `in<i>_peak_db,in<i>_rms_db`, for each output channel j
`out<j>_peak_db,out<j>_rms_db`, then `clipped` (the block's clipped output samples).
Levels are dBFS floored at FLOOR_DB.

The page shows one curve per signal, so the channels are combined here: the peak is
the loudest channel's, the RMS the power mean over the channels. A 30-minute file is
36000 rows; they are read one at a time, never the sound itself.
"""
import csv
import math

FLOOR_DB = -120.0
BLOCK_SECONDS = 0.05


class LevelsError(Exception):
    pass


def power_mean_db(levels):
    mean = sum(10 ** (v / 10) for v in levels) / len(levels)
    return round(max(FLOOR_DB, 10 * math.log10(mean)) if mean > 0 else FLOOR_DB, 2)


def columns(header, prefix):
    """Indices of (peak, rms) per channel of `prefix` ("in" or "out"), channel 1 first."""
    found = []
    channel = 1
    while f"{prefix}{channel}_peak_db" in header:
        found.append((header.index(f"{prefix}{channel}_peak_db"), header.index(f"{prefix}{channel}_rms_db")))
        channel += 1
    return found


def read(path):
    """{"start": [s...], "input": {"peak", "rms"}, "output": {"peak", "rms", "clipped"},
    "input_channels": n, "output_channels": m} from the levels file at `path`."""
    start, series = [], {"in_peak": [], "in_rms": [], "out_peak": [], "out_rms": [], "clipped": []}
    with open(path, newline="") as f:
        rows = csv.reader(f)
        header = next(rows, None)
        if not header or header[0] != "start_s" or header[-1] != "clipped":
            raise LevelsError(f"{path}: not a levels file (its header is {header!r:.80})")
        inputs, outputs = columns(header, "in"), columns(header, "out")
        if not outputs:
            raise LevelsError(f"{path}: the levels file names no output channel")
        clipped = len(header) - 1
        for number, row in enumerate(rows, start=2):
            if len(row) != len(header):
                raise LevelsError(f"{path}: row {number} has {len(row)} fields, the header {len(header)}")
            try:
                start.append(float(row[0]))
                for prefix, found in (("in", inputs), ("out", outputs)):
                    if found:
                        series[f"{prefix}_peak"].append(max(float(row[p]) for p, _ in found))
                        series[f"{prefix}_rms"].append(power_mean_db([float(row[r]) for _, r in found]))
                series["clipped"].append(int(row[clipped]))
            except ValueError:
                raise LevelsError(f"{path}: row {number} holds a field that is not a number") from None
    return {"start": start, "input_channels": len(inputs), "output_channels": len(outputs),
            "input": {"peak": series["in_peak"], "rms": series["in_rms"]},
            "output": {"peak": series["out_peak"], "rms": series["out_rms"], "clipped": series["clipped"]}}


def gain_reduction(limited_rms, free_rms):
    """The limiter's gain reduction per block (dB, 0 where it did nothing): the render
    against the same render with the limiter's ratio at 1, so it is measured, not
    modelled. Blocks that are silent in both count 0."""
    return [round(max(0.0, free - held), 2) if free > FLOOR_DB else 0.0
            for held, free in zip(limited_rms, free_rms)]
