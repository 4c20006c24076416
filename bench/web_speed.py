#!/usr/bin/env python3
"""Times the page against a bare text area, in headless Chromium, in one
browser run: each figure is the median of several tries, from the student's
action to the frame that shows its result.

    bench/web_speed.py [--tries N] [--only-open | --only-keys [--against PAGE] |
                       --only-notes [--not-kept]]
                       [path/to/wexal.html]

- open: a 60 KB file dropped on the page, until its preview is painted,
  until its box holds the whole text, and until all is updated; the bare
  text area: the same file read into it and painted. Also, for both, until
  the text is presented on screen, as the browser's Element Timing tells:
  the frame after the one that shows a change comes only once the main
  thread is free, and after the page's first screen it lays out the rest
  of the box's text first, which the student does not see.
- key at start, middle, end: a letter typed there in a 60 KB note, the
  preview scrolled there, until the updated preview is painted, and until
  the page has nothing left to update; the bare text area: the keystroke
  painted.
- box: the same keystroke, until the page's own text box is painted.
- paste 2,000,000 characters, and open a 20 MB and a 200 MB file: until
  the message says it is too long (no bare figure: these are under 1 s).
- typed 65,533 bytes against a 64 KB file: until the preview is painted.
- a key on screen (--only-keys): a letter typed in the middle of a note
  of 5 KB and of 65,533 bytes, when the preview shows it on screen
  against when the box does, by Element Timing; and a key typed as soon
  as the page is parsed, on a first visit, until the preview shows it on
  screen, against the bare text area showing it; also at 4x throttle.
- a key among 1,000 notes (--only-notes): a letter typed in the middle
  of a note of 5 KB among 1,000 such notes, against the same note alone,
  until the box, the preview and all are updated, also at 4x throttle;
  with --not-kept, in notes kept by no storage (as a second tab keeps
  them), for the drawing and converting alone.
- long tasks: the page's start and the opening of a 60 KB file under
  DevTools' 4x CPU throttle, as the browser's PerformanceObserver lists
  them.
- reload of 200 notes of 5 KB (typed, or files unedited) kept by the page,
  against the page before (--before-rev, default the last commit whose
  page kept the notes in local storage): from the navigation until the
  frame that shows the list of all of them, and until the page is ready
  (its download offered). Also a reload of 1,000 such notes, made and
  kept by the page of now. --only-storage gives these alone.

Prints a Markdown table. No test asserts on these times.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402
from web_test import PAGE, start_browser  # noqa: E402

# Helpers put in either page: a painted frame, the page settled, a file.
HELPERS = """
window.painted = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
// The frame after the first one that starts with nothing left to update:
// by then the frame that shows the result is painted, as painted() waits
// for the frame after the one that shows a change made now.
window.settled = async () => {
  do await new Promise(requestAnimationFrame);
  while ('updating' in document.documentElement.dataset);
  await new Promise(requestAnimationFrame);
};
window.noteText = (size) => {
  const line = 'x = (\\u2212b \\u00b1 \\u221a(b\\u00b2 \\u2212 4ac)) / 2a \\u201cquoted\\u201d\\n';
  return line.repeat(Math.floor(size / 44)).slice(0, size);
};
// The frame after the one whose rendering shows `shown()`.
window.shows = async (shown) => {
  while (!shown()) await new Promise(requestAnimationFrame);
  await new Promise(requestAnimationFrame);
};
// When a frame that shows an element marked `elementtiming` for which
// `wanted(entry)` holds is presented on screen.
window.presented = (wanted) => new Promise((done) => {
  const observer = new PerformanceObserver((list) => {
    const entry = list.getEntries().find(wanted);
    if (!entry) return;
    observer.disconnect();
    done(entry.renderTime);
  });
  observer.observe({type: 'element'});
});
window.drop = (file) => {
  const data = new DataTransfer();
  data.items.add(file);
  document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
};
"""

# `wait`: 'preview', until the preview shows the file's text; 'presented',
# until a frame showing it is on screen; 'box', until the box holds all of
# it; 'all', until the page has nothing left to update (the group made
# too).
OPEN_PAGE = """
const [size, wait, done] = arguments;
const text = noteText(size);
const file = new File([text], 'open' + Math.random() + '.txt');
// Each preview line is timed as it comes: marked before it is painted.
const preview = document.getElementById('preview');
const mark = new MutationObserver(() => {
  for (const line of preview.querySelectorAll('.line:not([elementtiming])')) {
    line.setAttribute('elementtiming', 'line');
  }
});
mark.observe(preview, {childList: true});
const shown = presented((entry) => entry.element && entry.element.textContent.includes('quoted'));
const started = performance.now();
drop(file);
(async () => {
  if (wait === 'presented') {
    const at = await shown;
    mark.disconnect();
    await settled();
    return done(at - started);
  }
  mark.disconnect();
  if (wait === 'preview') {
    await shows(() => ((document.querySelector('#preview .line') || {}).textContent || '').includes('quoted'));
  } else if (wait === 'box') {
    await shows(() => document.getElementById('text').value === text);
  } else {
    await settled();
  }
  done(performance.now() - started);
})();
"""

# `wait`: 'painted', until the frame after the one that shows the text;
# 'presented', until that frame is on screen. A text area's own text is
# not timed by the browser: a mark put in with it, in the same frame, is.
OPEN_BARE = """
const [size, wait, done] = arguments;
const file = new File([noteText(size)], 'open.txt');
const shown = presented((entry) => entry.identifier === 'bare');
const started = performance.now();
file.text().then((text) => {
  document.querySelector('textarea').value = text;
  if (wait === 'painted') return painted().then(() => done(performance.now() - started));
  const mark = document.createElement('div');
  mark.setAttribute('elementtiming', 'bare');
  mark.textContent = '.';
  document.body.append(mark);
  shown.then((at) => painted().then(() => done(at - started)));
});
"""

# A letter typed at a place (0 start, 0.5 middle, 1 end), the preview (if
# any) scrolled there; `wait`: 'preview' (until the preview shows the
# change), 'all' (until the page has nothing left to update: the group and
# the list of notes too) or 'box'.
KEY = """
const [where, wait, done] = arguments;
const area = document.querySelector('textarea');
const at = Math.floor(area.value.length * where);
const preview = document.getElementById('preview');
if (preview) preview.scrollTop = (preview.scrollHeight - preview.clientHeight) * where;
area.focus();
area.setSelectionRange(at, at);
(async () => {
  await settled();
  let changed = false;
  const watch = new MutationObserver(() => { changed = true; });
  if (preview) watch.observe(preview, {subtree: true, childList: true, characterData: true});
  const started = performance.now();
  // Through the browser's editing, as a key goes: setting the value (or
  // setRangeText) would make the box build its whole text again.
  document.execCommand('insertText', false, 'a');
  if (wait === 'preview') await shows(() => changed);
  else if (wait === 'all') await settled();
  else await painted();
  watch.disconnect();
  done(performance.now() - started);
})();
"""

# `count` typed notes of `size` characters, the last in the box, all
# converted; unless `kept`, kept as a second tab keeps them: not at all.
NOTES = """
const [count, size, kept, done] = arguments;
if (!kept) store.keeping = 'other-tab';
const notes = [store.notes[0]];
for (let i = 1; i < count; ++i) notes.push(addTypedNote());
for (const note of notes.slice(0, -1)) {
  note.text = noteText(size);
  note.changed = true;
}
redraw();
const area = document.querySelector('textarea');
area.value = noteText(size);
area.dispatchEvent(new Event('input', {bubbles: true}));
settled().then(() => done(document.querySelectorAll('#notes li').length));
"""

# A letter typed in the middle of the note, the preview scrolled there:
# when the box and when the preview show it on screen, by Element Timing.
# The box's text is not timed by the browser: a mark put in with the key,
# in the same task, is; the preview's rows are timed as they come.
KEY_ON_SCREEN = """
const [done] = arguments;
const area = document.querySelector('textarea');
const at = Math.floor(area.value.length / 2);
const preview = document.getElementById('preview');
preview.scrollTop = (preview.scrollHeight - preview.clientHeight) / 2;
area.focus();
area.setSelectionRange(at, at);
(async () => {
  await settled();
  const mark = new MutationObserver(() => {
    for (const line of preview.querySelectorAll('.line:not([elementtiming])')) {
      line.setAttribute('elementtiming', 'line');
    }
  });
  for (const line of preview.querySelectorAll('.line')) line.setAttribute('elementtiming', 'old');
  mark.observe(preview, {childList: true, subtree: true});
  const box = presented((entry) => entry.identifier === 'box');
  const line = presented((entry) => entry.identifier === 'line');
  const started = performance.now();
  document.execCommand('insertText', false, 'a');
  const marker = document.createElement('div');
  marker.setAttribute('elementtiming', 'box');
  marker.textContent = '.';
  document.body.append(marker);
  const [boxAt, lineAt] = await Promise.all([box, line]);
  mark.disconnect();
  marker.remove();
  await settled();
  done([boxAt - started, lineAt - started]);
})();
"""

# Put in either page before its own script: a key typed as soon as the
# page is parsed; `cold` becomes when a frame showing it is on screen, from
# the start of the page's loading, by Element Timing: the page's preview
# line that shows it, or the bare text area's mark put in with it.
COLD_KEY = """
window.cold = null;
document.addEventListener('DOMContentLoaded', () => {
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (entry.identifier === 'key' && window.cold === null) window.cold = entry.renderTime;
    }
  }).observe({type: 'element', buffered: true});
  const preview = document.getElementById('preview');
  if (preview) {
    new MutationObserver(() => {
      for (const line of preview.querySelectorAll('.line:not([elementtiming])')) {
        if (line.textContent.includes('k')) line.setAttribute('elementtiming', 'key');
      }
    }).observe(preview, {childList: true, subtree: true});
  }
  const area = document.querySelector('textarea');
  area.value = 'k';
  area.dispatchEvent(new Event('input', {bubbles: true}));
  if (!preview) {
    const mark = document.createElement('div');
    mark.setAttribute('elementtiming', 'key');
    mark.textContent = '.';
    document.body.append(mark);
  }
});
"""

# Open on another note of the list (the `which`th, from the end if
# negative), until the page has nothing left to update.
SWITCH = """
const [which, done] = arguments;
const buttons = document.querySelectorAll("#notes button[aria-label^='Open']");
const started = performance.now();
buttons[which < 0 ? buttons.length + which : which].click();
settled().then(() => done(performance.now() - started));
"""

SET_TEXT = """
const [size, done] = arguments;
const area = document.querySelector('textarea');
const text = typeof size === 'number' ? noteText(size) : size;
const started = performance.now();
area.value = text;
area.dispatchEvent(new Event('input', {bubbles: true}));
(async () => {
  await settled();
  done(performance.now() - started);
})();
"""

# Until the message names the refusal.
REFUSED = """
const [kind, size, done] = arguments;
// Made before the clock starts: the student's file or clipboard exists.
const text = kind === 'paste' ? 'a'.repeat(size) : null;
const file = kind === 'paste' ? null : new File([new Uint8Array(size)], 'huge' + Math.random() + '.txt');
const started = performance.now();
if (kind === 'paste') {
  const area = document.querySelector('textarea');
  area.value = text;
  area.dispatchEvent(new Event('input', {bubbles: true}));
} else {
  drop(file);
}
(async () => {
  while (!document.getElementById('message').textContent.includes('too long')) await painted();
  done(performance.now() - started);
})();
"""


# Set before the page's own script runs.
OBSERVE = """
window.longTasks = [];
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
}).observe({type: 'longtask', buffered: true});
"""


def long_tasks(browser, page):
    """The long tasks of the page's start, then of opening a 60 KB file, at
    a quarter of the CPU's speed: (count, total ms, longest ms) each."""
    script = browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": OBSERVE})
    browser.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 4})
    try:
        load(browser, page)
        started = browser.execute_script("const t = longTasks; window.longTasks = []; return t")
        browser.execute_async_script(OPEN_PAGE, 60_000, 'all')
        opened = browser.execute_script("return longTasks")
    finally:
        browser.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})
        browser.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                {"identifier": script["identifier"]})
    return [(len(tasks), sum(tasks), max(tasks, default=0)) for tasks in (started, opened)]


