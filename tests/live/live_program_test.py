#!/usr/bin/python3
"""zelkav-live as a program: its refusals of options and inputs, a short run that
takes control lines on standard input, answers each on standard error and emits its
blocks on standard output, and a file that goes away while it streams.

Usage: live_program_test.py SOURCE_DIR BIN_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

SOURCE, BIN = sys.argv[1], sys.argv[2]
ENGINE = os.path.join(BIN, "zelkav-live")
BLOCK_BYTES = 48 + 480 * 2 * 4
HEADER = struct.Struct("<IIQQQIIII")  # magic, heard, index, slot, started, cpu, late, lost, starved


class EngineProgramTest(unittest.TestCase):
    def run_engine(self, args, lines=""):
        return subprocess.run([ENGINE, *args], input=lines.encode(), capture_output=True, timeout=60)

    def test_refusals_name_the_option_and_the_valid_values(self):
        folder = tempfile.mkdtemp(prefix="live-program-")
        bad_preset = os.path.join(folder, "bad.preset")
        with open(bad_preset, "w") as f:
            f.write("output_gain_db = -3\neq4 = peaking 5 1 0\n")
        cases = [(["--mode", "loud"], "--mode takes host, sim or offload"),
                 (["--blocks", "0"], "--blocks takes a whole number from 1"),
                 (["--blocks", "-3"], "--blocks takes a whole number from 1"),
                 (["--platform", "isst"], "--platform applies to --mode offload only"),
                 (["--mode", "offload", "--platform", "arm"], "--platform takes isst or acp"),
                 (["--preset", bad_preset], "bad.preset: line 2:"),
                 (["--preset-b", os.path.join(folder, "none.preset")], "cannot read the preset"),
                 (["--mode", "sim", "--preset-b", bad_preset.replace("bad", "none")], "cannot read the preset"),
                 ([os.path.join(folder, "none.wav")], "none.wav"),
                 (["--speed", "2"], "unknown option --speed"),
                 (["--preset"], "--preset needs a value")]
        for args, says in cases:
            result = self.run_engine(args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn(says, result.stderr.decode(), args)
            self.assertEqual(result.stdout, b"", args)

    def test_a_short_run_answers_each_line_and_emits_every_block(self):
        result = self.run_engine(["--blocks", "30"], "eq9 = flat 0 0 0\noutput_gain_db = -6\n# a comment\nlisten = b\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(lines[0], "ready")
        answers = [line for line in lines if line.startswith(("ok ", "error: "))]
        self.assertEqual(len(answers), 3, lines)
        self.assertIn("eq9", answers[0])
        self.assertRegex(answers[1], r"^ok \d+$")
        self.assertIn("no graph B", answers[2])
        self.assertEqual(lines[-1], "stopped")
        self.assertEqual(len(result.stdout), 30 * BLOCK_BYTES)
        indexes = [struct.unpack_from("<IIQ", result.stdout, k * BLOCK_BYTES) for k in range(30)]
        self.assertEqual([i for _, _, i in indexes], list(range(30)))
        self.assertTrue(all(magic == 0x31564C5A for magic, _, _ in indexes))

    def test_with_wait_the_clock_starts_at_go(self):
        result = self.run_engine(["--wait", "--blocks", "3"], "output_gain_db = -6\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('waits for "go"', result.stderr.decode())
        self.assertEqual(result.stdout, b"", "no block before go")
        result = self.run_engine(["--wait", "--blocks", "3"], "go\noutput_gain_db = -6\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(result.stdout), 3 * BLOCK_BYTES)
        self.assertRegex(result.stderr.decode(), r"\nok \d+\n")

    def test_a_file_removed_while_it_streams_is_reported_and_its_blocks_go_on_starved(self):
        # 0.2 s at 48 kHz: the reader opens it afresh for every pass, so once it is gone
        # the read-ahead plays out, the engine says why and every later block is starved
        # (silence, counted), none waited for.
        folder = tempfile.mkdtemp(prefix="live-program-")
        path = os.path.join(folder, "short.wav")
        with wave.open(path, "wb") as f:
            f.setnchannels(2)
            f.setsampwidth(2)
            f.setframerate(48000)
            f.writeframes(struct.pack("<2h", 8000, -8000) * 9600)
        engine = subprocess.Popen([ENGINE, path, "--wait", "--blocks", "250"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(engine.stderr.readline(), b"ready\n")
        os.remove(path)
        out, err = engine.communicate(b"go\n", timeout=60)
        self.assertEqual(engine.returncode, 0, err)
        self.assertIn(f"error: the input stopped: cannot read {path}", err.decode())
        self.assertEqual(len(out), 250 * BLOCK_BYTES)
        starved = [HEADER.unpack_from(out, k * BLOCK_BYTES)[8] for k in range(250)]
        self.assertEqual(starved[0], 0)
        # The read-ahead holds 128 blocks; the blocks after it were starved, one each.
        self.assertGreater(starved[-1], 250 - 128 - 30)
        self.assertEqual(starved[-1] - starved[-11], 10)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
