#!/usr/bin/python3
"""The workbench page in a real browser: headless Chromium driven by Selenium.

Run from ctest as: browser_test.py BIN_DIR SCREENSHOT_OUT
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/bin"
SHOT = sys.argv[2] if len(sys.argv) > 2 else ""
VCARD = os.path.join(BIN, "vcard")


def vcard(*args):
    return subprocess.run([VCARD, *args], capture_output=True, text=True)


class Server:
    """vcard serve on cards of its own, on a free port of 127.0.0.1."""

    def __init__(self, cards, cwd):
        self.proc = subprocess.Popen([VCARD, "serve", "--listen", "127.0.0.1:0", *cards], cwd=cwd,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = self.proc.stdout.readline()
        m = re.search(r"(http://\S+)", line)
        if not m:
            self.proc.kill()
            raise RuntimeError("vcard serve said: " + line + self.proc.stdout.read())
        self.url = m.group(1)

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


def browser():
    exe = shutil.which("chromium")
    driver = shutil.which("chromedriver")
    if not exe or not driver:
        raise RuntimeError("chromium and chromedriver are needed on PATH (Debian: chromium, chromium-driver)")
    o = webdriver.ChromeOptions()
    o.binary_location = exe
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1600,1000", "--force-color-profile=srgb"]:
        o.add_argument(flag)
    profile = tempfile.mkdtemp(prefix="vorn-chromium-")
    o.add_argument("--user-data-dir=" + profile)
    if os.geteuid() == 0:
        o.add_argument("--no-sandbox")  # Chromium's sandbox will not run as root
    d = webdriver.Chrome(service=Service(driver), options=o)
    d.profile_dir = profile
    return d


def wait(what, seconds=15, step=0.05):
    end = time.time() + seconds
    while time.time() < end:
        v = what()
        if v:
            return v
        time.sleep(step)
    return what()


# Compares the canvas of a card with a PNG the server draws, pixel for pixel: every LCD pixel
# at the canvas's scale against lcd.png's 3 x 3 squares. Gives the number of pixels that differ.
COMPARE_JS = """
const [cardIndex, done] = arguments;
const card = window.workbench.cards[cardIndex];
const img = new Image();
img.onload = () => {
  const c = document.createElement('canvas');
  c.width = img.width; c.height = img.height;
  const x2 = c.getContext('2d');
  x2.drawImage(img, 0, 0);
  const png = x2.getImageData(0, 0, img.width, img.height).data;
  const cv = card.canvas, s = card.scale, f = card.frame;
  const got = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
  if (img.width !== f.w * 3 || img.height !== f.h * 3) { done(-1); return; }
  let bad = 0;
  for (let y = 0; y < f.h; y++) for (let x = 0; x < f.w; x++) {
    const a = ((y * 3 + 1) * img.width + x * 3 + 1) * 4, b = ((y * s) * cv.width + x * s) * 4;
    if (png[a] !== got[b] || png[a + 1] !== got[b + 1] || png[a + 2] !== got[b + 2]) bad++;
  }
  done(bad);
};
img.onerror = () => done(-2);
img.src = 'card/' + cardIndex + '/lcd.png?' + Date.now();
"""


SET_PIXELS = "return Array.from(window.workbench.cards[arguments[0]].frame.pixels).filter(p => p & 3).length"


class Workbench(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vorn-workbench-")
        cls.card = os.path.join(cls.tmp, "qb10")
        cls.card2 = os.path.join(cls.tmp, "qb20")
        assert vcard("make", cls.card, "--set", "adc=1000,2000,3000,4000").returncode == 0
        assert vcard("make", cls.card2, "--model", "QB20").returncode == 0
        # The programs run in the server's folder, their drive C: bgitour finds its driver there.
        shutil.copy(os.path.join(BIN, "VORNLCD.BGI"), cls.tmp)
        cls.server = Server([cls.card, cls.card2], cls.tmp)
        cls.b = browser()
        cls.b.set_script_timeout(20)

    @classmethod
    def tearDownClass(cls):
        cls.b.quit()
        shutil.rmtree(cls.b.profile_dir, ignore_errors=True)
        cls.server.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.b.get(self.server.url)
        self.assertTrue(wait(lambda: self.js("return window.workbench.cards.length") == 3))  # two cards and the PC
        self.assertTrue(wait(lambda: self.js("return !!window.workbench.cards[0].frame")))

    def tearDown(self):
        for i in (0, 1, 2):
            self.stop(i)

    def js(self, code, *args):
        return self.b.execute_script(code, *args)

    def panel(self, i):
        return self.b.find_element(By.ID, "card%d" % i)

    def run_program(self, i, program, args=""):
        p = self.panel(i)
        p.find_element(By.CLASS_NAME, "program").clear()
        p.find_element(By.CLASS_NAME, "program").send_keys(program)
        p.find_element(By.CLASS_NAME, "args").clear()
        if args:
            p.find_element(By.CLASS_NAME, "args").send_keys(args)
        p.find_element(By.CLASS_NAME, "run").click()
        self.assertTrue(wait(lambda: self.js("return window.workbench.cards[%d].running" % i)),
                        self.console(i) + self.notes(i))

    def set_pace(self, i, pace):
        p = self.panel(i)
        p.find_element(By.CLASS_NAME, "pace").clear()
        p.find_element(By.CLASS_NAME, "pace").send_keys(pace)
        p.find_element(By.CLASS_NAME, "setpace").click()
        self.assertTrue(wait(lambda: "pace " + pace in self.notes(i)), self.notes(i))

    def running(self, i):
        return self.js("return window.workbench.cards[%d].running" % i)

    def stop(self, i):
        if self.js("return window.workbench.cards[%d].running" % i):
            self.panel(i).find_element(By.CLASS_NAME, "stop").click()
            wait(lambda: not self.js("return window.workbench.cards[%d].running" % i))

    def console(self, i):
        return self.panel(i).find_element(By.CLASS_NAME, "console").text

    def notes(self, i):
        return self.panel(i).find_element(By.CLASS_NAME, "notes").text

    def test_a_page_needs_the_token(self):
        import urllib.request
        import urllib.error
        base = re.match(r"(http://[^/]+)/", self.server.url).group(1)
        with self.assertRaises(urllib.error.HTTPError) as e:
            urllib.request.urlopen(base + "/")
        self.assertEqual(e.exception.code, 403)
        self.b.get(base + "/0123456789abcdef0123456789abcdef/")
        self.assertIn("refused", self.b.page_source)
        self.b.get(self.server.url)
        self.assertEqual(self.b.title, "Vorn workbench")

    def test_the_canvas_shows_the_pixels_of_lcd_png(self):
        # gfxdemo draws in toggle mode: on a card that shows its lines, a run first takes them away.
        if self.js(SET_PIXELS, 0) > 100:
            self.run_program(0, "gfxdemo")
            self.assertTrue(wait(lambda: "exit code 0" in self.notes(0), 60), self.notes(0))
        self.set_pace(0, "0.03")  # slow motion: the run, with its lines, lasts some seconds
        self.run_program(0, "gfxdemo")
        # While it runs: each look compares what the canvas shows with the server's picture of the
        # same moment; pictures change under it, so a match is waited for, several times over.
        for _ in range(3):
            self.assertTrue(wait(lambda: self.b.execute_async_script(COMPARE_JS, 0) == 0 and self.running(0), 10, 0.01),
                            "the canvas never showed lcd.png's pixels while gfxdemo ran")
            time.sleep(0.3)
        self.assertTrue(self.running(0))
        self.assertGreater(self.js(SET_PIXELS, 0), 100, "gfxdemo's lines are there")
        self.assertGreaterEqual(self.js("return window.workbench.cards[0].scale"), 2)
        # Ended, the last picture is lcd.png's exactly.
        self.assertTrue(wait(lambda: not self.running(0), 60))
        self.assertIn("gfxdemo ended with exit code 0", wait(lambda: "ended" in self.notes(0) and self.notes(0)))
        self.assertTrue(wait(lambda: self.b.execute_async_script(COMPARE_JS, 0) == 0, 5))
        self.set_pace(0, "real")

    def test_the_canvas_shows_bgitour(self):
        self.run_program(1, "bgitour")
        time.sleep(2)
        for _ in range(3):
            self.assertTrue(wait(lambda: self.b.execute_async_script(COMPARE_JS, 1) == 0 and self.running(1), 10, 0.01),
                            "the canvas never showed lcd.png's pixels while bgitour ran")
            time.sleep(0.5)
        self.assertGreater(self.js(SET_PIXELS, 1), 1000)
        self.panel(1).find_element(By.CLASS_NAME, "stop").click()
        self.assertTrue(wait(lambda: "bgitour ended with exit code 143" in self.notes(1), 20), self.notes(1))

    def test_a_recording_as_an_animated_gif(self):
        p = self.panel(0)
        p.find_element(By.CLASS_NAME, "record").click()
        self.assertTrue(wait(lambda: self.notes(0) == "recording"), self.notes(0))
        self.run_program(0, "gfxdemo")
        self.assertTrue(wait(lambda: "exit code 0" in self.notes(0), 60), self.notes(0))
        p.find_element(By.CLASS_NAME, "record").click()
        self.assertTrue(wait(lambda: self.notes(0).startswith("recorded")), self.notes(0))
        self.assertTrue(wait(lambda: p.find_element(By.CLASS_NAME, "gif").is_displayed()))
        head = self.b.execute_async_script("""
            const done = arguments[0];
            fetch('card/0/record.gif').then(r => r.arrayBuffer()).then(b => {
              done([String.fromCharCode(...new Uint8Array(b, 0, 6)), b.byteLength]);
            }).catch(e => done(String(e)));""")
        self.assertEqual(head[0], "GIF89a")
        self.assertGreater(head[1], 500)

    def test_a_line_pane_is_the_far_end_of_tinyterms_line(self):
        p = self.panel(2)
        p.find_element(By.CLASS_NAME, "line-COM1").click()
        self.assertTrue(wait(lambda: "COM1" in self.notes(2)), self.notes(2))
        self.run_program(2, "tinyterm", "COM1 9600")
        pane_in = wait(lambda: p.find_elements(By.CSS_SELECTOR, "input.line-in[data-line='COM1']"))
        self.assertTrue(pane_in)
        pane_out = p.find_element(By.CSS_SELECTOR, "div.line-out[data-line='COM1']")
        # Keys typed to tinyterm go out on COM1 and show in the pane ...
        time.sleep(0.5)
        p.find_element(By.CLASS_NAME, "console").click()
        ActionChains(self.b).send_keys("hi").perform()
        self.assertTrue(wait(lambda: "hi" in pane_out.text), pane_out.text + self.console(2))
        # ... and what the pane sends comes in on COM1, to tinyterm's screen.
        pane_in[0].send_keys("answer" + Keys.ENTER)
        self.assertTrue(wait(lambda: "answer" in self.console(2)), self.console(2))
        p.find_element(By.CLASS_NAME, "console").click()
        ActionChains(self.b).send_keys(Keys.F9).perform()  # ends tinyterm
        self.assertTrue(wait(lambda: "exit code 0" in self.notes(2), 20), self.notes(2))
        p.find_element(By.CLASS_NAME, "line-COM1").click()

    def test_a_slider_moves_adbars_bar(self):
        self.run_program(1, "adbars")
        count = "return Array.from(window.workbench.cards[1].frame.pixels).reduce((a, b) => a + (b & 3 ? 1 : 0), 0)"
        time.sleep(1)
        before = self.js(count)
        slider = self.panel(1).find_element(By.CSS_SELECTOR, "input[data-input='adc.0']")
        self.js("arguments[0].value = 65535; arguments[0].dispatchEvent(new Event('input'));", slider)
        after = wait(lambda: (lambda n: n if n != before else 0)(self.js(count)))
        self.assertTrue(after, "the bar did not move")
        self.assertGreater(after, before)

    def test_a_keypad_button_reaches_scanprint(self):
        self.run_program(0, "scanprint")
        time.sleep(0.3)
        button = self.panel(0).find_element(By.CSS_SELECTOR, "button[data-pad='2,4']")
        button.click()
        self.assertTrue(wait(lambda: "Scanprint 16" in self.console(0)), self.console(0))  # 6 x row + column

    def test_a_typed_f_key_reaches_scanview(self):
        self.run_program(2, "scanview")  # a PC program, on the page's PC
        self.assertTrue(wait(lambda: "Press a key" in self.console(2)), self.console(2))
        self.panel(2).find_element(By.CLASS_NAME, "console").click()
        ActionChains(self.b).send_keys(Keys.F5).perform()
        self.assertTrue(wait(lambda: "3F00" in self.console(2)), self.console(2))
        # The video display's text screen, as the program left it on the PC.
        screen = lambda: self.js("return window.workbench.cards[2].screenText || ''")
        self.assertTrue(wait(lambda: "Scancode = 3F00" in screen()), screen())
        self.assertTrue(self.panel(2).find_element(By.CLASS_NAME, "screen").is_displayed())

    def test_stop_reset_and_pause(self):
        self.run_program(1, "sioecho")
        p = self.panel(1)
        p.find_element(By.CLASS_NAME, "pause").click()
        self.assertTrue(wait(lambda: self.notes(1) == "paused"), self.notes(1))
        p.find_element(By.CLASS_NAME, "go").click()
        self.assertTrue(wait(lambda: self.notes(1) == "going on"), self.notes(1))
        p.find_element(By.CLASS_NAME, "reset").click()
        self.assertTrue(wait(lambda: "exit code 0" in self.notes(1)), self.notes(1))
        self.assertIn("the card restarted", self.console(1))
        self.run_program(1, "sioecho")
        p.find_element(By.CLASS_NAME, "stop").click()
        self.assertTrue(wait(lambda: "exit code 143" in self.notes(1)), self.notes(1))
        self.assertIn("stopped from the host", self.console(1))

    def test_two_cards_in_one_page(self):
        self.run_program(1, "sioecho")
        self.assertTrue(wait(lambda: "reset" in self.console(1)), self.console(1))
        # gfxdemo's lines are drawn in toggle mode: every second run takes them away again.
        for _ in range(2):
            self.run_program(0, "gfxdemo")
            self.assertTrue(wait(lambda: "exit code 0" in self.notes(0), 60), self.notes(0))
            if self.js(SET_PIXELS, 0) > 100:
                break
        self.assertGreater(self.js(SET_PIXELS, 0), 100)
        self.assertEqual(self.js("return [window.workbench.cards[0].frame.w, window.workbench.cards[1].frame.w]"),
                         [128, 320])
        self.assertTrue(wait(lambda: self.b.execute_async_script(COMPARE_JS, 1) == 0, 10, 0.01))
        self.assertTrue(wait(lambda: self.b.execute_async_script(COMPARE_JS, 0) == 0, 10, 0.01))
        self.assertTrue(self.running(1))
        if SHOT:
            self.b.save_screenshot(SHOT)

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