def forget_kept(browser):
    """Empties what the browser keeps for the pages (all from files)."""
    browser.get("about:blank")
    browser.execute_cdp_cmd("Storage.clearDataForOrigin",
                            {"origin": "file://", "storageTypes": "indexeddb,local_storage"})


def load(browser, url):
    forget_kept(browser)
    browser.get(url)
    browser.execute_script(HELPERS)
    browser.set_script_timeout(600)
    browser.execute_async_script("settled().then(arguments[0])")
    # As a student's first action comes: the browser has finished compiling
    # the core in the background by then.
    time.sleep(2)


# Each try of each run in turn, so that the machine's drift falls on all
# alike; the medians, in the order of `runs` (url, script, arguments).
def alternating(browser, runs, tries):
    times = [[] for _ in runs]
    for _ in range(tries):
        for (url, script, *args), run in zip(runs, times):
            load(browser, url)
            run.append(browser.execute_async_script(script, *args))
    return [statistics.median(run) for run in times]


def median(browser, url, script, tries, *args, fresh=True):
    times = []
    for _ in range(tries):
        if fresh or not times:
            load(browser, url)
        times.append(browser.execute_async_script(script, *args))
    return statistics.median(times)


ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
# The last commit whose page kept the notes in local storage.
BEFORE_REV = "5f32b9c"


