#!/usr/bin/python3
"""A long file through the tuning console against the command line: the time of the
console's A/B render with everything its page shows (the four renders, the levels,
the loudness, and both renders read whole, as a page that plays them to the end
does in its chunks) against two
command-line renders of the same file, and the console server's peak memory.

Usage: bench/console_long_file.py [--minutes M] [--bin DIR]   (default 30 minutes,
build/default/bin). The console's targets: its A/B at most twice the two command-line
renders, its server under 200 MB at its peak.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
RATE = 48000


def write_song(path, minutes):
    """A stereo 16-bit file of `minutes`: a slow chord with a beat, written a second
    at a time (the bench holds no more of it than the console may)."""
    import numpy as np
    t = np.arange(RATE) / RATE
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        rng = np.random.default_rng(1)
        for second in range(int(minutes * 60)):
            chord = sum(np.sin(2 * np.pi * f * (t + second)) for f in (110, 220 * 1.26, 330, 440 * 1.5)) / 5
            beat = rng.standard_normal(RATE) * np.exp(-40 * ((t * 2) % 1)) * 0.3
            left, right = chord + beat, chord - 0.5 * beat
            frames = np.column_stack([left, right]) * 0.5 * 32767
            w.writeframes(frames.astype("<i2").tobytes())


def peak_memory_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--minutes", type=float, default=30)
    parser.add_argument("--bin", default=os.path.join(SOURCE, "build", "default", "bin"))
    args = parser.parse_args()
    render = os.path.join(args.bin, "zelkav-render")
    usage = subprocess.run([render, "--help"], capture_output=True, text=True).stdout
    if "--levels" not in usage or "--summary-json" not in usage:
        print("skipped: this zelkav-render writes no levels file or JSON summary, which the console needs")
        return 77
    work = tempfile.mkdtemp(prefix="console-bench-")
    try:
        song = os.path.join(work, "song.wav")
        write_song(song, args.minutes)
        presets = {"a": "eq5 = peaking 3000 1.5 2\n", "b": "eq5 = peaking 3000 1.5 -4\neq6 = lowshelf 150 0.7 4\n"}
        for side, text in presets.items():
            with open(os.path.join(work, f"{side}.preset"), "w") as f:
                f.write(text)
        started = time.monotonic()
        for side in presets:
            subprocess.run([render, song, "--preset", os.path.join(work, f"{side}.preset"), "-o",
                            os.path.join(work, f"cli-{side}.wav")], check=True, stdout=subprocess.DEVNULL)
        command_line = time.monotonic() - started
        for side in presets:
            os.remove(os.path.join(work, f"cli-{side}.wav"))

        server = subprocess.Popen([sys.executable, os.path.join(SOURCE, "tools", "tune", "tune_server.py"),
                                   "--bin", args.bin, "--root", work], stdout=subprocess.PIPE, text=True)
        try:
            server.stdout.readline()
            url = urllib.parse.urlsplit(server.stdout.readline().strip())
            base = f"http://127.0.0.1:{url.port}/api/"
            headers = {"X-Console-Token": urllib.parse.parse_qs(url.query)["token"][0],
                       "Content-Type": "application/json"}

            def call(path, body=None, query=None):
                request = urllib.request.Request(base + path + ("?" + urllib.parse.urlencode(query) if query else ""),
                                                 json.dumps(body).encode() if body is not None else None, headers)
                with urllib.request.urlopen(request, timeout=3600) as answer:
                    return json.load(answer)

            values = {}
            for side in presets:
                values[side] = call("preset", query={"path": f"{side}.preset"})["values"]
            started = time.monotonic()
            job = call("render", {"input": "song.wav", "a": values["a"], "b": values["b"]})
            while job["state"] not in ("done", "failed"):
                time.sleep(0.2)
                job = call("render", query={"job": job["job"]})
            if job["state"] == "failed":
                raise SystemExit(f"the console's render failed: {job['error']}")
            rendered = time.monotonic() - started
            fetched = 0
            for side in presets:
                request = urllib.request.Request(base + "audio?" + urllib.parse.urlencode({"job": job["job"],
                                                                                          "side": side}),
                                                 headers=headers)
                with urllib.request.urlopen(request) as answer:
                    while chunk := answer.read(1 << 20):
                        fetched += len(chunk)
            console = time.monotonic() - started
            memory = peak_memory_mb(server.pid)
            blocks = len(job["result"]["start"])
        finally:
            server.terminate()
            server.wait(timeout=30)
        ratio = console / command_line
        print(f"{args.minutes:g}-minute stereo file at {RATE} Hz, {blocks} level blocks")
        print(f"  two command-line renders        {command_line:8.2f} s")
        print(f"  console A/B (four renders)      {rendered:8.2f} s")
        print(f"  console A/B and both fetched    {console:8.2f} s  ({ratio:.2f} x the command line; target 2)")
        print(f"  console server's peak memory    {memory:8.1f} MB  (target under 200 MB)")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
