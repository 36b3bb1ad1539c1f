#!/usr/bin/python3
"""The tuning console's server: its guards (Host, token, origin, file rules, request
size, idle connections), the preset check through the renderer, saving, the response
plots, renders as queued jobs with range requests on their audio, the cue check, and
the temporary folder on every way out.

Usage: console_api_test.py SOURCE_DIR BIN_DIR
"""
import copy
import json
import io
import math
import os
import struct
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import wave

from console_server import ConsoleServer

SOURCE, BIN = sys.argv[1], os.path.abspath(sys.argv[2])
DEFAULTS = {}  # the renderer's default preset, as the server gives it to the page


def text_of(path):
    with open(path) as f:
        return f.read()


def preset(**changes):
    values = copy.deepcopy(DEFAULTS)
    values.update(changes)
    return values


def curve(plot, prefix):
    return next(c for c in plot["curves"] if c["label"].startswith(prefix))


def level_at(c, hz):
    return min(zip(c["f"], c["db"]), key=lambda p: abs(p[0] - hz))[1]


def full_scale_samples(wav_bytes):
    """The samples of a 24-bit WAV file at full scale, either sign: what the chain
    saturates to."""
    with wave.open(io.BytesIO(wav_bytes)) as w:
        assert w.getsampwidth() == 3
        data = w.readframes(w.getnframes())
    words = (int.from_bytes(data[i:i + 3], "little", signed=True) for i in range(0, len(data), 3))
    return sum(abs(v) >= 2 ** 23 - 1 for v in words)


class ConsoleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="console-test-")
        cls.root = os.path.join(cls.top, "work")
        cls.outside = os.path.join(cls.top, "outside")
        os.makedirs(os.path.join(cls.root, "sub"))
        os.makedirs(cls.outside)
        with open(os.path.join(cls.outside, "secret.preset"), "w") as f:
            f.write("eq1 = peaking 1000 1 3\n")
        os.symlink(os.path.join(cls.outside, "secret.preset"), os.path.join(cls.root, "link-out.preset"))
        os.symlink(cls.outside, os.path.join(cls.root, "folder-out"))
        with open(os.path.join(cls.root, "sub", "typo.preset"), "w") as f:
            f.write("immersive = on\neq2 = peeking 1000 1 3\n")
        with open(os.path.join(cls.root, "good.preset"), "w") as f:
            f.write("eq5 = peaking 2000 2 -6\neq4 = 4 200 1 3\n")
        # A song as an engineer brings it: 44.1 kHz, 16 bits, a 1 kHz tone at -6 dBFS.
        with wave.open(os.path.join(cls.root, "sub", "song.wav"), "wb") as song:
            song.setnchannels(2)
            song.setsampwidth(2)
            song.setframerate(44100)
            tone = [round(16384 * math.sin(2 * math.pi * 1000 * i / 44100)) for i in range(44100)]
            song.writeframes(b"".join(struct.pack("<hh", v, v) for v in tone))
        # A known umask, so that a new preset's mode is known.
        umask = os.umask(0o027)
        try:
            cls.server = ConsoleServer(SOURCE, BIN, cls.root)
        finally:
            os.umask(umask)
        DEFAULTS.update(cls.server.request("GET", "/api/schema")[1]["defaults"])

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.top)

    def test_guards_refuse_foreign_hosts_tokens_and_origins(self):
        s = self.server
        right = "x" * len(s.token)
        cases = [
            ("right host and token", {}, 200),
            ("localhost by name", {"host": f"localhost:{s.port}"}, 200),
            ("a rebinding site's name", {"host": f"attacker.example:{s.port}"}, 403),
            ("our address on another port", {"host": f"127.0.0.1:{s.port + 1}"}, 403),
            ("no token", {"token": ""}, 403),
            ("a wrong token of the same length", {"token": right}, 403),
            ("a token with one more character", {"token": s.token + "A"}, 403),
            ("another site's page", {"headers": {"Origin": "http://attacker.example"}}, 403),
        ]
        for name, options, status in cases:
            with self.subTest(name):
                self.assertEqual(s.request("GET", "/api/files", **options)[0], status)
        # The page itself carries nothing of the user's, but a foreign Host gets nothing either.
        self.assertEqual(s.request("GET", "/", token="")[0], 200)
        self.assertEqual(s.request("GET", "/", token="", host="attacker.example")[0], 403)

    def test_requests_the_console_refuses(self):
        s = self.server
        big = {"values": {"padding": "x" * (1 << 20)}}
        cases = [  # name, request arguments, status
            ("the token in a header", {"token": "", "headers": {"X-Console-Token": s.token}}, 200),
            ("a wrong token in a header", {"token": "", "headers": {"X-Console-Token": "x" * len(s.token)}}, 403),
            ("a line break in a name", {"query": {"path": "good.preset\nforged log line"}}, 403),
            ("a tab in a name", {"query": {"path": "sub/\ttypo.preset"}}, 403),
            ("an escape in a name", {"query": {"path": "\x1b[31mgood.preset"}}, 403),
            ("a NUL in a name", {"query": {"path": "good.preset\0.txt"}}, 403),
        ]
        for name, options, status in cases:
            with self.subTest(name):
                path = "/api/preset" if "query" in options else "/api/files"
                self.assertEqual(s.request("GET", path, **options)[0], status)
        for name, body, headers in (("a body over the limit", big, {}),
                                    ("a body that claims more", b"{}", {"Content-Length": str(3 << 20)})):
            with self.subTest(name):
                connection = s.connect()
                connection.putrequest("POST", f"/api/check?token={s.token}", skip_host=True)
                data = body if isinstance(body, bytes) else json.dumps(body).encode()
                for key, value in dict({"Host": f"127.0.0.1:{s.port}", "Content-Type": "application/json",
                                        "Content-Length": str(len(data))}, **headers).items():
                    connection.putheader(key, value)
                connection.endheaders()
                if not headers:
                    connection.send(data)
                answer = connection.getresponse()
                refusal = json.loads(answer.read())
                connection.close()
                self.assertEqual(answer.status, 413)
                self.assertEqual(refusal["limit"], 1 << 20)
                self.assertIn(str(1 << 20), refusal["error"])
        # A body in chunks has no length to judge up front: it is cut off at the limit.
        connection = s.connect()
        connection.request("POST", f"/api/check?token={s.token}", iter([b"[" + b"0," * (1 << 19), b"0]"]),
                           {"Host": f"127.0.0.1:{s.port}", "Content-Type": "application/json"},
                           encode_chunked=True)
        self.assertEqual(connection.getresponse().status, 413)
        connection.close()
        self.assertEqual(s.request("POST", "/api/check", b"[1, 2]")[0], 400)
        self.assertEqual(s.request("POST", "/api/check", b"{}", headers={"Content-Type": "text/plain"})[0], 415)
        # A file whose name holds a line break is not listed for the page either.
        forged = os.path.join(self.root, "two\nlines.preset")
        with open(forged, "w") as f:
            f.write("bypass = on\n")
        self.addCleanup(os.remove, forged)
        self.assertNotIn("two\nlines.preset", s.request("GET", "/api/files")[1]["presets"])

    def test_files_only_under_the_start_folder(self):
        s = self.server
        status, files = s.request("GET", "/api/files")
        self.assertEqual(status, 200)
        self.assertEqual(files["presets"], ["good.preset", "sub/typo.preset"])
        self.assertEqual(files["sounds"], ["sub/song.wav"])
        cases = [  # name, answer to a load, answer to a save with overwrite confirmed
            ("../outside/secret.preset", 403, 403),
            ("sub/../../outside/secret.preset", 403, 403),
            (os.path.join(self.outside, "secret.preset"), 403, 403),
            ("link-out.preset", 403, 403),
            ("folder-out/secret.preset", 403, 403),
            ("folder-out/new.preset", 403, 403),
            ("no-folder/new.preset", 403, 403),
            ("", 403, 400),
        ]
        for name, load, save in cases:
            with self.subTest(name):
                self.assertEqual(s.request("GET", "/api/preset", query={"path": name})[0], load)
                answer = s.request("POST", "/api/preset", {"path": name, "values": DEFAULTS, "overwrite": True})
                self.assertEqual(answer[0], save)
        with open(os.path.join(self.outside, "secret.preset")) as f:
            self.assertEqual(f.read(), "eq1 = peaking 1000 1 3\n")
        self.assertEqual(sorted(os.listdir(self.outside)), ["secret.preset"])

    def test_load_gives_values_and_refuses_what_the_renderer_refuses(self):
        status, answer = self.server.request("GET", "/api/preset", query={"path": "good.preset"})
        self.assertEqual(status, 200)
        self.assertEqual(answer["values"]["eq5"], ["peaking", 2000, 2, -6])
        self.assertEqual(answer["values"]["eq4"], ["lowshelf", 200, 1, 3])  # a type by its number
        self.assertEqual(answer["values"]["eq1"], DEFAULTS["eq1"])  # keys not named keep the default
        status, answer = self.server.request("GET", "/api/preset", query={"path": "sub/typo.preset"})
        self.assertEqual((status, answer["key"]), (422, "eq2"))
        self.assertIn("line 2", answer["error"])

    def test_saving_never_overwrites_without_confirmation(self):
        s = self.server
        path = os.path.join(self.root, "sub", "saved.preset")
        first = preset(eq4=["peaking", 500, 1, 3])
        self.assertEqual(s.request("POST", "/api/preset", {"path": "sub/saved.preset", "values": first})[0], 200)
        with open(path) as f:
            written = f.read()
        self.assertIn("eq4 = peaking 500 1 3\n", written)
        second = preset(eq4=["peaking", 500, 1, -3])
        for overwrite in (None, False, "yes"):
            with self.subTest(overwrite=overwrite):
                status, answer = s.request("POST", "/api/preset", {"path": "sub/saved.preset", "values": second,
                                                                   "overwrite": overwrite})
                self.assertEqual(status, 409)
                with open(path) as f:
                    self.assertEqual(f.read(), written)
        status, answer = s.request("POST", "/api/preset", {"path": "sub/saved.preset", "values": second,
                                                           "overwrite": True})
        self.assertEqual(status, 200)
        status, loaded = s.request("GET", "/api/preset", query={"path": "sub/saved.preset"})
        self.assertEqual(loaded["values"]["eq4"], ["peaking", 500, 1, -3])
        # A refused preset is not written at all.
        bad = preset(eq4=["peaking", 500, 1, 1e39])
        self.assertEqual(s.request("POST", "/api/preset", {"path": "sub/bad.preset", "values": bad})[0], 422)
        self.assertFalse(os.path.exists(os.path.join(self.root, "sub", "bad.preset")))
        self.assertEqual(s.request("POST", "/api/preset", {"path": "sub/saved.txt", "values": second})[0], 400)

    def test_saving_keeps_the_old_files_mode_and_gives_a_new_one_the_umasks(self):
        s = self.server
        folder = os.path.join(self.root, "modes")
        os.mkdir(folder)
        path = os.path.join(folder, "shared.preset")
        self.assertEqual(s.request("POST", "/api/preset", {"path": "modes/shared.preset", "values": DEFAULTS})[0], 200)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o640)  # 0666 less the server's umask 027
        for mode in (0o664, 0o604, 0o600):
            with self.subTest(mode=oct(mode)):
                os.chmod(path, mode)
                answer = s.request("POST", "/api/preset", {"path": "modes/shared.preset", "values": DEFAULTS,
                                                           "overwrite": True})
                self.assertEqual(answer[0], 200)
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), mode)
        self.assertEqual(os.listdir(folder), ["shared.preset"])  # no temporary file left beside it

    def test_saving_replaces_only_regular_files_and_a_write_protected_one_only_when_forced(self):
        s = self.server
        folder = os.path.join(self.root, "special")
        os.mkdir(folder)
        os.mkfifo(os.path.join(folder, "fifo.preset"))
        status, answer = s.request("POST", "/api/preset", {"path": "special/fifo.preset", "values": DEFAULTS,
                                                           "overwrite": True})
        self.assertEqual(status, 409)
        self.assertIn("special/fifo.preset is a FIFO; only a regular file is replaced", json.dumps(answer))
        self.assertTrue(stat.S_ISFIFO(os.lstat(os.path.join(folder, "fifo.preset")).st_mode))
        locked = os.path.join(folder, "locked.preset")
        with open(locked, "w") as f:
            f.write("bypass = on\n")
        os.chmod(locked, 0o444)
        body = {"path": "special/locked.preset", "values": DEFAULTS, "overwrite": True}
        status, answer = s.request("POST", "/api/preset", body)
        self.assertEqual(status, 409)
        self.assertIn("special/locked.preset is write-protected", json.dumps(answer))
        self.assertEqual(text_of(locked), "bypass = on\n")
        self.assertEqual(s.request("POST", "/api/preset", dict(body, force=True))[0], 200)
        self.assertNotEqual(text_of(locked), "bypass = on\n")
        self.assertEqual(stat.S_IMODE(os.stat(locked).st_mode), 0o444)
        # The longest legal name: the file written beside it has a short name of its own.
        longest = "n" * (255 - len(".preset")) + ".preset"
        self.assertEqual(s.request("POST", "/api/preset", {"path": f"special/{longest}", "values": DEFAULTS})[0], 200)
        self.assertEqual(sorted(os.listdir(folder)), sorted(["fifo.preset", "locked.preset", longest]))

    def test_load_then_save_writes_what_the_file_said(self):
        s = self.server
        folder = os.path.join(self.root, "kept")
        os.mkdir(folder)
        files = {
            # More digits than six: saving what was loaded must not round them.
            "precise.preset": b"output_gain_db = -3.123456789\neq2 = peaking 1234.56789 0.70710678 -2.5\n",
            # A byte-order mark, as some editors write: not part of the first key.
            "marked.preset": b"\xef\xbb\xbfbypass = on\neq2 = peaking 1234.56789 0.70710678 -2.5\n",
        }
        for name, data in files.items():
            with self.subTest(name):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
                status, loaded = s.request("GET", "/api/preset", query={"path": f"kept/{name}"})
                self.assertEqual(status, 200, loaded)
                self.assertEqual(loaded["values"]["eq2"], ["peaking", 1234.56789, 0.70710678, -2.5])
                status, saved = s.request("POST", "/api/preset", {"path": f"kept/{name}", "values": loaded["values"],
                                                                  "overwrite": True})
                self.assertEqual(status, 200, saved)
                with open(os.path.join(folder, name)) as f:
                    text = f.read()
                self.assertIn("eq2 = peaking 1234.56789 0.70710678 -2.5\n", text)
                self.assertIn("eq5 = peaking 3000 1.5 2\n", text)  # whole numbers stay whole
                self.assertIn("output_gain_db = -3.123456789\n" if name == "precise.preset" else "bypass = on\n",
                              text)

    def test_a_preset_file_is_read_whole_or_refused_with_its_size(self):
        s = self.server
        folder = os.path.join(self.root, "sizes")
        os.mkdir(folder)
        self.addCleanup(shutil.rmtree, folder)  # the file listing's test sees the start folder
        # A key past the first MiB counts, as it does for the renderer.
        with open(os.path.join(folder, "late.preset"), "w") as f:
            f.write("# padding\n" * 20000 + "eq5 = peaking 2000 2 -6\n")
        status, answer = s.request("GET", "/api/preset", query={"path": "sizes/late.preset"})
        self.assertEqual(status, 200, answer)
        self.assertEqual(answer["values"]["eq5"], ["peaking", 2000, 2, -6])
        with open(os.path.join(folder, "huge.preset"), "w") as f:
            f.write("# padding\n" * 30000)
        status, answer = s.request("GET", "/api/preset", query={"path": "sizes/huge.preset"})
        self.assertEqual(status, 422)
        self.assertIn("300000 bytes", answer["error"])
        self.assertIn("at most 262144 bytes", answer["error"])
        # A refused line of 100 kB is named, not echoed whole.
        with open(os.path.join(folder, "long-line.preset"), "w") as f:
            f.write("bypass = on\neq2 = peaking 1000 1 " + "3" * 100000 + "\n")
        status, answer = s.request("GET", "/api/preset", query={"path": "sizes/long-line.preset"})
        self.assertEqual((status, answer["key"]), (422, "eq2"))
        self.assertIn("line 2", answer["error"])
        self.assertLessEqual(len(answer["error"]), 300)
        self.assertIn("more characters", answer["error"])

    def test_saving_keeps_the_edited_files_comments_and_order(self):
        s = self.server
        folder = os.path.join(self.root, "commented")
        os.mkdir(folder)
        self.addCleanup(shutil.rmtree, folder)
        # The first comment is in Latin-1, as an old editor wrote it: its bytes stay.
        original = ("# Laptop X, second round, caf\udce9\n"
                    "limiter = -3 8 0   # keeps the woofer safe\n"
                    "\n"
                    "EQ5 = peaking 3000 1.5 2\n"
                    "eq2 = peaking 1200 1 -3   # the one in effect\n")
        with open(os.path.join(folder, "x.preset"), "w", errors="surrogateescape") as f:
            f.write(original)
        status, loaded = s.request("GET", "/api/preset", query={"path": "commented/x.preset"})
        self.assertEqual(status, 200, loaded)
        self.assertEqual(loaded["values"]["eq2"], ["peaking", 1200, 1, -3])
        cases = [  # name, changes, the file expected
            ("nothing changed", {}, original),
            ("a changed key in its place, its comment kept", {"eq2": ["peaking", 1200, 1, -4.5]},
             original.replace("1200 1 -3   # the one", "1200 1 -4.5  # the one")),
            ("a key spelled in capitals keeps its spelling", {"eq5": ["peaking", 3000, 1.5, 6]},
             original.replace("EQ5 = peaking 3000 1.5 2", "EQ5 = peaking 3000 1.5 6")),
            ("a new key appended", {"bypass": True, "output_gain_db": [-1.5]},
             original + "bypass = on\noutput_gain_db = -1.5\n"),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                values = dict(loaded["values"], **changes)
                status, saved = s.request("POST", "/api/preset", {"path": "commented/saved.preset", "values": values,
                                                                  "base": loaded["text"], "overwrite": True})
                self.assertEqual(status, 200, saved)
                with open(os.path.join(folder, "saved.preset"), "rb") as f:
                    self.assertEqual(f.read(), expected.encode(errors="surrogateescape"))
        # A file written on Windows keeps its line ends, the changed and appended lines too.
        with open(os.path.join(folder, "crlf.preset"), "wb") as f:
            f.write(b"# from the lab PC\r\neq2 = peaking 1200 1 -3\r\n\r\nlimiter = -3 8 0\r\n")
        status, windows = s.request("GET", "/api/preset", query={"path": "commented/crlf.preset"})
        self.assertEqual(status, 200, windows)
        values = dict(windows["values"], eq2=["peaking", 1200, 1, -4], bypass=True)
        status, saved = s.request("POST", "/api/preset", {"path": "commented/crlf.preset", "values": values,
                                                          "base": windows["text"], "overwrite": True})
        self.assertEqual(status, 200, saved)
        with open(os.path.join(folder, "crlf.preset"), "rb") as f:
            self.assertEqual(f.read(), b"# from the lab PC\r\neq2 = peaking 1200 1 -4\r\n\r\nlimiter = -3 8 0\r\n"
                                       b"bypass = on\r\n")
        # What is written is what the renderer takes: a refused value is not saved.
        bad = dict(loaded["values"], eq2=["peaking", 1200, 1, 1e39])
        status, answer = s.request("POST", "/api/preset", {"path": "commented/bad.preset", "values": bad,
                                                           "base": loaded["text"]})
        self.assertEqual((status, answer["key"]), (422, "eq2"))
        self.assertFalse(os.path.exists(os.path.join(folder, "bad.preset")))

    def test_diff_of_a_against_b(self):
        status, answer = self.server.request("POST", "/api/diff", {"a": DEFAULTS, "b": DEFAULTS})
        self.assertEqual((status, answer["same"]), (200, True))
        status, answer = self.server.request("POST", "/api/diff", {"a": DEFAULTS,
                                                                   "b": preset(eq5=["peaking", 3000, 1.5, -4])})
        lines = answer["diff"].splitlines()
        self.assertIn("-eq5 = peaking 3000 1.5 2", lines)
        self.assertIn("+eq5 = peaking 3000 1.5 -4", lines)
        self.assertEqual(sum(line[:1] in "+-" and line[:3] not in ("---", "+++") for line in lines), 2)
        self.assertEqual(self.server.request("POST", "/api/diff", {"a": DEFAULTS})[0], 422)

    def test_check_names_the_control_the_renderer_refuses(self):
        cases = [
            ("a gain no float holds", preset(eq3=["highshelf", 1000, 1, 1e39]), "eq3"),
            ("a limiter without its ratio", preset(limiter=[-1, 10]), "limiter"),
            ("an unknown filter type", preset(eq6=["bandpass", 100, 1, 0]), "eq6"),
            ("a switch given as a word", preset(bypass="maybe"), "bypass"),
        ]
        for name, values, key in cases:
            with self.subTest(name):
                status, answer = self.server.request("POST", "/api/check", {"values": values})
                self.assertEqual((status, answer["key"]), (422, key), answer)
        status, answer = self.server.request("POST", "/api/check", {"values": DEFAULTS})
        self.assertEqual(status, 200)
        self.assertIn("eq5 = peaking 3000 1.5 2\n", answer["text"])

    def test_plots_follow_the_equaliser(self):
        s = self.server
        status, plots = s.request("POST", "/api/responses", {"values": DEFAULTS})
        self.assertEqual(status, 200, plots)
        self.assertEqual(set(plots), {"equalisers", "fixed-filters", "fir-paths", "chain-stereo", "chain-6ch"})
        before = level_at(curve(plots["equalisers"], "eq5"), 3000)
        self.assertAlmostEqual(before, 2.0, delta=0.3)
        status, plots = s.request("POST", "/api/responses", {"values": preset(eq5=["peaking", 3000, 1.5, 9])})
        self.assertAlmostEqual(level_at(curve(plots["equalisers"], "eq5"), 3000), 9.0, delta=0.3)
        # Mirror-image paths share one curve instead of hiding each other.
        labels = [c["label"] for c in plots["chain-stereo"]["curves"]]
        self.assertIn("L in to L out = R in to R out", labels)
        self.assertEqual(len(labels), 2)
        # The upmix filter is labelled for what it does.
        self.assertRegex(curve(plots["fixed-filters"], "upmix")["label"], r"notch at 4\d Hz")

    def rendered(self, a, b, source=""):
        """The result of a finished A/B render, with its job number."""
        status, job = self.server.render(a, b, source)
        self.assertEqual((status, job["state"]), (200, "done"), job)
        return dict(job["result"], job=job["job"])

    def test_render_matches_loudness_and_shows_the_limiter(self):
        s = self.server
        # A: a hot input with the limiter's ratio at 1 (no limiting), which clips; B: a
        # moderate input with a hard limiter well below full scale, which holds it.
        clipping = preset(input_gain_db=[12.0], output_gain_db=[0.0], limiter=[0.0, 1.0, 0.0])
        held = preset(input_gain_db=[0.0], output_gain_db=[-3.0], limiter=[-20.0, 10.0, 0.0])
        r = self.rendered(clipping, held)
        self.assertGreater(sum(r["a"]["clipped"]), 100)
        self.assertEqual(sum(r["b"]["clipped"]), 0)
        self.assertGreater(max(r["b"]["reduction"]), 1.5)
        self.assertEqual(max(r["a"]["reduction"]), 0)
        # A is louder, so A is the one turned down, by the integrated loudness difference.
        self.assertEqual(r["match_db"]["b"], 0)
        self.assertAlmostEqual(r["match_db"]["a"], r["b"]["loudness_lufs"] - r["a"]["loudness_lufs"], delta=0.01)
        self.assertLess(r["match_db"]["a"], -1)
        self.assertGreater(min(r["input"]["rms"]), -40)
        for side in "ab":
            status, audio = s.request("GET", "/api/audio", query={"job": r["job"], "side": side})
            self.assertEqual((status, audio[:4], audio[8:12]), (200, b"RIFF", b"WAVE"))
        for query in ({"job": "0", "side": "a"}, {"job": r["job"], "side": "c"}, {"job": "x", "side": "a"}):
            with self.subTest(query=query):
                self.assertEqual(s.request("GET", "/api/audio", query=query)[0], 404)
        # The engineer's own file at another rate; a refused B is named as B's at once.
        r = self.rendered(DEFAULTS, DEFAULTS, "sub/song.wav")
        self.assertAlmostEqual(max(r["input"]["peak"]), -6.0, delta=0.3)
        self.assertEqual(r["match_db"], {"a": 0, "b": 0})
        # Silence has no integrated loudness (the gate leaves nothing): no gain is made up.
        with wave.open(os.path.join(self.root, "silence.wav"), "wb") as quiet:
            quiet.setnchannels(2)
            quiet.setsampwidth(2)
            quiet.setframerate(48000)
            quiet.writeframes(bytes(4 * 48000))
        self.addCleanup(os.remove, os.path.join(self.root, "silence.wav"))
        r = self.rendered(DEFAULTS, preset(output_gain_db=[-12.0]), "silence.wav")
        self.assertEqual((r["a"]["loudness_lufs"], r["b"]["loudness_lufs"]), (None, None))
        self.assertEqual(r["match_db"], {"a": 0, "b": 0})
        status, answer = s.request("POST", "/api/render", {"input": "sub/song.wav", "a": DEFAULTS,
                                                           "b": preset(eq2=["peaking", 1000, 1, 1e39])})
        self.assertEqual((status, answer["key"]), (422, "eq2"))
        self.assertTrue(answer["error"].startswith("B: "), answer["error"])
        outside = os.path.relpath(os.path.join(self.outside, "x.wav"), self.root)
        self.assertEqual(s.request("POST", "/api/render", {"input": outside, "a": DEFAULTS, "b": DEFAULTS})[0], 403)
        self.assertEqual(s.request("POST", "/api/render", {"input": "", "a": DEFAULTS})[0], 400)

    def test_audio_answers_range_requests(self):
        s = self.server
        r = self.rendered(DEFAULTS, DEFAULTS)
        query = {"job": r["job"], "side": "b"}
        status, whole = s.request("GET", "/api/audio", query=query)
        self.assertEqual(status, 200)
        cases = [  # Range header, status, the bytes expected
            ("bytes=1000000-1000099", 206, whole[1000000:1000100]),
            ("bytes=0-3", 206, b"RIFF"),
            ("bytes=-10", 206, whole[-10:]),
            (f"bytes={len(whole) - 5}-", 206, whole[-5:]),
            (f"bytes={len(whole)}-", 416, None),
        ]
        for header, expected, content in cases:
            with self.subTest(header):
                status, headers, data = s.request("GET", "/api/audio", query=query, headers={"Range": header},
                                                  raw=True)
                self.assertEqual(status, expected)
                if content is not None:
                    self.assertEqual(data, content)
                    self.assertRegex(headers["Content-Range"], rf"^bytes \d+-\d+/{len(whole)}$")

    def test_levels_cover_the_whole_file(self):
        s = self.server
        # The end of a file clips: 2 s of silence, then 30 ms (a last block shorter than
        # 50 ms) of a 1 kHz tone at -0.92 dBFS on the front pair of six channels.
        with wave.open(os.path.join(self.root, "levels.wav"), "wb") as six:
            six.setnchannels(6)
            six.setsampwidth(2)
            six.setframerate(48000)
            peak = round(32768 * 10 ** (-0.92 / 20))
            end = [round(peak * math.sin(2 * math.pi * 1000 * i / 48000)) for i in range(1440)]
            six.writeframes(bytes(12 * 96000) + b"".join(struct.pack("<6h", v, v, 0, 0, 0, 0) for v in end))
        self.addCleanup(os.remove, os.path.join(self.root, "levels.wav"))
        clipping = preset(input_gain_db=[12.0], output_gain_db=[0.0], limiter=[0.0, 1.0, 0.0])
        r = self.rendered(clipping, DEFAULTS, "levels.wav")
        # 40 blocks of 50 ms and the last 30 ms as a 41st, for the input and the renders alike.
        self.assertEqual(len(r["start"]), 41)
        self.assertAlmostEqual(r["start"][-1], 2.0)
        for side in ("input", "a", "b"):
            self.assertEqual(len(r[side]["peak"]), 41, side)
        self.assertAlmostEqual(r["input"]["peak"][-1], -0.92, delta=0.05)
        self.assertEqual(max(r["input"]["peak"][:-1]), -120)
        # Every clipped sample of A's render is counted, all of them in the last block.
        status, audio = s.request("GET", "/api/audio", query={"job": r["job"], "side": "a"})
        self.assertEqual(status, 200)
        self.assertGreater(r["a"]["clipped"][-1], 0)
        self.assertEqual(sum(r["a"]["clipped"]), r["a"]["clipped"][-1])
        self.assertEqual(r["a"]["clipped"][-1], full_scale_samples(audio))

    def test_inputs_only_the_renderer_reads(self):
        # The console reads no sound file itself: compressed WAV formats whose blocks a
        # reader of its own once divided by zero over render like any other.
        import numpy as np
        import soundfile
        tone = 0.5 * np.sin(2 * np.pi * 1000 * np.arange(19200) / 48000)
        for subtype, rate in (("IMA_ADPCM", 48000), ("GSM610", 8000), ("ALAW", 48000)):
            with self.subTest(subtype):
                path = os.path.join(self.root, f"{subtype}.wav")
                channels = 1 if subtype == "GSM610" else 2
                samples = tone[:len(tone) * rate // 48000]
                soundfile.write(path, np.column_stack([samples] * channels), rate, subtype=subtype)
                self.addCleanup(os.remove, path)  # the file listing's test sees the start folder
                r = self.rendered(DEFAULTS, DEFAULTS, f"{subtype}.wav")
                self.assertEqual(len(r["input"]["peak"]), len(r["a"]["peak"]))
                self.assertGreater(max(r["input"]["peak"]), -12)  # GSM's coding overshoots a -6 dBFS tone
                self.assertGreater(max(r["a"]["peak"]), -30)

    def test_a_surround_file_names_the_channels_the_effect_does_not_hear(self):
        # A 5.1 file whose LFE alone carries a tone renders silence: the page must say
        # which channel went unheard and why, as the renderer's summary does.
        import numpy as np
        import soundfile
        frames = np.zeros((24000, 6))
        frames[:, 3] = 0.5 * np.sin(2 * np.pi * 60 * np.arange(24000) / 48000)
        path = os.path.join(self.root, "lfe-only.wav")
        soundfile.write(path, frames, 48000, subtype="PCM_24")
        self.addCleanup(os.remove, path)
        r = self.rendered(DEFAULTS, DEFAULTS, "lfe-only.wav")
        for side in ("a", "b"):
            self.assertEqual(r[side]["unheard_channels"], [4], side)
            self.assertIn("LFE", r[side]["unheard_reason"], side)
        self.assertEqual(max(r["a"]["peak"]), -120)

    def test_cues_of_the_default_preset_are_within_their_bounds(self):
        status, cues = self.server.request("POST", "/api/cues", {"values": DEFAULTS})
        self.assertEqual(status, 200)
        self.assertEqual([s["name"] for s in cues["sources"]], ["FL", "FR", "C", "SL", "SR"])
        for source in cues["sources"]:
            for kind in ("ild", "itd"):
                for (virtual, real), bound in zip(source[kind], source[f"{kind}_bound"]):
                    self.assertLessEqual(abs(virtual - real), bound, (source["name"], kind))


class ServerOfItsOwnTest(unittest.TestCase):
    """What needs a server of its own: its start options, its log, its signals."""

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="console-own-")
        self.addCleanup(shutil.rmtree, self.top, ignore_errors=True)
        self.root = os.path.join(self.top, "root")
        self.temp = os.path.join(self.top, "tmp")
        os.makedirs(self.root)
        os.makedirs(self.temp)

    def start(self, *options):
        server = ConsoleServer(SOURCE, BIN, self.root, *options, env=dict(os.environ, TMPDIR=self.temp))
        self.addCleanup(lambda: server.process.poll() is not None or server.stop())
        return server

    def work_folders(self):
        return sorted(name for name in os.listdir(self.temp) if name.startswith("zelkav-tune-"))

    def test_the_temporary_folder_goes_on_every_way_out(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name):
                server = self.start()
                folders = self.work_folders()
                self.assertEqual(len(folders), 1)
                # A render's files are in it when the signal comes.
                with open(os.path.join(self.temp, folders[0], "render.wav"), "wb") as f:
                    f.write(bytes(1000))
                server.process.send_signal(number)
                self.assertEqual(server.process.wait(timeout=20), 0)
                server.stop()
                self.assertEqual(self.work_folders(), [])
        # A console killed outright leaves its folder; the next start removes it, and
        # leaves a folder of the same prefix that no console marked as its own.
        killed = self.start()
        left = self.work_folders()
        killed.process.kill()
        killed.process.wait()
        os.mkdir(os.path.join(self.temp, "zelkav-tune-not-ours"))
        server = self.start()
        self.assertNotIn(left[0], self.work_folders())
        self.assertIn("zelkav-tune-not-ours", self.work_folders())
        self.assertIn(left[0], server.stop())  # named as removed
        self.assertEqual(self.work_folders(), ["zelkav-tune-not-ours"])

    def test_the_token_is_never_logged(self):
        server = self.start("--verbose")
        for path in ("/", "/api/files", "/api/schema"):
            self.assertEqual(server.request("GET", path)[0], 200)
        log = server.stop()
        self.assertIn("GET /api/files 200", log)
        self.assertNotIn(server.token, log)

    def test_idle_connections_are_closed(self):
        server = self.start("--idle-seconds", "1")
        cases = [("silent", []), ("a head that trickles", [b"GET / HTTP/1.1\r\n", b"Host: x\r\n", b"X: y\r\n",
                                                          b"X: y\r\n", b"X: y\r\n", b"X: y\r\n"])]
        for name, pieces in cases:
            with self.subTest(name):
                with socket.create_connection(("127.0.0.1", server.port), timeout=10) as sock:
                    opened = time.monotonic()
                    try:
                        for piece in pieces:
                            sock.sendall(piece)
                            time.sleep(0.5)
                        closed = sock.recv(100) == b""
                    except (BrokenPipeError, ConnectionResetError):
                        closed = True
                    self.assertTrue(closed)
                    self.assertLess(time.monotonic() - opened, 5)
        # A connection kept alive between requests answers the next one within the time.
        connection = server.connect()
        for _ in range(2):
            connection.request("GET", "/", headers={"Host": f"127.0.0.1:{server.port}"})
            self.assertEqual(connection.getresponse().read()[:15], b"<!doctype html>")
        connection.close()

    def bin_whose_renderer_prints(self, script_body):
        """A folder of the real programs whose zelkav-render runs `script_body` (sh)
        for --print-preset-keys and is the real one otherwise."""
        folder = os.path.join(self.top, "bin")
        os.makedirs(folder)
        for name in os.listdir(BIN):
            if name != "zelkav-render":
                os.symlink(os.path.join(BIN, name), os.path.join(folder, name))
        real = os.path.join(BIN, "zelkav-render")
        with open(os.path.join(folder, "zelkav-render"), "w") as f:
            f.write(f'#!/bin/sh\nif [ "$1" = --print-preset-keys ]; then {script_body}; fi\nexec {real} "$@"\n')
        os.chmod(os.path.join(folder, "zelkav-render"), 0o755)
        return folder

    def test_the_controls_are_the_renderers_table_of_keys(self):
        # A renderer whose table differs from today's (a range moved, a key described
        # otherwise): the page's controls follow it, with no copy in the console.
        table = json.loads(subprocess.run([os.path.join(BIN, "zelkav-render"), "--print-preset-keys"],
                                          capture_output=True, text=True, check=True).stdout)
        gain = next(k for k in table["keys"] if k["key"] == "output_gain_db")
        gain["fields"][0]["max"] = 6.5
        gain["description"] = "the renderer's own words"
        table["defaults"]["output_gain_db"] = [-7.25]
        printed = os.path.join(self.top, "table.json")
        with open(printed, "w") as f:
            json.dump(table, f)
        bin_dir = self.bin_whose_renderer_prints(f"cat {printed}; exit 0")
        server = ConsoleServer(SOURCE, bin_dir, self.root)
        self.addCleanup(server.stop)
        schema = server.request("GET", "/api/schema")[1]
        shown = next(k for k in schema["keys"] if k["key"] == "output_gain_db")
        self.assertEqual((shown["fields"][0]["max"], shown["description"]), (6.5, "the renderer's own words"))
        self.assertEqual(schema["defaults"]["output_gain_db"], [-7.25])
        self.assertEqual([k["key"] for k in schema["keys"]], [k["key"] for k in table["keys"]])
        # The preset the page sends is written in the table's order, with its defaults.
        status, answer = server.request("POST", "/api/diff", {"a": schema["defaults"], "b": schema["defaults"]})
        self.assertEqual(status, 200, answer)

    def test_a_renderer_without_a_table_of_keys_stops_the_start_with_the_reason(self):
        cases = [("an old renderer", "echo 'unknown option --print-preset-keys' >&2; exit 2", "rebuild it"),
                 ("a table that is not one", "echo '{\"keys\": 3}'; exit 0", "printed no table of preset keys")]
        for name, body, reason in cases:
            with self.subTest(name):
                bin_dir = self.bin_whose_renderer_prints(body)
                with self.assertRaisesRegex(RuntimeError, reason):
                    ConsoleServer(SOURCE, bin_dir, self.root)
                shutil.rmtree(bin_dir)

    def test_renders_beyond_the_limit_wait_and_plots_do_not(self):
        # Three minutes of a tone: long enough that a queue of renders stays queued
        # while a plot is measured.
        with wave.open(os.path.join(self.root, "long.wav"), "wb") as song:
            song.setnchannels(2)
            song.setsampwidth(2)
            song.setframerate(48000)
            cycle = b"".join(struct.pack("<hh", v, v) for v in
                             (round(8000 * math.sin(2 * math.pi * i / 48)) for i in range(48)))
            song.writeframes(cycle * (48000 * 180 // 48))
        server = self.start("--renders", "1")
        values = server.request("GET", "/api/schema")[1]["defaults"]
        jobs = [server.request("POST", "/api/render", {"input": "long.wav", "a": values, "b": values})
                for _ in range(2)]
        self.assertEqual([status for status, _ in jobs], [202, 202])
        second = server.request("GET", "/api/render", query={"job": jobs[1][1]["job"]})[1]
        self.assertEqual(second["state"], "waiting")
        self.assertGreaterEqual(second["renders_ahead"], 3)  # the first job's renders, one by one
        self.assertEqual(second["renders_waiting"], 4)
        status, plots = server.request("POST", "/api/responses", {"values": values})
        self.assertEqual(status, 200)
        self.assertNotEqual(server.request("GET", "/api/render", query={"job": jobs[1][1]["job"]})[1]["state"],
                            "done")
        for _, job in jobs:
            status, final = server.finish(job["job"])
            self.assertEqual(final["state"], "done", final)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