def page_of(rev, folder):
    """The page as `rev` made it: its scripts, style and template, with the
    core built now (the web build's)."""
    def show(path):
        return subprocess.run(["git", "-C", ROOT, "show", rev + ":" + path], check=True,
                              capture_output=True).stdout
    scripts = re.findall(r"\$\{CMAKE_CURRENT_SOURCE_DIR\}/(\w+\.js)",
                         show("web/CMakeLists.txt").decode().split("set(scripts", 1)[1]
                         .split(")", 1)[0])
    names = ["wexal.html.in", "page.css", "core.js", "embed.py"] + scripts
    for name in names:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(show("web/" + name))
    wasm = os.path.join(ROOT, "build", "web", "web", "wexal_web.wasm")
    out = os.path.join(folder, "wexal.html")
    subprocess.run([sys.executable, os.path.join(folder, "embed.py")] +
                   [os.path.join(folder, n) for n in ("wexal.html.in", "page.css", "core.js")] +
                   [wasm, out] + [os.path.join(folder, n) for n in scripts], check=True)
    return "file://" + out


# The notes as the local storage version kept them: 200 of 5 KB, typed or
# from files, unedited. The page of now moves them to its database as it
# opens.
def old_notes(kind, count=200, size=5_000):
    text = ("x = (-b + sqrt(b^2 - 4ac)) / 2a \"quoted\" " * 200)[:size]
    notes, files = [], {}
    for n in range(count):
        base = {"id": 2 * n + 1, "index": 0, "folder": None, "model": None, "encoding": "auto",
                "variable": "n%d" % n}
        if kind == "typed":
            notes.append(dict(base, source="typed", fileId=None, fileName="", label="",
                              edited=True, text=text, changed=True))
        else:
            name = "n%d.txt" % n
            notes.append(dict(base, source="text", fileId=2 * n + 2, fileName=name, label=name,
                              edited=False, text=None, changed=False))
            files["wexal-file-%d" % (2 * n + 2)] = json.dumps(
                {"name": name, "size": size, "bytes": __import__("base64").b64encode(
                    text.encode()).decode()})
    kept = {"version": 1, "notes": notes, "current": 1, "sharedFolder": "main",
            "groupFolders": "own", "groupName": "", "nextId": 2 * count + 3}
    return dict(files, **{"wexal-notes": json.dumps(kept)})


