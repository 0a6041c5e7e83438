#!/usr/bin/env python3
"""Runs scripts/tour.sh on the built programs in a scratch folder and checks what it leaves:
each family's heading in its output, and tour-out/index.html naming a PNG and a GIF of each LCD
program that are there and are what they say (a PNG of the LCD's size, a GIF with its frames),
each with its caption; then opens the page in a real browser, which must show every picture.

  check_tour.py --tour scripts/tour.sh --bin build/bin --mode full|quick
"""
import argparse
import html.parser
import os
import struct
import subprocess
import sys
import tempfile

FAMILIES = ["Set-up and the console", "LCD graphics", "The BGI tour", "A RAMdisk and its files",
            "The flash BIOS", "Serial transfer and the terminal", "Keys and the monitors"]
FULL = {"lcdview", "gfxdemo", "pcxshow", "meterdemo", "winplay", "blinkwin", "conselect", "bgitour", "ramdisk",
        "adbars"}
QUICK = {"lcdview", "gfxdemo", "pcxshow"}
# Programs whose run changes the LCD over time: their animation has several frames.
MOVING = {"gfxdemo", "meterdemo", "winplay", "blinkwin", "bgitour", "adbars", "lcdview", "ramdisk"}


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.figures, self.headings, self._in, self._fig = [], [], None, None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "figure":
            self._fig = {"id": a.get("id"), "img": [], "caption": ""}
        elif tag == "img" and self._fig is not None:
            self._fig["img"].append(a.get("src"))
        elif tag in ("figcaption", "h2"):
            self._in = tag

    def handle_endtag(self, tag):
        if tag == "figure" and self._fig is not None:
            self.figures.append(self._fig)
            self._fig = None
        if tag == self._in:
            self._in = None

    def handle_data(self, data):
        if self._in == "figcaption" and self._fig is not None:
            self._fig["caption"] += data
        elif self._in == "h2":
            self.headings.append(data.strip())


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def gif_frames(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:6] not in (b"GIF87a", b"GIF89a"):
        return -1
    return data.count(b"\x21\xf9\x04")  # one graphic control block a frame


def in_browser(index, expected):
    """Opens the page in headless Chromium (the workbench's browser tests use the same) and gives
    the faults: a picture that did not load, a figure without its caption."""
    import shutil
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    exe, driver = shutil.which("chromium"), shutil.which("chromedriver")
    if not exe or not driver:
        return ["chromium and chromedriver are needed on PATH (Debian: chromium, chromium-driver)"]
    o = webdriver.ChromeOptions()
    o.binary_location = exe
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--allow-file-access-from-files",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync"]:
        o.add_argument(flag)
    profile = tempfile.mkdtemp(prefix="vorn-chromium-")
    o.add_argument("--user-data-dir=" + profile)
    if os.geteuid() == 0:
        o.add_argument("--no-sandbox")  # Chromium's sandbox will not run as root
    d = webdriver.Chrome(service=Service(driver), options=o)
    faults = []
    try:
        d.get("file://" + index)
        loaded = d.execute_script(
            "return Array.from(document.images).map(i => [i.getAttribute('src'), i.complete && i.naturalWidth > 0]);")
        for src, ok in loaded:
            if not ok:
                faults.append(f"the browser did not show {src}")
        if len(loaded) != 2 * expected:
            faults.append(f"the browser shows {len(loaded)} pictures, not {2 * expected}")
        captions = [c.text for c in d.find_elements(By.TAG_NAME, "figcaption")]
        if len(captions) != expected or any(not c.strip() for c in captions):
            faults.append(f"the browser shows the captions {captions}")
    finally:
        d.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tour", required=True)
    ap.add_argument("--bin", required=True)
    ap.add_argument("--mode", choices=["full", "quick"], required=True)
    o = ap.parse_args()
    faults = []
    with tempfile.TemporaryDirectory(prefix="tour-") as place:
        env = dict(os.environ, VORN_TOUR_BIN=o.bin, VORN_TOUR_DIR=place, HOME=place)
        env.pop("VORN_CARD", None)
        args = ["bash", o.tour] + (["--quick"] if o.mode == "quick" else [])
        run = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             timeout=240, cwd=place)
        if run.returncode != 0:
            print(run.stdout[-3000:], run.stderr[-3000:])
            print(f"FAIL the tour ended with exit code {run.returncode}")
            return 1
        said = [l[4:] for l in run.stdout.splitlines() if l.startswith("=== ")]
        wanted = FAMILIES if o.mode == "full" else ["Set-up and the console", "LCD graphics", "The flash BIOS"]
        if said != wanted:
            faults.append(f"the families shown are {said}, not {wanted}")
        steps = [l for l in run.stdout.splitlines() if l.startswith("--- ")]
        if any(len(l) < 20 for l in steps):
            faults.append("a step without its line saying what it shows")
        for bad in ("exit 123", "exit 124", "exit 125", "Traceback", "No such file"):
            if bad in run.stdout or bad in run.stderr:
                faults.append(f"the tour printed '{bad}'")
        out = os.path.join(place, "tour-out")
        page = Page()
        with open(os.path.join(out, "index.html"), encoding="utf-8") as f:
            page.feed(f.read())
        names = {fig["id"] for fig in page.figures}
        want = FULL if o.mode == "full" else QUICK
        if names != want:
            faults.append(f"the page shows {sorted(names)}, not {sorted(want)}")
        for fig in page.figures:
            name = fig["id"]
            if fig["img"] != [f"{name}.png", f"{name}.gif"]:
                faults.append(f"{name}: the pictures are {fig['img']}")
                continue
            program = "lcdview" if name == "ramdisk" else name  # the RAMdisk's picture is lcdview's
            if not fig["caption"].startswith((program + ": ", program + " ")) or len(fig["caption"]) < len(name) + 15:
                faults.append(f"{name}: the caption is '{fig['caption']}'")
            size = png_size(os.path.join(out, f"{name}.png"))
            if not size or size[0] % 3 or size[1] % 3 or size[0] < 128 * 3:
                faults.append(f"{name}.png is not an LCD picture ({size})")
            frames = gif_frames(os.path.join(out, f"{name}.gif"))
            if frames < (2 if name in MOVING else 1):
                faults.append(f"{name}.gif has {frames} frames")
        if page.headings != [h for h in wanted if any(h == f for f in page.headings)]:
            faults.append(f"the page's headings are {page.headings}")
        faults += in_browser(os.path.join(out, "index.html"), len(want))
    for f in faults:
        print("FAIL " + f)
    if not faults:
        print(f"ok   the {o.mode} tour: {len(page.figures)} programs on the page")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
