"""tools/common/safe_output.py, which the plots and the console write through: only a
regular file is replaced (a device, FIFO, socket or folder refused by name, a symbolic
link followed to its file), its mode kept, a write-protected one only when forced, and
any legal name works."""
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
BIN = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(ROOT, "build", "default", "bin")
sys.path.insert(0, ROOT)  # the tools are one package under the repository root
from tools.common import safe_output  # noqa: E402


def text_of(path):
    with open(path) as f:
        return f.read()


class SafeOutputTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zq-safe-output-")
        self.victim = os.path.join(self.folder, "victim.png")
        with open(self.victim, "w") as f:
            f.write("the linked file")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_the_rules_as_a_table(self):
        sockets = []

        def plant_socket(p):
            s = socket.socket(socket.AF_UNIX)
            s.bind(p)
            sockets.append(s)

        def plant_file(mode):
            def plant(p):
                with open(p, "w") as f:
                    f.write("old")
                os.chmod(p, mode)
            return plant

        cases = [  # name, plant, force, refusal (None: written), check
            ("fifo", os.mkfifo, False, "fifo is a FIFO; only a regular file is replaced", stat.S_ISFIFO),
            ("socket", plant_socket, False, "socket is a socket; only a regular file is replaced", stat.S_ISSOCK),
            ("folder", os.mkdir, False, "folder is a folder; only a regular file is replaced", stat.S_ISDIR),
            ("link", lambda p: os.symlink(self.victim, p), False, None, None),
            ("dangling", lambda p: os.symlink(os.path.join(self.folder, "nowhere", "x"), p), False,
             "dangling is a symbolic link to nothing that exists; only a regular file is replaced", None),
            ("readonly", plant_file(0o444), False, "readonly is write-protected; force it to replace it", None),
            ("forced", plant_file(0o444), True, None, None),
            ("private", plant_file(0o600), False, None, None),
            ("n" * 255, lambda p: None, False, None, None),
        ]
        for name, plant, force, refusal, kind in cases:
            with self.subTest(name=name[:20]):
                path = os.path.join(self.folder, name)
                plant(path)
                before = os.lstat(path).st_mode if os.path.lexists(path) else None
                if refusal:
                    with self.assertRaises(safe_output.OutputRefused) as caught:
                        safe_output.write(path, lambda f: f.write("new"), force=force, binary=False)
                    self.assertEqual(str(caught.exception), f"{path}{refusal[len(name):]}")
                    self.assertEqual(os.lstat(path).st_mode, before, "the refused name was changed")
                else:
                    safe_output.write(path, lambda f: f.write("new"), force=force, binary=False)
                    self.assertEqual(text_of(path), "new")
                if name == "link":
                    self.assertTrue(os.path.islink(path), "the link stays a link")
                    self.assertEqual(text_of(self.victim), "new")
                if name in ("forced", "private"):
                    self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o444 if name == "forced" else 0o600)
                if name == "readonly":
                    self.assertEqual(text_of(path), "old")
                if kind:
                    self.assertTrue(kind(os.lstat(path).st_mode))
                self.assertEqual([n for n in os.listdir(self.folder) if n.startswith(".zr-")], [])
        for s in sockets:
            s.close()

    def test_a_device_is_refused_by_name(self):
        path = os.path.join(self.folder, "nulldev")
        try:
            os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))
        except PermissionError:
            self.skipTest("mknod needs root here")
        with self.assertRaises(safe_output.OutputRefused) as caught:
            safe_output.write(path, lambda f: f.write(b"x"))
        self.assertEqual(str(caught.exception), f"{path} is a character device; only a regular file is replaced")
        self.assertTrue(stat.S_ISCHR(os.lstat(path).st_mode))

    def test_a_failed_write_keeps_the_old_file_and_leaves_nothing(self):
        path = os.path.join(self.folder, "kept.png")
        with open(path, "w") as f:
            f.write("old")

        def fail(f):
            f.write("half")
            raise OSError(28, "No space left on device")
        with self.assertRaises(OSError):
            safe_output.write(path, fail, binary=False)
        self.assertEqual(text_of(path), "old")
        self.assertEqual(sorted(os.listdir(self.folder)), ["kept.png", "victim.png"])


class PlotOutputsTest(unittest.TestCase):
    def test_the_response_plots_refuse_a_planted_fifo_and_write_beside_the_rest(self):
        with tempfile.TemporaryDirectory(prefix="zq-plot-out-") as out:
            fifo = os.path.join(out, "equalisers.png")
            os.mkfifo(fifo)
            run = subprocess.run([sys.executable, "-P", "-m", "tools.plot.zelkav_plot", "--bin", BIN,
                                  "--out", out, "--length", "4096"], capture_output=True, text=True, timeout=120,
                                 env={**os.environ, "PYTHONPATH": ROOT})
            self.assertNotEqual(run.returncode, 0)
            self.assertEqual(run.stderr, f"zelkav_plot: {fifo} is a FIFO; only a regular file is replaced\n")
            self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
            self.assertEqual([n for n in os.listdir(out) if n.startswith(".zr-")], [])


if __name__ == "__main__":
    unittest.main()