# Set before the page's own script: when the frame that shows the whole list
# (of `reloadCount` notes) comes, and when the page is ready, in ms since
# the navigation.
RELOAD_WATCH = """
window.reloadCount = window.reloadCount || 200;
window.reloadTimes = new Promise((done) => {
  let listed = null;
  const check = () => {
    const list = document.getElementById('notes');
    if (listed === null && list && list.children.length >= reloadCount) listed = performance.now();
    const link = document.getElementById('download');
    if (listed !== null && link && link.getAttribute('href') &&
        !('updating' in document.documentElement.dataset)) {
      done([listed, performance.now()]);
    } else {
      requestAnimationFrame(check);
    }
  };
  requestAnimationFrame(check);
});
"""


def reload_times(browser, url, kept, moved_by=None):
    """Reloads `url` with `kept` in local storage (moved first by a visit
    to `moved_by`, where the page keeps them elsewhere): (listed, ready).
    They are put there by a blank page of the same origin: a page of ours
    would keep its own notes over them as it is left."""
    forget_kept(browser)
    browser.get(os.path.join(os.path.dirname(url), "bare.html"))
    browser.execute_script(
        "for (const [key, value] of Object.entries(arguments[0])) localStorage.setItem(key, value)",
        kept)
    if moved_by:
        browser.get(moved_by)
        browser.execute_async_script(
            "const done = arguments[0]; const check = () => document.getElementById('notes')"
            ".children.length >= 200 && !('unkept' in document.documentElement.dataset)"
            " ? done() : setTimeout(check, 50); check();")
    script = browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                     {"source": RELOAD_WATCH})
    try:
        browser.get(moved_by or url)
        browser.set_script_timeout(600)
        return browser.execute_async_script("reloadTimes.then(arguments[0])")
    finally:
        browser.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                {"identifier": script["identifier"]})


