#!/usr/bin/python3
"""The tuning console's page in Debian's headless Chromium: change an equaliser gain and
see the plot change, load B and overlay it, see a refused value named at its control,
render A and B and play each, check the cues, save a preset with and without the
overwrite confirmation. Writes screenshots of the page into SCREENSHOT_DIR.

Usage: console_browser_test.py SOURCE_DIR BIN_DIR SCREENSHOT_DIR
Exits 77 (skipped) when chromium, chromium-driver or python3-selenium is missing.
"""
import os
import shutil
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

from console_server import ConsoleServer, renderer_bin

SOURCE, BIN, SHOTS = sys.argv[1], renderer_bin(sys.argv[2]), sys.argv[3]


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
            f.write("# B for the test\neq5 = peaking 3000 1.5 -6\neq6 = lowshelf 150 0.7 6\nlimiter = -12 8 0\n")
        cls.server = ConsoleServer(SOURCE, BIN, cls.root)
        cls.browser = start_browser(cls.profile)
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

    def eq5_path(self):
        """The drawn eq5 curve, read in one step: the page redraws its plots whole."""
        return self.browser.execute_script(
            "const p = document.querySelector('#plot-equalisers path.curve-main[data-label^=\"eq5\"]');"
            "return p ? p.getAttribute('d') : null;")

    def type_into(self, element_id, value):
        self.browser.execute_script(
            "const e = document.getElementById(arguments[0]); e.value = arguments[1];"
            "e.dispatchEvent(new Event('input', {bubbles: true}));", element_id, value)

    def test_1_gain_change_redraws_and_a_refusal_is_named_at_its_control(self):
        before = self.wait.until(lambda _: self.eq5_path())
        self.type_into("eq5-gain", "9")
        self.wait.until(lambda _: self.eq5_path() not in (None, before))
        self.assertEqual(self.find('input[type=range][data-key="eq5"][data-index="3"]').get_attribute("value"), "9")
        self.type_into("eq5-gain", "1e39")
        error = self.find("#error-eq5")
        self.wait.until(lambda _: error.text)
        self.assertIn("line ", error.text)  # the renderer names the line it refused
        self.type_into("eq5-gain", "9")
        self.wait.until(lambda _: not error.text)

    def test_2_load_b_and_overlay(self):
        self.find("#edit-b").click()
        Select(self.find("#preset-files")).select_by_value("brighter.preset")
        self.find("#load").click()
        self.wait.until(lambda _: self.find("#eq6-gain").get_attribute("value") == "6")
        self.find("#edit-a").click()
        self.find("#overlay").click()
        self.find("#plot-equalisers path.curve-other")
        self.assertEqual(self.find("#eq5-gain").get_attribute("value"), "9")
        shot(self.browser, "console-page.png")

    def test_3_render_and_play_a_and_b(self):
        self.find("#render").click()
        self.find("#levels-chart")
        self.assertIn("clipped samples", self.find("#clipped-a").text)
        self.find("#play").click()
        played = "return document.getElementById(arguments[0]).currentTime"
        self.wait.until(lambda b: b.execute_script(played, "audio-a") > 0.2)
        self.assertFalse(self.browser.execute_script("return document.getElementById('audio-a').muted"))
        self.find("#listen-b").click()
        self.assertTrue(self.browser.execute_script("return document.getElementById('audio-a').muted"))
        self.assertFalse(self.browser.execute_script("return document.getElementById('audio-b').muted"))
        at = self.browser.execute_script(played, "audio-b")
        self.wait.until(lambda b: b.execute_script(played, "audio-b") > at + 0.2)
        shot(self.find("#levels"), "console-levels.png")
        self.find("#play").click()

    def test_4_cues(self):
        self.find("#cues").click()
        table = self.find("#cues-ild")
        self.assertEqual(len(table.find_elements(By.TAG_NAME, "tr")), 6)
        shot(self.find("#cue-view"), "console-cues.png")

    def test_5_save_asks_before_overwriting(self):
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


if __name__ == "__main__":
    missing = [p for p in (CHROMIUM, DRIVER) if not os.access(p, os.X_OK)] + (["python3-selenium"] if not webdriver else [])
    if missing:
        print(f"skipped: the browser test needs {', '.join(missing)} (scripts/install-deps test installs them)")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
