"""The project's programs as the console runs them: zelkav-render judges presets and
renders, zelkav-response measures responses. Each runs as a child process, so the
page sees what the command line sees, and the server's event loop never waits on
one: a response plot is measured while a long render runs.
"""
import asyncio
import contextlib
import json
import os
import re
import signal
import tempfile

import numpy as np

from ..plot import localisation
from ..plot import responses as rs
from . import preset_keys
from .refusals import Refused

RESPONSE_LENGTH = rs.MEASURED_LENGTH  # what scripts/plot measures: slow designs die away within it
CUES_LENGTH = localisation.CUES_LENGTH
PLOT_POINTS = 240            # log-spaced points per curve sent to the page
CHECK_TIMEOUT = 60           # seconds for reading a preset or measuring responses
RENDER_TIMEOUT = 3600        # seconds: an hour-long file in a DSP mode on a slow machine
PRESET_MAX_BYTES = 256 << 10  # a preset is a few hundred bytes; a larger file is not one
PLOTS_AT_ONCE = 2            # measurements running together, apart from the renders


def phase_points(degrees, db):
    """The phase where it means something (level above -50 dB), with a gap where it
    wraps from +180 to -180 degrees instead of a vertical line."""
    shown = np.where(db > -50, degrees, np.nan)
    shown[1:][np.abs(np.diff(shown)) > 180] = np.nan
    return [None if np.isnan(d) else round(float(d), 1) for d in shown]