# `count` notes of `size` characters made in the page, typed or files
# dropped at once, and kept.
MAKE_KEPT = """
const [kind, count, size, done] = arguments;
if (kind === 'typed') {
  const notes = [store.notes[0]];
  for (let i = 1; i < count; ++i) notes.push(addTypedNote());
  for (const note of notes) editNote(note, {text: noteText(size)});
  redraw();
} else {
  const data = new DataTransfer();
  for (let i = 0; i < count; ++i) data.items.add(new File([noteText(size)], 'n' + i + '.txt'));
  document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
}
const check = () => store.notes.length >= count && !('unkept' in document.documentElement.dataset) &&
  !('updating' in document.documentElement.dataset) ? done(store.notes.length) : setTimeout(check, 50);
check();
"""


def many_reload_rows(browser, page, tries, count=1000):
    """A reload of `count` notes of 5 KB, typed or files unedited, that the
    page made and kept: (listed, ready) medians, a row each."""
    rows = []
    for kind in ("typed", "file"):
        load(browser, page)
        assert browser.execute_async_script(MAKE_KEPT, kind, count, 5000) == count
        script = browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": "window.reloadCount = %d;" % count + RELOAD_WATCH})
        try:
            times = []
            for _ in range(tries):
                browser.get(page)
                times.append(browser.execute_async_script("reloadTimes.then(arguments[0])"))
        finally:
            browser.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                    {"identifier": script["identifier"]})
        for index, what in ((0, "the list of all shown"), (1, "the page ready")):
            rows.append(("reload %d %s notes of 5 KB, until %s" % (count, kind, what),
                         statistics.median(t[index] for t in times), None))
    return rows


