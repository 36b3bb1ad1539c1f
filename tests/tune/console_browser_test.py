#!/usr/bin/python3
"""The tuning console's page in Debian's headless Chromium: change an equaliser gain and
see the plot change, undo and redo it, see a refused value named at its control, load
B and overlay it, read values under the cursor, zoom, export a curve as CSV, render A
and B and switch between them while they play, check the cues, save a preset (its
comments kept) with and without the overwrite confirmation. Writes screenshots of the
page into SCREENSHOT_DIR.

Usage: console_browser_test.py SOURCE_DIR BIN_DIR SCREENSHOT_DIR
Exits 77 (skipped) when chromium, chromium-driver or python3-selenium is missing.
"""
import csv
import os
import shutil
import sys
import tempfile
import unittest

CHROMIUM, DRIVER = "/usr/bin/chromium", "/usr/bin/chromedriver"
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    webdriver = None

from console_server import ConsoleServer

SOURCE, BIN, SHOTS = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
BRIGHTER = "# B for the test\neq5 = peaking 3000 1.5 -6  # less presence\n\neq6 = lowshelf 150 0.7 6\nlimiter = -12 8 0\n"
# The level of a plot's curve nearest a frequency, as uPlot holds it.
LEVEL_AT = """
const plot = document.getElementById(arguments[0]).plot;
const k = plot.series.findIndex((s) => s.label.startsWith(arguments[1]));
if (k < 0) return null;
const xs = plot.data[0];
let best = 0;
xs.forEach((f, i) => { if (Math.abs(f - arguments[2]) < Math.abs(xs[best] - arguments[2])) best = i; });
return plot.data[k + 1][best];
"""


def shot(element, name):
    """A screenshot of `element` (or of the window) kept small for the docs: a palette
    of 64 colours is plenty for lines and text (python3-pil comes with matplotlib)."""
    path = os.path.join(SHOTS, name)
    element.screenshot(path) if hasattr(element, "screenshot") else element.save_screenshot(path)
    from PIL import Image
    with Image.open(path) as image:
        small = image.convert("RGB").quantize(64)
    small.save(path, optimize=True)


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-dev-shm-usage",
                 "--autoplay-policy=no-user-gesture-required", "--mute-audio", "--window-size=1400,1000",
                 f"--user-data-dir={profile}"):
        options.add_argument(flag)
    return webdriver.Chrome(service=Service(DRIVER), options=options)


class ConsolePageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="console-page-")
        cls.profile = tempfile.mkdtemp(prefix="console-chromium-")
        with open(os.path.join(cls.root, "brighter.preset"), "w") as f:
            f.write(BRIGHTER)
        cls.server = ConsoleServer(SOURCE, BIN, cls.root)
        cls.browser = start_browser(cls.profile)
        cls.downloads = os.path.join(cls.profile, "downloads")
        cls.browser.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow",
                                                                     "downloadPath": cls.downloads})
        cls.browser.get(cls.server.url)
        cls.wait = WebDriverWait(cls.browser, 60)
        os.makedirs(SHOTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.stop()
        shutil.rmtree(cls.root)
        shutil.rmtree(cls.profile, ignore_errors=True)

    def find(self, selector):
        return self.wait.until(expected_conditions.presence_of_element_located((By.CSS_SELECTOR, selector)))

    def level_at(self, plot, prefix, hz):
        return self.browser.execute_script(LEVEL_AT, plot, prefix, hz)

    def type_into(self, element_id, value):
        self.browser.execute_script(
            "const e = document.getElementById(arguments[0]); e.value = arguments[1];"
            "e.dispatchEvent(new Event('input', {bubbles: true}));"
            "e.dispatchEvent(new Event('change', {bubbles: true}));", element_id, value)

    def eq5_gain_drawn(self, gain):
        """Waits until A's plotted eq5 peaks at `gain` dB."""
        self.wait.until(lambda _: abs((self.level_at("plot-equalisers", "A: eq5", 3000) or -99) - gain) < 0.3)

    def test_1_the_address_bar_loses_the_token(self):
        self.find("#plot-equalisers")
        self.assertNotIn("token", self.browser.current_url)
        self.assertNotIn(self.server.token, self.browser.current_url)

    def test_2_gain_change_redraws_and_a_refusal_is_named_at_its_control(self):
        self.eq5_gain_drawn(2)
        self.type_into("eq5-gain", "9")
        self.eq5_gain_drawn(9)
        self.assertEqual(self.find('input[type=range][data-key="eq5"][data-index="3"]').get_attribute("value"), "9")
        self.type_into("eq5-gain", "1e39")
        error = self.find("#error-eq5")
        self.wait.until(lambda _: error.text)
        self.assertIn("line ", error.text)  # the renderer names the line it refused
        self.type_into("eq5-gain", "9")
        self.wait.until(lambda _: not error.text)

    def test_3_undo_and_redo_each_preset(self):
        field = self.find("#eq5-gain")
        # The keys act on the preset even with the focus in a number field, whose own
        # text undo would revert something else.
        field.click()
        shown = lambda: float(field.get_attribute("value"))  # noqa: E731 -- "1e39" shows as "1e+39"
        for expected in (1e39, 9, 2):
            ActionChains(self.browser).key_down(Keys.CONTROL).send_keys("z").key_up(Keys.CONTROL).perform()
            self.wait.until(lambda _: shown() == expected)
        self.eq5_gain_drawn(2)
        ActionChains(self.browser).key_down(Keys.CONTROL).key_down(Keys.SHIFT).send_keys("z") \
            .key_up(Keys.SHIFT).key_up(Keys.CONTROL).perform()
        self.wait.until(lambda _: shown() == 9)
        self.find("#redo").click()
        self.wait.until(lambda _: shown() == 1e39)
        self.find("#undo").click()
        self.wait.until(lambda _: shown() == 9)
        self.eq5_gain_drawn(9)
        # B has a history of its own: nothing to undo there yet, and A's stays.
        self.find("#edit-b").click()
        self.assertFalse(self.find("#undo").is_enabled())
        self.find("#edit-a").click()
        self.assertTrue(self.find("#undo").is_enabled())

    def test_4_load_b_and_overlay(self):
        self.find("#edit-b").click()
        Select(self.find("#preset-files")).select_by_value("brighter.preset")
        self.find("#load").click()
        self.wait.until(lambda _: self.find("#eq6-gain").get_attribute("value") == "6")
        self.assertEqual(self.find("#save-name").get_attribute("value"), "brighter.preset")
        # A was never loaded: its save name is its own, not the file B came from.
        self.find("#edit-a").click()
        self.assertEqual(self.find("#save-name").get_attribute("value"), "")
        self.find("#overlay").click()
        self.wait.until(lambda _: self.level_at("plot-equalisers", "B: eq5", 3000) is not None)
        self.assertAlmostEqual(self.level_at("plot-equalisers", "B: eq5", 3000), -6, delta=0.3)
        # The legend names both presets, B's line sample dashed.
        legend = self.find("#plot-equalisers .legend").text
        self.assertIn("A: eq5", legend)
        self.assertIn("B: eq5", legend)
        dashed = self.browser.execute_script(
            "return [...document.querySelectorAll('#plot-equalisers .legend-entry')]"
            ".filter((e) => e.textContent.includes('B: eq5'))[0].querySelector('line').getAttribute('stroke-dasharray')")
        self.assertTrue(dashed)
        self.assertEqual(self.find("#eq5-gain").get_attribute("value"), "9")
        shot(self.browser, "console-page.png")

    def test_5_readout_zoom_and_csv(self):
        over = self.find("#plot-equalisers .u-over")
        width = over.size["width"]
        ActionChains(self.browser).move_to_element_with_offset(over, 0, 0).perform()
        readout = self.find("#plot-equalisers .readout")
        self.wait.until(lambda _: readout.text.startswith("at "))
        self.assertRegex(readout.text, r"^at [\d.]+k? Hz: A: eq1.* -?[\d.]+ dB")
        # Drag a span: the frequency axis narrows to it; Reset zoom brings the whole back.
        scale = "const u = document.getElementById('plot-equalisers').plot.u; return [u.scales.x.min, u.scales.x.max];"
        whole = self.browser.execute_script(scale)
        ActionChains(self.browser).move_to_element_with_offset(over, -width // 4, 0).click_and_hold() \
            .move_by_offset(width // 4, 0).release().perform()
        zoomed = self.browser.execute_script(scale)
        self.assertGreater(zoomed[0], whole[0] * 1.5)
        self.assertLess(zoomed[1], whole[1] / 1.5)
        self.find("#plot-equalisers .reset-zoom").click()
        self.assertEqual(self.browser.execute_script(scale), whole)
        # The CSV the browser saves holds every curve of the plot, one row per frequency.
        self.find("#plot-equalisers .export-csv").click()
        saved = os.path.join(self.downloads, "equalisers-level.csv")
        self.wait.until(lambda _: os.path.exists(saved))
        with open(saved, newline="") as f:
            lines = list(csv.reader(f))
        header = lines[0]
        self.assertEqual(header[0], "frequency (Hz)")
        self.assertTrue(all(name.endswith(" [dB]") for name in header[1:]), header)
        self.assertEqual(len(header), 1 + self.browser.execute_script(
            "return document.getElementById('plot-equalisers').plot.series.length"))
        self.assertTrue(any(name.startswith("B: eq5") for name in header))
        points = self.browser.execute_script("return document.getElementById('plot-equalisers').plot.data[0].length")
        self.assertEqual(len(lines), 1 + points)
        column = next(i for i, name in enumerate(header) if name.startswith("A: eq5"))
        at_3k = min(lines[1:], key=lambda row: abs(float(row[0]) - 3000))
        self.assertAlmostEqual(float(at_3k[column]), 9, delta=0.3)

    def test_6_switch_a_and_b_while_playing(self):
        self.find("#render").click()
        self.find("#levels-chart")
        self.assertIn("clipped samples", self.find("#clipped-a").text)
        self.assertIn("LUFS", self.find("#match").text)
        position = "return Number(document.getElementById('position').dataset.seconds)"
        self.find("#play").click()
        self.wait.until(lambda b: b.execute_script(position) > 0.3)
        for switch in ("#listen-b", "key a", "key b"):
            with self.subTest(switch):
                before = self.browser.execute_script("return player.position()")
                if switch.startswith("key"):
                    self.find("body").send_keys(switch[-1])
                else:
                    self.find(switch).click()
                # The music goes on from where it was, with the other render heard.
                after = self.browser.execute_script("return player.position()")
                self.assertGreaterEqual(after, before)
                self.assertLess(after - before, 0.5)
                heard = switch[-1] if switch.startswith("key") else "b"
                self.assertEqual(self.browser.execute_script("return player.heard"), heard)
                self.wait.until(lambda b: b.execute_script(position) > after + 0.2)
                gains = self.browser.execute_script("return [player.gains.a.gain.value, player.gains.b.gain.value]")
                self.assertEqual(gains[0] > 0, heard == "a", gains)
                self.assertEqual(gains[1] > 0, heard == "b", gains)
        # A click on the levels plot plays on from that time, and so do the arrow keys.
        over = self.find("#levels-chart .u-over")
        ActionChains(self.browser).move_to_element_with_offset(over, over.size["width"] // 4, 0).click().perform()
        picked = self.browser.execute_script(
            "const u = document.getElementById('levels-chart').plot.u; return u.posToVal(u.cursor.left, 'x')")
        self.wait.until(lambda b: b.execute_script("return player.position()") >= picked)
        self.assertLess(self.browser.execute_script("return player.position()") - picked, 0.5)
        self.find("body").send_keys(Keys.ARROW_LEFT)
        self.assertLess(self.browser.execute_script("return player.position()"), max(0.5, picked - 4))
        shot(self.find("#levels"), "console-levels.png")
        # Over a long file's span the time axis steps as a clock does: whole minutes
        # (2:00, 5:00), never 1-2-5 of seconds shown in m:s (3:20, 6:40).
        steps = self.browser.execute_async_script(
            "const done = arguments[0], u = document.getElementById('levels-chart').plot.u, seen = [];"
            "const spans = [[0, 1800], [0, 600], [0, 25]];"
            "const next = () => { const span = spans.shift();"
            "  if (!span) { u.setScale('x', {min: u.data[0][0], max: u.data[0][u.data[0].length - 1]});"
            "               return done(seen); }"
            "  u.setScale('x', {min: span[0], max: span[1]});"
            "  setTimeout(() => { const s = u.axes[0]._splits; seen.push([span[1], s[1] - s[0]]); next(); }, 100); };"
            "next();")
        for span, step in steps:
            with self.subTest(span=span):
                self.assertIn(round(step, 6), (1, 2, 5, 10, 15, 20, 30, 60, 120, 300, 600), steps)
        # The levels' CSV: seconds in the time column, whatever the axis shows, and each
        # curve with its unit.
        self.find("#levels-chart .export-csv").click()
        saved = os.path.join(self.downloads, "levels-peak.csv")
        self.wait.until(lambda _: os.path.exists(saved))
        with open(saved, newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0][0], "time (s)")
        self.assertEqual(rows[0][2:], ["A output [dBFS]", "B output [dBFS]"])
        self.assertAlmostEqual(float(rows[-1][0]), self.browser.execute_script(
            "const xs = document.getElementById('levels-chart').plot.data[0]; return xs[xs.length - 1]"))
        self.find("#play").click()

    def test_7_cues(self):
        self.find("#cues").click()
        table = self.find("#cues-ild")
        self.assertEqual(len(table.find_elements(By.TAG_NAME, "tr")), 6)
        self.find("#cue-chart-itd")
        shot(self.find("#cue-view"), "console-cues.png")

    def test_8_save_keeps_comments_and_asks_before_overwriting(self):
        path = os.path.join(self.root, "brighter.preset")
        # B was loaded from brighter.preset: its comments, blank line and order stay,
        # the changed value is written in its place.
        self.find("#edit-b").click()
        self.type_into("eq5-gain", "-4")
        self.find("#save-name").clear()
        self.find("#save-name").send_keys("brighter.preset")
        self.find("#save").click()
        alert = self.wait.until(expected_conditions.alert_is_present())
        alert.accept()
        self.wait.until(lambda _: self.find("#save-result").text == "saved brighter.preset")
        with open(path) as f:
            self.assertEqual(f.read(), BRIGHTER.replace("3000 1.5 -6  #", "3000 1.5 -4  #"))
        self.find("#edit-a").click()
        path = os.path.join(self.root, "saved.preset")
        name = self.find("#save-name")
        name.clear()
        name.send_keys("saved.preset")
        self.find("#save").click()
        self.wait.until(lambda _: self.find("#save-result").text == "saved saved.preset")
        with open(path) as f:
            self.assertIn("eq5 = peaking 3000 1.5 9\n", f.read())
        self.type_into("eq5-gain", "4")
        for accept, expected in ((False, "eq5 = peaking 3000 1.5 9\n"), (True, "eq5 = peaking 3000 1.5 4\n")):
            self.browser.execute_script("document.getElementById('save-result').textContent = ''")
            self.find("#save").click()
            alert = self.wait.until(expected_conditions.alert_is_present())
            self.assertIn("Overwrite", alert.text)
            alert.accept() if accept else alert.dismiss()
            self.wait.until(lambda _: self.find("#save-result").text)
            with open(path) as f:
                self.assertIn(expected, f.read())
        # The diff of A against B names the lines that differ.
        self.find("#diff-button").click()
        self.wait.until(lambda _: "+eq5 = peaking 3000 1.5 -4" in self.find("#diff").text)
        self.assertIn("-eq5 = peaking 3000 1.5 4", self.find("#diff").text)


class PageWithoutItsPlottingLibraryTest(unittest.TestCase):
    """A checkout where `npm ci` has not run: the page names the fix, not a script error."""

    def test_the_page_says_how_to_install_the_plotting_library(self):
        top = tempfile.mkdtemp(prefix="console-no-npm-")
        self.addCleanup(shutil.rmtree, top, ignore_errors=True)
        shutil.copytree(os.path.join(SOURCE, "tools"), os.path.join(top, "tools"),
                        ignore=shutil.ignore_patterns("node_modules", "__pycache__"))
        root = os.path.join(top, "root")
        os.makedirs(root)
        server = ConsoleServer(top, BIN, root)
        self.addCleanup(server.stop)
        browser = start_browser(os.path.join(top, "profile"))
        self.addCleanup(browser.quit)
        browser.get(server.url)
        WebDriverWait(browser, 60).until(lambda b: "npm ci" in b.find_element(By.ID, "status").text)

if __name__ == "__main__":
    missing = [p for p in (CHROMIUM, DRIVER) if not os.access(p, os.X_OK)] + (["python3-selenium"] if not webdriver else [])
    if missing:
        print(f"skipped: the browser test needs {', '.join(missing)} (scripts/install-deps test installs them)")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