class Renderer:
    def __init__(self, bin_dir, work_dir):
        self.render_tool = os.path.join(bin_dir, "zelkav-render")
        self.response_tool = os.path.join(bin_dir, "zelkav-response")
        self.work = work_dir
        self.children = set()
        self.plots = asyncio.Semaphore(PLOTS_AT_ONCE)

    # --- child processes ---------------------------------------------------------
    async def run(self, command, timeout=CHECK_TIMEOUT):
        """(exit status, stdout, stderr) of `command`; a child still running at
        `timeout`, or when the request that waits for it goes away, is killed."""
        try:
            child = await asyncio.create_subprocess_exec(
                *command, stdin=asyncio.subprocess.DEVNULL, stdout=asyncio.subprocess.PIPE,
                stderr=asyncio.subprocess.PIPE)
        except FileNotFoundError:
            raise Refused(500, f"{command[0]} is missing: build it (scripts/tune does)") from None
        self.children.add(child)
        try:
            out, err = await asyncio.wait_for(child.communicate(), timeout)
        except asyncio.TimeoutError:
            raise Refused(500, f"{os.path.basename(command[0])} took longer than {timeout} s") from None
        finally:
            if child.returncode is None:
                with contextlib.suppress(ProcessLookupError):
                    child.kill()
                await child.wait()
            self.children.discard(child)
        return child.returncode, out.decode(errors="replace"), err.decode(errors="replace")

    async def stop_children(self):
        for child in list(self.children):
            with contextlib.suppress(ProcessLookupError):
                child.send_signal(signal.SIGKILL)
        for child in list(self.children):
            await child.wait()

    def temp_path(self, suffix):
        handle, path = tempfile.mkstemp(suffix=suffix, dir=self.work)
        os.close(handle)
        return path

    # --- presets -------------------------------------------------------------------
    def preset_file(self, values, name="console"):
        try:
            text = preset_keys.to_text(values, name)
        except preset_keys.ValuesRefused as error:
            raise Refused(422, str(error), error.key) from None
        return self.text_file(text), text

    def text_file(self, text):
        path = self.temp_path(".preset")
        with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write(text)
        return path

    def refusal(self, stderr, path, text):
        """The renderer's message without its program and file prefix, cut to a sane
        length (it may quote a line of any length), and the key of the line it names."""
        lines = stderr.strip().splitlines()
        message = lines[-1] if lines else "the renderer refused the preset"
        message = message.replace("zelkav-render: ", "").replace("zelkav-response: ", "").replace(path + ": ", "")
        line = re.search(r"line (\d+)", message[:200])
        return Refused(422, message, preset_keys.key_of_line(text, int(line.group(1))) if line else "")

    async def judge(self, path, text):
        """The one place that asks the renderer whether it takes a preset: its own
        reader and range checks decide, so the page refuses exactly what they refuse.
        Returns the preset in effect as the renderer prints it."""
        status, out, err = await self.run([self.render_tool, "--print-preset", "--preset", path])
        if status != 0:
            raise self.refusal(err, path, text)
        return out

    async def defaults(self):
        """The renderer's default preset as values (from its table of preset keys)."""
        return preset_keys.DEFAULTS

    @staticmethod
    def read_preset_file(path):
        """The whole text of a preset file; one over PRESET_MAX_BYTES is refused with
        that size rather than read in part."""
        size = os.path.getsize(path)
        if size > PRESET_MAX_BYTES:
            raise Refused(422, f"{os.path.basename(path)} is {size} bytes: a preset file may be at most "
                               f"{PRESET_MAX_BYTES} bytes ({PRESET_MAX_BYTES >> 10} KiB)")
        with open(path, "rb") as f:
            # Bytes that are not UTF-8 (a comment in Latin-1, say) travel as escapes
            # and are written back as they were when the file is saved.
            return f.read().decode("utf-8", errors="surrogateescape")

    async def load(self, path):
        """(text, values) of the preset file at `path`, judged by the renderer reading
        that very file."""
        text = self.read_preset_file(path)
        printed = await self.judge(path, text)
        defaults = await self.defaults()
        try:
            values = preset_keys.from_text(printed, defaults)
        except (ValueError, IndexError) as error:
            raise Refused(422, f"the page cannot show this preset: {error}") from None
        # The renderer's print is complete and in one spelling, but its numbers have
        # six digits: the file's own numbers are laid over it, so that saving what was
        # loaded writes what the file said. Words only the renderer reads (a
        # hexadecimal number) keep the print's values.
        with contextlib.suppress(ValueError, IndexError):
            values = preset_keys.from_text(text, values)
        return text.removeprefix("\ufeff"), values

    async def check_text(self, text):
        path = self.text_file(text)
        try:
            await self.judge(path, text)
        finally:
            os.remove(path)

    async def check(self, values, name="preset"):
        path, text = self.preset_file(values, name)
        try:
            await self.judge(path, text)
        finally:
            os.remove(path)
        return text

    # --- measurements --------------------------------------------------------------
    async def measure(self, values, length):
        path, text = self.preset_file(values)
        table = self.temp_path(".tsv")
        try:
            async with self.plots:
                await self.judge(path, text)
                status, _, err = await self.run([self.response_tool, "-o", table, "--preset", path,
                                                 "--length", str(length)])
                if status != 0:
                    raise self.refusal(err, path, text)
                return await asyncio.to_thread(rs.load, table)
        finally:
            os.remove(path)
            os.remove(table)

    async def responses(self, values):
        measured, bands = await self.measure(values, RESPONSE_LENGTH)
        return await asyncio.to_thread(response_plots, measured, bands)

    async def cues(self, values):
        measured, _ = await self.measure(values, CUES_LENGTH)
        result = await asyncio.to_thread(localisation.cues, measured)
        return {"ild_bands": localisation.ILD_BANDS, "itd_bands": localisation.ITD_BANDS,
                "sources": [{"name": name, "angle": s["angle"], "ild": s["ild"], "itd": s["itd"],
                             "ild_bound": localisation.LIMITS[name]["ild"],
                             "itd_bound": localisation.LIMITS[name]["itd"]} for name, s in result.items()]}

    # --- renders -------------------------------------------------------------------
    async def render(self, values, input_path, name, out, levels, summary):
        """Renders `input_path` (None: the built-in demo) with `values` into `out`,
        with the renderer's levels file and JSON summary; returns the summary."""
        path, text = self.preset_file(values, name)
        command = [self.render_tool, "--preset", path, "-o", out, "--format", "24",
                   "--levels", levels, "--summary-json", summary]
        if input_path:
            command.insert(1, input_path)
        try:
            status, _, err = await self.run(command, RENDER_TIMEOUT)
        finally:
            os.remove(path)
        if status != 0:
            if "--levels" in err and ("unknown" in err or "usage" in err):
                raise Refused(500, "this zelkav-render writes no levels file (--levels): rebuild it")
            refused = self.refusal(err, path, text)
            # Say which render failed: the page may be editing the other preset.
            raise Refused(refused.status, f"{name}: {refused}", refused.key)
        try:
            with open(summary) as f:
                return json.load(f)
        except (OSError, ValueError) as error:
            raise Refused(500, f"{name}: the renderer's summary cannot be read: {error}") from None


def response_plots(measured, bands):
    """The five plots of zelkav_plot, thinned to log-spaced points; curves that are
    the same share one entry."""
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