def storage_rows(browser, before, page, tries):
    rows = []
    for kind in ("typed", "file"):
        kept = old_notes(kind)
        times = {"before": [], "after": []}
        for _ in range(tries):
            times["before"].append(reload_times(browser, before, kept))
            times["after"].append(reload_times(browser, before, kept, moved_by=page))
        for index, what in ((0, "the list of all shown"), (1, "the page ready")):
            after = statistics.median(t[index] for t in times["after"])
            old = statistics.median(t[index] for t in times["before"])
            rows.append(("reload 200 %s notes of 5 KB, until %s (against the page before)"
                         % (kind, what), after, old))
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tries", type=int, default=7)
    parser.add_argument("--only-open", action="store_true", help="only the opening figures")
    parser.add_argument("--only-storage", action="store_true", help="only the reload figures")
    parser.add_argument("--before-rev", default=BEFORE_REV,
                        help="the commit whose page the reload figures compare with")
    parser.add_argument("--only-notes", action="store_true",
                        help="only a key among 1,000 notes against one note")
    parser.add_argument("--only-keys", action="store_true",
                        help="only a key's preview on screen against its box's")
    parser.add_argument("--not-kept", action="store_true",
                        help="the notes kept by no storage, as in a second tab: their drawing and "
                        "converting alone")
    parser.add_argument("--against", metavar="PAGE",
                        help="another build of the page, timed in turn with this one for the "
                        "cold open (--only-keys), as the other figure")
    parser.add_argument("page", nargs="?", default=PAGE)
    args = parser.parse_args()
    page = "file://" + os.path.abspath(args.page)
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        bare_path = os.path.join(folder, "bare.html")
        with open(bare_path, "w") as f:
            f.write("<!DOCTYPE html><body><textarea rows=10 cols=80></textarea>")
        bare = "file://" + bare_path
        browser = start_browser()
        try:
            browser.set_window_size(1280, 800)
            if args.only_storage:
                before = page_of(args.before_rev, os.path.dirname(bare_path))
                return print_rows(storage_rows(browser, before, page, args.tries) +
                                  many_reload_rows(browser, page, args.tries), [])
            if args.only_keys:
                against = "file://" + os.path.abspath(args.against) if args.against else None
                return print_rows(key_on_screen(browser, page, args.tries) +
                                  cold_key(browser, page, bare, args.tries, against), [])
            if args.only_notes:
                return print_rows(many_notes(browser, page, args.tries, not args.not_kept), [])
            size = 60_000
            bare_open, shown, whole, updated, bare_on_screen, on_screen = alternating(browser, [
                (bare, OPEN_BARE, size, "painted"), (page, OPEN_PAGE, size, "preview"),
                (page, OPEN_PAGE, size, "box"), (page, OPEN_PAGE, size, "all"),
                (bare, OPEN_BARE, size, "presented"), (page, OPEN_PAGE, size, "presented")],
                args.tries)
            rows.append(("open a 60 KB file, until its preview is on screen (Element Timing)",
                         on_screen, bare_on_screen))
            rows.append(("open a 60 KB file, until its preview shows", shown, bare_open))
            rows.append(("open a 60 KB file, until the box holds all its text", whole, bare_open))
            rows.append(("open a 60 KB file, until all is updated (the group too)", updated,
                         bare_open))
            if args.only_open:
                return print_rows(rows, [])
            for name, where in (("start", 0), ("middle", 0.5), ("end", 1)):
                load(browser, page)
                browser.execute_async_script(SET_TEXT, size)
                keys = [browser.execute_async_script(KEY, where, "preview")
                        for _ in range(args.tries)]
                updated = [browser.execute_async_script(KEY, where, "all")
                           for _ in range(args.tries)]
                box = [browser.execute_async_script(KEY, where, "box") for _ in range(args.tries)]
                load(browser, bare)
                browser.execute_async_script(SET_TEXT, size)
                plain = [browser.execute_async_script(KEY, where, "box") for _ in range(args.tries)]
                rows.append(("key at the " + name + ", preview shown", statistics.median(keys),
                             statistics.median(plain)))
                rows.append(("key at the " + name + ", all updated", statistics.median(updated),
                             statistics.median(plain)))
                rows.append(("key at the " + name + ", box shown", statistics.median(box),
                             statistics.median(plain)))
            rows.append(("paste 2,000,000 characters: refused",
                         median(browser, page, REFUSED, 3, "paste", 2_000_000), None))
            for size, name in ((20_000_000, "20 MB"), (200_000_000, "200 MB")):
                rows.append(("open a " + name + " file: refused",
                             median(browser, page, REFUSED, 3, "file", size), None))
            typed = median(browser, page, SET_TEXT, args.tries,
                           "a" * 65_530)
            opened = median(browser, page, OPEN_PAGE, args.tries, 64_000, "all")
            rows.append(("typed 65,530 bytes, against a 64 KB file opened", typed, opened))
            rows.extend(storage_rows(browser, page_of(args.before_rev, folder), page, args.tries))
            rows.extend(many_reload_rows(browser, page, args.tries))
            throttled = long_tasks(browser, page)
        finally:
            browser.quit()
    print_rows(rows, throttled)


