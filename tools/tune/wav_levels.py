"""Levels over time of sound files, for the render view and level matching."""
import struct

import numpy as np

BLOCK_SECONDS = 0.05
FULL_SCALE_24 = (2 ** 23 - 1) / 2 ** 23  # the largest 24-bit sample: what the chain saturates to


class WavError(Exception):
    pass


def read_wav(path):
    """(samples as float64 frames x channels in full-scale units, rate). PCM 8/16/24/32
    and float 32/64, plain or extensible headers."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise WavError(f"{path}: not a WAV file")
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        chunk = data[pos + 8:pos + 8 + size]
        if kind == b"fmt " and len(chunk) >= 16:
            fmt = struct.unpack("<HHIIHH", chunk[:16])
            if fmt[0] == 0xFFFE and len(chunk) >= 26:
                fmt = (struct.unpack("<H", chunk[24:26])[0],) + fmt[1:]
        elif kind == b"data":
            body = chunk
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        raise WavError(f"{path}: no format or data chunk")
    code, channels, rate, _, _, bits = fmt
    if channels < 1:
        raise WavError(f"{path}: no channels")
    width = bits // 8
    frames = len(body) // (width * channels)
    body = body[:frames * width * channels]
    if code == 3 and bits in (32, 64):
        samples = np.frombuffer(body, dtype="<f4" if bits == 32 else "<f8").astype(np.float64)
    elif code == 1 and bits == 8:
        samples = (np.frombuffer(body, dtype=np.uint8).astype(np.float64) - 128) / 128
    elif code == 1 and bits in (16, 32):
        samples = np.frombuffer(body, dtype="<i2" if bits == 16 else "<i4").astype(np.float64) / 2 ** (bits - 1)
    elif code == 1 and bits == 24:
        raw = np.frombuffer(body, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        words = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
        samples = np.where(words >= 1 << 23, words - (1 << 24), words).astype(np.float64) / 2 ** 23
    else:
        raise WavError(f"{path}: format {code} with {bits} bits is not read here")
    return samples.reshape(-1, channels), rate


def db(x):
    return np.round(20 * np.log10(np.maximum(x, 1e-6)), 2)


def block_levels(samples, rate, grid=None, block_seconds=BLOCK_SECONDS):
    """Per block: peak and RMS (dBFS, over all channels) and the count of samples at
    or beyond 24-bit full scale. Blocks are block_seconds long; what is left at the
    end is a last, shorter block, since a file often clips in its last moments.
    `grid` (block seconds, number of blocks), taken from another file's levels,
    measures this file at that file's block times instead: the input beside its
    render, whatever the two files' rates; the last block runs to this file's end, and a
    block past it is silent."""
    frames = len(samples)
    if grid is None:
        size = max(1, int(rate * block_seconds))
        seconds = size / rate
        starts = np.arange(0, frames, size)
    else:
        seconds, count = grid
        starts = np.minimum(np.round(np.arange(count) * seconds * rate), frames).astype(np.int64)
    ends = np.append(starts[1:], frames)[:len(starts)]
    return {"seconds": float(seconds), **levels_between(samples, starts, ends)}


def levels_between(samples, starts, ends):
    """Peak, RMS and clipped count of the blocks [starts[i], ends[i]), which follow
    each other without gaps up to the end of `samples`; an empty block is silence."""
    peak, energy, clipped = (np.zeros(len(starts)) for _ in range(3))
    filled = ends > starts
    if filled.any():
        # reduceat sums from each start to the next one given, so only non-empty
        # blocks are passed: their runs are exactly the blocks.
        at = starts[filled]
        magnitude = np.abs(samples)
        peak[filled] = np.maximum.reduceat(magnitude.max(axis=1), at)
        energy[filled] = np.add.reduceat((magnitude ** 2).sum(axis=1), at)
        clipped[filled] = np.add.reduceat((magnitude >= FULL_SCALE_24 - 1e-9).sum(axis=1), at)
    counted = np.maximum(ends - starts, 1) * samples.shape[1]
    return {"peak": db(peak).tolist(), "rms": db(np.sqrt(energy / counted)).tolist(),
            "clipped": clipped.astype(int).tolist()}


def loudness_db(samples):
    """The level the A/B match uses: RMS over the whole file, all channels (dBFS)."""
    return float(db(np.sqrt(np.mean(samples ** 2)))) if samples.size else -120.0


def gain_reduction(limited, unlimited):
    """Per block, how far the limiter pulled the level down (dB, >= 0): the RMS of the
    render with the limiter against that of the same render with its ratio at 1. RMS,
    not peak: where both renders reach full scale their peaks are equal, but the
    limited one is quieter."""
    n = min(len(limited), len(unlimited))
    return [round(max(0.0, u - v), 2) for u, v in zip(unlimited[:n], limited[:n])]
