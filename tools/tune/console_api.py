"""What the console's page asks for: preset checks, response plots, renders, the
localisation check. Each runs the project's own programs (zelkav-render,
zelkav-response) so that the page sees what the command line sees."""
import contextlib
import os
import re
import subprocess
import sys
import tempfile
import threading

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "plot"))
import localisation  # noqa: E402
import responses as rs  # noqa: E402

import preset_keys  # noqa: E402
import wav_levels  # noqa: E402

RESPONSE_LENGTH = rs.MEASURED_LENGTH  # what scripts/plot measures: slow designs die away within it
CUES_LENGTH = localisation.CUES_LENGTH
PLOT_POINTS = 240           # log-spaced points per curve sent to the page
RENDER_TIMEOUT = 900        # seconds: a long song through five renders on a slow machine


def phase_points(degrees, db):
    """The phase where it means something (level above -50 dB), with a gap where it
    wraps from +180 to -180 degrees instead of a vertical line."""
    shown = np.where(db > -50, degrees, np.nan)
    shown[1:][np.abs(np.diff(shown)) > 180] = np.nan
    return [None if np.isnan(d) else round(float(d), 1) for d in shown]


class Refused(Exception):
    """A request the console turns down: `status` for the HTTP answer, `key` the control
    the message belongs next to (if any)."""

    def __init__(self, status, message, key=""):
        super().__init__(message)
        self.status = status
        self.key = key


