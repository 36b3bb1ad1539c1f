#!/usr/bin/python3
"""Live listening in the tuning console's page, in Debian's headless Chromium: play the
edited presets live, move a control and check from the samples arriving in the page
that the change is heard within 150 ms (its arrival plus what the page's jitter buffer
held then), switch to B, and fit a measurement the test wrote, loading the fit as B.

Usage: live_console_browser_test.py SOURCE_DIR BIN_DIR
Exits 77 (skipped) when chromium, chromium-driver or python3-selenium is missing.
"""
import math
import os
import shutil
import statistics
import sys
import tempfile
import unittest

CHROMIUM, DRIVER = "/usr/bin/chromium", "/usr/bin/chromedriver"
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    webdriver = None

SOURCE, BIN = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SOURCE, "tests", "tune"))
from console_server import ConsoleServer  # noqa: E402

HEARD_WITHIN_MS = 150


def speaker_text():
    """A measurement program's text export of a speaker with a presence peak."""
    lines = ["* Measurement data, exported", "* Freq(Hz) SPL(dB) Phase(degrees)"]
    for i in range(121):
        hz = 20 * 2 ** (i / 12)
        lines.append(f"{hz:.3f} {80 + 6 * math.exp(-(math.log2(hz / 2500) / 0.3) ** 2):.3f} 0.0")
    return "\n".join(lines) + "\n"


class LiveConsoleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="live-console-")
        cls.profile = tempfile.mkdtemp(prefix="live-chromium-")
        with open(os.path.join(cls.root, "speaker.txt"), "w") as f:
            f.write(speaker_text())
        cls.server = ConsoleServer(SOURCE, BIN, cls.root)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-dev-shm-usage",
                     "--autoplay-policy=no-user-gesture-required", "--mute-audio", "--window-size=1400,1000",
                     f"--user-data-dir={cls.profile}"):
            options.add_argument(flag)
        cls.browser = webdriver.Chrome(service=Service(DRIVER), options=options)
        cls.wait = WebDriverWait(cls.browser, 60)
        cls.browser.get(cls.server.url)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.stop()
        shutil.rmtree(cls.root, ignore_errors=True)
        shutil.rmtree(cls.profile, ignore_errors=True)

    def find(self, selector):
        return self.wait.until(expected_conditions.presence_of_element_located((By.CSS_SELECTOR, selector)))

    def blocks(self):
        return self.browser.execute_script("return window.liveProbe.probe.map(b => [b.arrived, b.levelDb, "
                                           "b.bufferedMs, b.heard, b.cpuMs, b.late, b.lost])")

    def wait_for_blocks(self, more):
        count = len(self.blocks())
        self.wait.until(lambda _: len(self.blocks()) >= count + more)

    def test_live_play_a_change_heard_in_time_the_switch_and_a_fit(self):
        self.find("#live-start").click()
        self.wait.until(lambda _: "playing live" in self.find("#live-status").text)
        self.wait_for_blocks(40)
        # The output gain's number field, moved as a person types a value.
        moved = self.browser.execute_script("""
            const field = document.querySelector('input[type=number][data-key="output_gain_db"]');
            field.value = Number(field.value) - 30;
            const at = performance.now();
            field.dispatchEvent(new Event('input', { bubbles: true }));
            return at;""")
        self.wait_for_blocks(40)
        blocks = self.blocks()
        before = statistics.median(level for arrived, level, *_ in blocks if arrived < moved)
        heard = next(((arrived, buffered) for arrived, level, buffered, *_ in blocks
                      if arrived > moved and level < before - 20), None)
        self.assertIsNotNone(heard, "the 30 dB cut never arrived")
        latency = heard[0] - moved + heard[1]
        self.assertLessEqual(latency, HEARD_WITHIN_MS,
                             f"heard {latency:.0f} ms after the move (arrival {heard[0] - moved:.0f} ms, buffer "
                             f"{heard[1]:.0f} ms)")
        print(f"heard {latency:.0f} ms after the move (arrival {heard[0] - moved:.0f} ms, buffer {heard[1]:.0f} ms)",
              file=sys.stderr)
        # The display shows the engine's CPU time per block and the dropout counts.
        self.assertRegex(self.find("#live-cpu").text, r"CPU \d+\.\d\d ms of 10 ms .* late \d+, lost \d+")
        self.assertTrue(all(cpu > 0 for *_, cpu, late, lost in blocks[-20:]))

        # B plays beside A: the switch is heard from the next blocks, settled.
        self.find("#live-b").click()
        self.wait.until(lambda _: self.blocks()[-1][3] == "b")
        self.wait_for_blocks(10)
        b_level = statistics.median(level for _, level, _, side, *_ in self.blocks()[-8:])
        self.assertGreater(b_level, before - 10, "B keeps its own output gain")

        # The measurement panel: the prediction, then the fit, loaded as B.
        Select(self.find("#fit-measurement")).select_by_value("speaker.txt")
        for k in (1, 2, 3):
            self.find(f"#fit-lock-{k}").click()
        self.find("#fit-run").click()
        self.wait.until(lambda _: "fitted:" in self.find("#fit-report").text)
        report = self.find("#fit-report").text
        self.assertIn("chain alone:", report)
        self.assertTrue(self.find("#fit-plot #fit-chart canvas"))
        before_eq = self.browser.execute_script("return JSON.stringify(state.presets.b)")
        self.find("#fit-as-b").click()
        self.wait.until(lambda b: b.execute_script("return JSON.stringify(state.presets.b)") != before_eq)
        # B, playing, takes the fitted values without a control moving.
        self.wait.until(lambda b: b.execute_script(
            "return window.liveProbe.moves.some(m => m.side === 'b') && window.liveProbe.sending.size === 0 && "
            "JSON.stringify(window.liveProbe.sent.b) === JSON.stringify(state.presets.b)"))
        if os.environ.get("LIVE_SCREENSHOT"):
            self.browser.execute_script("document.getElementById('live').scrollIntoView()")
            self.browser.save_screenshot(os.environ["LIVE_SCREENSHOT"])
        self.find("#live-stop").click()
        self.wait.until(lambda _: self.find("#live-status").text == "stopped")
        # Played again, the page's changes reach the new engine.
        self.find("#live-start").click()
        self.wait.until(lambda _: "playing live" in self.find("#live-status").text)
        self.browser.execute_script("""
            const field = document.querySelector('input[type=number][data-key="output_gain_db"]');
            field.value = Number(field.value) + 10;
            field.dispatchEvent(new Event('input', { bubbles: true }));""")
        self.wait.until(lambda b: b.execute_script(
            "return window.liveProbe.sending.size === 0 && JSON.stringify(window.liveProbe.sent.a.output_gain_db) "
            "=== JSON.stringify(state.presets.a.output_gain_db)"))
        self.find("#live-stop").click()


if __name__ == "__main__":
    missing = [p for p in (CHROMIUM, DRIVER) if not os.access(p, os.X_OK)] + (["python3-selenium"] if not webdriver else [])
    if missing:
        print(f"skipped: the browser test needs {', '.join(missing)} (scripts/install-deps test installs them)")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
