#!/usr/bin/env python3
"""Times typing in the page's largest text: from a keystroke to the next
frame the browser paints, in headless Chromium, against a bare text area
holding the same text on a page of its own, in the same browser run.

    bench/web_typing.py [--keys N] [path/to/wexal.html]

The text is a 65,533-byte body's worth of notes lines, with a quote on
every line (a change on each). Each key appends a letter at the end, as
typing does, through the browser's editing. Prints the medians and their
ratio.
"""
import argparse
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from web_test import PAGE, start_browser  # noqa: E402

MEASURE = """
const [keys, done] = [arguments[0], arguments[arguments.length - 1]];
const area = document.querySelector('textarea');
const times = [];
function key(left) {
  if (left === 0) { done(times); return; }
  const started = performance.now();
  // Through the browser's editing, as a key goes: setting the value would
  // make the box build its whole text again.
  document.execCommand('insertText', false, 'a');
  // The frame after the one that handles the key is the one that shows it.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    times.push(performance.now() - started);
    setTimeout(() => key(left - 1), 0);
  }));
}
key(keys);
"""


def notes():
    line = "x = (−b ± √(b² − 4ac)) / 2a “quoted”\n"
    text = ""
    # Each line costs its UTF-8 bytes' codes plus 2 in the body: stay under.
    while len((text + line).encode("latin-1", "replace")) + 2 * text.count("\n") < 64000:
        text += line
    return text


def median_ms(browser, url, text, keys):
    browser.get(url)
    browser.execute_script(
        "const a = document.querySelector('textarea'); a.value = arguments[0];"
        "a.dispatchEvent(new Event('input', {bubbles: true}));", text)
    browser.set_script_timeout(600)
    browser.execute_script(
        "const a = document.querySelector('textarea'); a.focus();"
        "a.setSelectionRange(a.value.length, a.value.length);")
    browser.execute_async_script(MEASURE, 5)  # warm-up
    return statistics.median(browser.execute_async_script(MEASURE, keys))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--keys", type=int, default=100)
    parser.add_argument("page", nargs="?", default=PAGE)
    args = parser.parse_args()
    text = notes()
    with tempfile.TemporaryDirectory() as folder:
        bare = os.path.join(folder, "bare.html")
        with open(bare, "w") as f:
            f.write("<!DOCTYPE html><textarea rows=10 cols=80></textarea>")
        browser = start_browser()
        try:
            browser.set_window_size(1280, 800)
            page = median_ms(browser, "file://" + os.path.abspath(args.page), text, args.keys)
            plain = median_ms(browser, "file://" + bare, text, args.keys)
        finally:
            browser.quit()
    print("| page | %.1f ms | bare text area | %.1f ms | ratio | %.2f |" % (page, plain, page / plain))


if __name__ == "__main__":
    main()