class Console:
    def __init__(self, bin_dir, work_dir):
        self.render_tool = os.path.join(bin_dir, "zelkav-render")
        self.response_tool = os.path.join(bin_dir, "zelkav-response")
        self.work = work_dir
        self.renders = {}          # id -> {"a": path, "b": path}
        self.next_render = 1
        self.heavy = threading.Lock()  # one render or measurement at a time on a small machine
        self.print_preset = None   # whether the renderer has --print-preset (asked once)
        self.default_values = None

    def temp_path(self, suffix):
        handle, path = tempfile.mkstemp(suffix=suffix, dir=self.work)
        os.close(handle)
        return path

    def preset_file(self, values, name="console"):
        try:
            text = preset_keys.to_text(values, name)
        except preset_keys.ValuesRefused as error:
            raise Refused(422, str(error), error.key) from None
        path = self.temp_path(".preset")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path, text

    def refusal(self, stderr, path, text):
        """The renderer's message without its program and file prefix, and the key of
        the line it names."""
        message = stderr.strip().splitlines()[-1] if stderr.strip() else "the renderer refused the preset"
        message = message.replace("zelkav-render: ", "").replace("zelkav-response: ", "").replace(path + ": ", "")
        line = re.search(r"line (\d+)", message)
        return Refused(422, message, preset_keys.key_of_line(text, int(line.group(1))) if line else "")

    def run(self, command, timeout=120):
        try:
            return subprocess.run(command, capture_output=True, text=True, timeout=timeout)
        except FileNotFoundError:
            raise Refused(500, f"{command[0]} is missing: build it (scripts/tune does)") from None
        except subprocess.TimeoutExpired:
            raise Refused(500, f"{os.path.basename(command[0])} took longer than {timeout} s") from None

    def renderer_check(self, path, text):
        """The one place that asks the renderer whether it takes a preset: its own
        reader and range checks decide, so the page refuses exactly what they refuse.
        With --print-preset the renderer only reads the preset and prints it in full
        (returned); without it, a few milliseconds of the demo are rendered with it
        (None returned)."""
        if self.print_preset is not False:
            done = self.run([self.render_tool, "--print-preset", "--preset", path])
            if done.returncode != 2 or self.print_preset:
                self.print_preset = True
                if done.returncode != 0:
                    raise self.refusal(done.stderr, path, text)
                return done.stdout
            self.print_preset = False  # a usage answer: this renderer has no such option
        out = self.temp_path(".wav")
        try:
            done = self.run([self.render_tool, "--preset", path, "--demo-seconds", "0.01", "-o", out])
        finally:
            os.remove(out)
        if done.returncode != 0:
            raise self.refusal(done.stderr, path, text)
        return None

    def defaults(self):
        """The renderer's default preset as values: what it prints with --print-preset
        and no preset, or today's default where it cannot."""
        if self.default_values is None:
            done = self.run([self.render_tool, "--print-preset"])
            self.default_values = preset_keys.DEFAULTS
            if done.returncode == 0:
                try:
                    self.default_values = preset_keys.from_text(done.stdout)
                except (ValueError, IndexError):
                    pass
        return self.default_values

    def load(self, text):
        """Values of a preset file's text, judged by the renderer as it stands."""
        # A byte-order mark some editors write is no part of the first key.
        text = text.removeprefix("\ufeff")
        probe = self.temp_path(".preset")
        try:
            with open(probe, "w", encoding="utf-8") as f:
                f.write(text)
            printed = self.renderer_check(probe, text)
        finally:
            os.remove(probe)
        try:
            values = preset_keys.from_text(printed or text, self.defaults())
        except (ValueError, IndexError) as error:
            raise Refused(422, f"the page cannot show this preset: {error}") from None
        if printed:
            # The renderer's print is complete and in one spelling, but its numbers
            # have six digits: the file's own numbers are laid over it, so that saving
            # what was loaded writes what the file said. Words only the renderer reads
            # (a hexadecimal number) keep the print's values.
            with contextlib.suppress(ValueError, IndexError):
                values = preset_keys.from_text(text, values)
        return values

    def check(self, values, name="preset"):
        path, text = self.preset_file(values, name)
        try:
            self.renderer_check(path, text)
        finally:
            os.remove(path)
        return text

    def measure(self, values, length):
        path, text = self.preset_file(values)
        table = self.temp_path(".tsv")
        try:
            with self.heavy:
                self.renderer_check(path, text)
                done = self.run([self.response_tool, "-o", table, "--preset", path, "--length", str(length)])
                if done.returncode != 0:
                    raise self.refusal(done.stderr, path, text)
            return rs.load(table)
        finally:
            os.remove(path)
            os.remove(table)

    def responses(self, values):
        """The five plots of zelkav_plot, thinned to log-spaced points; curves that are
        the same share one entry."""
        measured, bands = self.measure(values, RESPONSE_LENGTH)
        freqs = np.fft.rfftfreq(RESPONSE_LENGTH, 1.0 / rs.FS)
        wanted = np.unique(np.searchsorted(freqs, np.geomspace(20, 24000, PLOT_POINTS)))
        plots = {}
        for name, (title, curves, show_phase) in rs.plot_sets(measured, bands).items():
            groups = rs.same_curves(curves)
            plots[name] = {"title": title, "phase": show_phase, "curves": [
                {"label": " = ".join(labels), "f": np.round(f[wanted], 1).tolist(),
                 "db": np.round(db[wanted], 2).tolist(),
                 "deg": phase_points(deg[wanted], db[wanted])}
                for labels, f, db, deg in groups]}
        return plots

    def cues(self, values):
        measured, _ = self.measure(values, CUES_LENGTH)
        result = localisation.cues(measured)
        return {"ild_bands": localisation.ILD_BANDS, "itd_bands": localisation.ITD_BANDS,
                "sources": [{"name": name, "angle": s["angle"], "ild": s["ild"], "itd": s["itd"],
                             "ild_bound": localisation.LIMITS[name]["ild"],
                             "itd_bound": localisation.LIMITS[name]["itd"]} for name, s in result.items()]}

    def render_one(self, values, input_path, name):
        path, text = self.preset_file(values, name)
        out = self.temp_path(".wav")
        command = [self.render_tool, "--preset", path, "-o", out, "--format", "24"]
        if input_path:
            command.insert(1, input_path)
        try:
            done = self.run(command, RENDER_TIMEOUT)
        finally:
            os.remove(path)
        if done.returncode != 0:
            os.remove(out)
            refused = self.refusal(done.stderr, path, text)
            # Say which render failed: the page may be editing the other preset.
            raise Refused(refused.status, f"{name}: {refused}", refused.key)
        return out

    def render(self, input_path, a, b):
        """Renders the input with A and with B, and measures what the page shows: the
        levels over time, the limiter's gain reduction (against the same render with
        the limiter's ratio at 1) and the gains that match A's and B's loudness."""
        result, keep = {}, {}
        with self.heavy, self.cleanup(keep):
            loudness = {}
            for side, values in (("a", a), ("b", b)):
                keep[side] = self.render_one(values, input_path, side.upper())
                samples, rate = wav_levels.read_wav(keep[side])
                levels = wav_levels.block_levels(samples, rate)
                if "input" not in result:
                    result["input"] = self.input_levels(input_path, a, (levels["seconds"], len(levels["peak"])))
                loudness[side] = wav_levels.loudness_db(samples)
                free_values = dict(values, limiter=[values.get("limiter", [-1, 10, 0])[0], 1.0,
                                                    values.get("limiter", [-1, 10, 0])[2]])
                free = self.render_one(free_values, input_path, side.upper() + " without limiting")
                free_samples, _ = wav_levels.read_wav(free)
                os.remove(free)
                levels["reduction"] = wav_levels.gain_reduction(levels["rms"],
                                                                wav_levels.block_levels(free_samples, rate)["rms"])
                levels["loudness"] = round(loudness[side], 2)
                result[side] = levels
            # Only the latest render is kept for playing.
            for old in self.renders.values():
                for path in old.values():
                    os.remove(path)
            render_id = str(self.next_render)
            self.next_render += 1
            self.renders = {render_id: keep}
        # The louder one is turned down to the quieter one's level.
        quieter = min(loudness.values())
        result["match_db"] = {side: round(quieter - level, 2) for side, level in loudness.items()}
        result["id"] = render_id
        return result

    def input_levels(self, input_path, values, grid):
        """The input's levels over all its channels (a six-channel file's centre is
        not lost in a stereo render), at the output's block times `grid` so that its
        blocks line up with the renders' on the page whatever the two rates. The
        built-in demo has no file, and a file in a format only the renderer reads
        (A-law, say) is not read here: either is rendered with the graph bypassed,
        which gives its front pair as it is."""
        if input_path:
            try:
                samples, rate = wav_levels.read_wav(input_path)
                return wav_levels.block_levels(samples, rate, grid=grid)
            except wav_levels.WavError:
                pass
        source = self.render_one(dict(values, bypass=True), input_path, "input")
        try:
            samples, rate = wav_levels.read_wav(source)
        finally:
            os.remove(source)
        return wav_levels.block_levels(samples, rate, grid=grid)

    @contextlib.contextmanager
    def cleanup(self, keep):
        """Removes a failed render's files (a finished render's stay for playing)."""
        try:
            yield
        except BaseException:
            for path in keep.values():
                os.remove(path)
            raise

    def audio(self, render_id, side):
        with self.heavy:
            paths = self.renders.get(render_id)
        if not paths or side not in paths:
            raise Refused(404, "no such render")
        return paths[side]