def cold_key(browser, page, bare, tries, against=None):
    """The page opened afresh and a key typed at once: when the preview
    shows it on screen, against the bare text area, and against the page
    `against` (another build) where given; also at 4x throttle. Each try
    of the page is a first visit. Gives the rows."""
    script = browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                     {"source": COLD_KEY})
    rows = []
    try:
        for rate in (1, 4):
            urls = [bare, page] + ([against] if against else [])
            times = {url: [] for url in urls}
            for _ in range(tries):
                for url in urls:
                    # Nothing of the last try kept: it keeps nothing as it goes.
                    browser.get(url)
                    browser.execute_script("if (window.store) store.keeping = 'other-tab';"
                                           "localStorage.clear()")
                    browser.get("about:blank")
                    browser.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": rate})
                    try:
                        browser.get(url)
                        WebDriverWait(browser, 30).until(
                            lambda b: b.execute_script("return window.cold"))
                        times[url].append(browser.execute_script("return window.cold"))
                    finally:
                        browser.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})
            throttle = "" if rate == 1 else " (4x throttle)"
            rows.append(("cold open, a key at once, until the preview shows it on screen%s" % (
                throttle), statistics.median(times[page]), statistics.median(times[bare])))
            if against:
                rows.append(("cold open, a key at once, against the other build%s" % throttle,
                             statistics.median(times[page]), statistics.median(times[against])))
    finally:
        browser.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                {"identifier": script["identifier"]})
    return rows


def key_on_screen(browser, page, tries):
    """A key in notes of 5 KB and of 65,533 bytes: when the preview shows
    it on screen, against the box; also at 4x throttle. Gives the rows."""
    rows = []
    for rate in (1, 4):
        for size, name in ((5000, "5 KB"), (65_533, "65,533 bytes")):
            load(browser, page)
            browser.execute_async_script(SET_TEXT, size)
            browser.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": rate})
            try:
                times = [browser.execute_async_script(KEY_ON_SCREEN) for _ in range(tries)]
            finally:
                browser.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})
            rows.append(("key in a note of %s, on screen in the preview, against the box%s" % (
                name, "" if rate == 1 else " (4x throttle)"),
                statistics.median(t[1] for t in times), statistics.median(t[0] for t in times)))
    return rows


def many_notes(browser, page, tries, kept):
    """A key in the middle of a note of 5 KB, among 1,000 such notes against
    the note alone: until the box, the preview and all are updated; also at
    4x throttle. Gives the rows."""
    rows = []
    for rate in (1, 4):
        times = {}
        for count in (1, 1000):
            load(browser, page)
            assert browser.execute_async_script(NOTES, count, 5000, kept) == count
            browser.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": rate})
            try:
                for wait in ("box", "preview", "all"):
                    times[count, wait] = statistics.median(
                        browser.execute_async_script(KEY, 0.5, wait) for _ in range(tries))
            finally:
                browser.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})
            if count == 1000:
                browser.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": rate})
                try:
                    times["switch"] = statistics.median(
                        browser.execute_async_script(SWITCH, (-2, 0)[i % 2])
                        for i in range(tries))
                finally:
                    browser.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})
        for wait in ("box", "preview", "all"):
            rows.append(("key among 1,000 notes of 5 KB, %s%s, against one note" % (
                {"box": "box shown", "preview": "preview shown", "all": "all updated"}[wait],
                "" if rate == 1 else " (4x throttle)"), times[1000, wait], times[1, wait]))
        rows.append(("open another of 1,000 notes, all updated%s" % (
            "" if rate == 1 else " (4x throttle)"), times["switch"], None))
    return rows


def print_rows(rows, throttled):
    print("| what | page | bare text area (or other) | ratio |\n|---|---|---|---|")
    for name, mine, other in rows:
        print("| %s | %.1f ms | %s | %s |" % (
            name, mine, "%.1f ms" % other if other else "", "%.2f" % (mine / other) if other else ""))
    for name, (count, total, longest) in zip(("the page's start", "opening a 60 KB file"), throttled):
        print("\nLong tasks at 4x throttle, %s: %d, %.0f ms in all, the longest %.0f ms"
              % (name, count, total, longest))


if __name__ == "__main__":
    main()
