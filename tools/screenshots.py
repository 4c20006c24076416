#!/usr/bin/python3
"""The pictures of the README and docs/page.md, taken from the built page so
that they show what it is now: headless Chromium opens build/web/wexal.html
with the example notes (examples/*.txt), once 1280 pixels wide and once 390
(a phone), each as tall as the page, and writes docs/web.png and docs/web-390.png.

    tools/screenshots.py          (after `cmake --workflow --preset web`)

Needs Debian's chromium, chromium-driver and python3-selenium.
"""
import glob
import os
import shutil
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE = os.path.join(ROOT, "build", "web", "wexal.html")
# notes.txt first, so that it is the one in the box.
EXAMPLES = sorted(glob.glob(os.path.join(ROOT, "examples", "*.txt")),
                  key=lambda path: os.path.basename(path) != "notes.txt")
SHOTS = ((1280, "web.png"), (390, "web-390.png"))


def shoot(width, path):
    profile = tempfile.mkdtemp(prefix="wexal-screenshots-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--hide-scrollbars", "--force-device-scale-factor=1",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    # The window's own minimum width is wider than a phone's: the page is
    # laid out for the width asked for, and as tall as it is.
    def lay_out(height, mobile):
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})

    try:
        lay_out(800, width < 600)
        browser.get("file://" + PAGE)
        WebDriverWait(browser, 20).until(
            lambda b: b.find_element(By.ID, "download").get_attribute("href"))
        browser.find_element(By.ID, "file").send_keys("\n".join(EXAMPLES))
        # A note a file (the first takes the first visit's empty note's
        # place); the picture is taken once the page says the last
        # conversion is done.
        WebDriverWait(browser, 20).until(lambda b: len(
            b.find_elements(By.CSS_SELECTOR, "#notes li")) == len(EXAMPLES)
            and b.execute_script("return !('updating' in document.documentElement.dataset)"))
        lay_out(browser.execute_script("return document.documentElement.scrollHeight"),
                width < 600)
        browser.save_screenshot(path)
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    if not os.path.exists(PAGE):
        sys.exit(PAGE + " is missing: run `cmake --workflow --preset web` first")
    for width, name in SHOTS:
        shoot(width, os.path.join(ROOT, "docs", name))
        print("docs/" + name)


if __name__ == "__main__":
    main()
