#!/usr/bin/python3
"""The workbench page's share of the latency: from an LCD message's arrival to its canvas drawn,
in headless Chromium, with 1 and with 10 pages open on meterdemo's bar graphs (a QB20).
Beside workbench_bench (the model's change to the page's socket) it gives the whole way.

  workbench_page_bench.py BUILD/bin
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
VCARD = os.path.join(BIN, "vcard")


def browser(profile):
    o = webdriver.ChromeOptions()
    o.binary_location = shutil.which("chromium")
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1400,1000", "--user-data-dir=" + profile]:
        o.add_argument(flag)
    if os.geteuid() == 0:
        o.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=o)


def percentile(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, int(p * len(v)))] if v else 0


def run(pages):
    tmp = tempfile.mkdtemp(prefix="vorn-pagebench-")
    card = os.path.join(tmp, "card")
    subprocess.run([VCARD, "make", card, "--model", "QB20"], check=True, capture_output=True)
    server = subprocess.Popen([VCARD, "serve", "--listen", "127.0.0.1:0", card], cwd=tmp,
                              stdout=subprocess.PIPE, text=True)
    url = re.search(r"(http://\S+)", server.stdout.readline()).group(1)
    b = browser(os.path.join(tmp, "profile"))
    try:
        handles = []
        for i in range(pages):
            if i:
                b.switch_to.new_window("tab")
            b.get(url)
            handles.append(b.current_window_handle)
        time.sleep(1)
        b.execute_script("""
            const send = (...p) => window.workbench.socket.send(p.join('\\t'));
            send(0, 'run', 'meterdemo');
            setTimeout(() => send(0, 'keys', 'a{enter}{enter}{enter}{enter}{enter}{enter}'), 500);""")
        time.sleep(2)
        for h in handles:
            b.switch_to.window(h)
            b.execute_script("window.workbench.drawMs = []; window.workbench.frames = 0;")
        time.sleep(5)
        draw, frames = [], []
        for h in handles:
            b.switch_to.window(h)
            draw += b.execute_script("return window.workbench.drawMs")
            frames.append(b.execute_script("return window.workbench.frames") / 5)
        b.execute_script("window.workbench.socket.send('0\\tstop')")
        time.sleep(0.5)
        print("%2d page%s: arrival to canvas drawn median %.2f ms, p99 %.2f ms; %.1f frames a second a page"
              % (pages, "" if pages == 1 else "s", percentile(draw, 0.5), percentile(draw, 0.99),
                 sum(frames) / len(frames)))
    finally:
        b.quit()
        server.terminate()
        server.wait(10)
        time.sleep(0.5)  # the browser's last files
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    for n in (1, 10):
        run(n)
