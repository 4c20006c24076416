#!/usr/bin/python3
"""The page's keeping of the notes in the browser's database, in real
headless Chromium: reloads, the move from local storage, tabs, the browser
refusing storage (blocked by its setting, or full under a quota), and a
browser killed and started again on the same profile.

    tests/web_keeping_test.py [-v]      (after the release and web builds)
"""
import functools
import http.server
import json
import os
import random
import shutil
import signal
import string
import tempfile
import threading
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

import web_test
from web_test import PAGE, body_of, command_line_file, start_browser, text_data, tifiles_write

# What the page's database holds: the list's record, the notes' records,
# and each file's (its bytes' type, and the bytes as base64).
KEPT = """
const done = arguments[0];
const opening = indexedDB.open('wexal');
// Only read: a database the page never made is not made here.
opening.onupgradeneeded = () => opening.transaction.abort();
opening.onerror = () => done(null);
opening.onsuccess = () => {
  const db = opening.result;
  const transaction = db.transaction(['notes', 'files', 'state']);
  const kept = {};
  transaction.objectStore('state').get('notes').onsuccess = (e) => { kept.state = e.target.result || null; };
  transaction.objectStore('notes').getAll().onsuccess = (e) => { kept.notes = e.target.result; };
  transaction.objectStore('files').getAll().onsuccess = (e) => {
    kept.files = e.target.result.map((file) => {
      let text = '';
      for (const byte of file.bytes) text += String.fromCharCode(byte);
      return {id: file.id, name: file.name, size: file.size, type: file.bytes.constructor.name,
              data: btoa(text)};
    });
  };
  transaction.oncomplete = () => { db.close(); done(kept); };
};
"""

# Counts what the page writes: each put and delete, by store.
COUNT_WRITES = """
window.writes = [];
for (const name of ['put', 'delete']) {
  const real = IDBObjectStore.prototype[name];
  IDBObjectStore.prototype[name] = function (...args) {
    window.writes.push(this.name + ' ' + name);
    return real.apply(this, args);
  };
}
"""


def letters(size, seed):
    """Text that no compression shrinks much: lines of random letters."""
    chance = random.Random(seed)
    line = lambda: "".join(chance.choice(string.ascii_letters) for _ in range(59)) + "\n"
    return "".join(line() for _ in range(size // 60)).encode()


class KeepingCase(web_test.PageCase):
    """The page's helpers, with those for keeping."""

    def kept(self):
        return self.browser.execute_async_script(KEPT)

    def written(self):
        """Waits until no change waits to be written."""
        WebDriverWait(self.browser, 20).until(lambda b: b.execute_script(
            "return !('unkept' in document.documentElement.dataset)"))

    def leaving_asks(self):
        """Whether leaving the page for another makes the browser ask first:
        its dialog opens (the driver then accepts it, and the page is
        left). The browser asks only once the student has used the page."""
        ActionChains(self.browser).move_to_element(self.element("preview")).click().perform()
        self.browser.get_log("performance")
        self.browser.get("about:blank")
        events = [json.loads(entry["message"])["message"]
                  for entry in self.browser.get_log("performance")]
        return any(event["method"] == "Page.javascriptDialogOpening"
                   and event["params"]["type"] == "beforeunload" for event in events)

    def before_page_script(self, source):
        """Runs `source` in every page opened from now on in this tab, and
        in the tabs in_new_tab opens, before the page's own script; gives
        what ends it."""
        script = self.browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                              {"source": source})
        self.page_scripts.append(source)

        def end():
            self.page_scripts.remove(source)
            self.browser.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                         {"identifier": script["identifier"]})
        return end

    def setUp(self):
        self.page_scripts = []
        super().setUp()

    def choose_files(self, files):
        """Chooses the files, (name, data) each, and waits for nothing."""
        paths = []
        for name, data in files:
            paths.append(os.path.join(self.files.name, name))
            with open(paths[-1], "wb") as f:
                f.write(data)
        self.element("file").send_keys("\n".join(paths))

    def texts_kept(self):
        kept = self.kept()
        return {note["id"]: note["text"] for note in kept["notes"]}

    def in_new_tab(self):
        """Opens the page in a second tab; gives the first tab's handle."""
        first = self.browser.current_window_handle
        self.browser.switch_to.new_window("tab")
        for source in self.page_scripts:
            self.browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                         {"source": source})
        self.load()
        return first

    def undo(self):
        # Undo shows once the list is drawn again, a frame or more later.
        WebDriverWait(self.browser, 20).until(lambda b: self.element("undo").is_displayed())
        self.element("undo").click()


class KeepingTest(KeepingCase):
    def test_a_reload_brings_every_note_back(self):
        a = command_line_file(b"alpha", "a.txt", "math")
        b = command_line_file(b"beta\r\ngamma", "b.txt", "math")
        self.open_files([("math.a.89t", a), ("math.b.89t", b)])
        self.element("new-note").click()
        self.type_text("typed π")
        self.choose_model("v200")
        self.click_note("Open", "math.a.89t")
        self.element("text").send_keys("!")
        self.settled()
        before = self.notes()
        self.written()
        self.load()
        self.assertIn("3 notes came back from your last visit.", self.message())
        self.assertEqual(self.notes(), before)
        self.assertEqual(self.element("text").get_attribute("value"), "alpha!")
        self.assertEqual(self.element("model").get_attribute("value"), "ti89")
        self.click_note("Open", "math.b.89t")
        self.assertEqual(self.download(), b)
        self.click_note("Open", "notes (typed)")
        self.assertEqual(body_of(self.download()), b" typed \x8c\x00\xe0")
        self.assertEqual(self.element("download").get_attribute("download"), "main.notes.v2t")
        # Only the unedited note's file is kept, as bytes: the edited one's went.
        kept = self.kept()
        self.assertEqual(len(kept["notes"]), 3)
        self.assertEqual([(f["name"], f["type"]) for f in kept["files"]],
                         [("math.b.89t", "Uint8Array")])
        self.assertEqual(web_test.base64.b64decode(kept["files"][0]["data"]), b)
        # Each record says whether its note is edited, as older copies of
        # the page read it.
        self.assertEqual(sorted((note["label"], note["edited"]) for note in kept["notes"]),
                         [("", True), ("math.a.89t", True), ("math.b.89t", False)])
        self.assertEqual(self.browser.execute_script("return Object.keys(localStorage)"), [])

    def test_a_reload_at_once_after_a_change_brings_it_back(self):
        # Left before the change's write was due: everything waiting is
        # written as the page goes, in the one transaction it has time for.
        self.open_files([("a.txt", b"alpha"), ("b.txt", b"beta"), ("c.txt", b"gamma")])
        self.element("new-note").click()
        self.type_text("typed")
        before = self.notes()
        self.load()
        self.assertIn("4 notes came back from your last visit.", self.message())
        self.assertEqual(self.notes(), before)

    def test_a_page_left_while_many_notes_are_written_brings_every_note_back(self):
        # Left once the first write of a big save is under way.
        self.addCleanup(self.before_page_script(COUNT_WRITES))
        files = [("m%03d.txt" % n, letters(20_000, n)) for n in range(150)]
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                self.forget_kept()
                self.load()
                self.written()
                self.browser.execute_script("window.writes = []")
                self.choose_files(files)
                WebDriverWait(self.browser, 20, 0.005).until(lambda b: b.execute_script(
                    "return store.notes.length === 150 && writes.includes('notes put')"))
                # As the browser's own reload comes, not the page's.
                self.browser.refresh()
                self.load()
                self.assertIn("150 notes came back from your last visit.", self.message())
                self.assertEqual([line.split("from")[0] for line in self.notes()],
                                 ["main\\m%03d" % n for n in range(150)])
                self.click_note("Open", "m149.txt")
                self.assertEqual(self.element("text").get_attribute("value"),
                                 files[149][1].decode())

    def test_what_leaving_wrote_is_not_read_over_later_changes(self):
        # As if the browser ended before it removed what leaving wrote: the
        # notes' database holds later changes.
        end = self.before_page_script(
            "{ const clear = IDBObjectStore.prototype.clear;"
            "  IDBObjectStore.prototype.clear = function () {"
            "    return this.transaction.db.name === 'wexal-leaving' ? null : clear.call(this); }; }")
        self.load()
        self.type_text("as the page went out of sight")
        self.browser.execute_script("window.dispatchEvent(new PageTransitionEvent('pagehide'))")
        self.written()
        self.type_text("later")
        self.written()
        end()
        self.load()
        self.assertEqual(self.element("text").get_attribute("value"), "later")
        # And what leaving wrote is removed, once read.
        self.written()
        left = self.browser.execute_async_script(KEPT.replace("'wexal'", "'wexal-leaving'"))
        self.assertEqual((left["state"], left["notes"], left["files"]), (None, [], []))

    def test_a_page_left_before_it_read_what_is_kept_writes_nothing_over_it(self):
        self.type_text("kept")
        self.written()
        # The lock never given: the page never gets to read the notes.
        end = self.before_page_script("LockManager.prototype.request = () => new Promise(() => {});")
        self.browser.get("file://" + PAGE)
        WebDriverWait(self.browser, 10).until(lambda b: b.execute_script(
            "return document.readyState === 'complete' && !!keeper.leaving"))
        end()
        self.load()
        self.assertIn("1 note came back", self.message())
        self.assertEqual(self.element("text").get_attribute("value"), "kept")

    def test_a_change_writes_only_what_changed(self):
        self.addCleanup(self.before_page_script(COUNT_WRITES))
        self.load()
        self.open_files([("a.txt", b"a" * 5000), ("b.txt", b"b" * 5000)])
        self.element("new-note").click()
        self.type_text("typed")
        self.written()
        self.browser.execute_script("window.writes = []")
        self.element("text").send_keys("!")
        self.written()
        self.assertEqual(self.browser.execute_script("return writes"), ["notes put"])
        # A removal rewrites the list; the note and its file stay while Undo
        # can put them back, and go once it cannot.
        self.browser.execute_script("window.writes = []")
        self.click_note("Remove", "a.txt")
        self.written()
        self.assertEqual(self.browser.execute_script("return writes"), ["state put"])
        self.browser.execute_script("window.writes = []")
        self.click_note("Remove", "b.txt")
        self.written()
        self.assertEqual(sorted(self.browser.execute_script("return writes")),
                         ["files delete", "notes delete", "state put"])

    def old_notes(self):
        """Notes as the local storage version kept them: a typed one, and a
        calculator file's (its bytes, as base64 text); gives the file's
        bytes, the list and the file's key's value."""
        data = command_line_file(b"from a file", "old.txt")
        old = {"version": 1, "current": 2, "sharedFolder": "main", "groupFolders": "own",
               "groupName": "", "nextId": 4, "notes": [
                   {"id": 1, "source": "typed", "fileId": None, "fileName": "", "label": "",
                    "index": 0, "edited": True, "text": "typed before", "folder": None,
                    "variable": "notes", "model": None, "encoding": "auto", "changed": True},
                   {"id": 2, "source": "calculator", "fileId": 3, "fileName": "main.old.89t",
                    "label": "main.old.89t", "index": 0, "edited": False, "text": None,
                    "folder": "main", "variable": "old", "model": "ti89", "encoding": "auto",
                    "changed": False}]}
        file = {"name": "main.old.89t", "size": len(data),
                "bytes": web_test.base64.b64encode(data).decode()}
        return data, old, file

    def test_notes_move_over_from_local_storage_once(self):
        data, old, file = self.old_notes()
        # Kept before this page was ever opened, by another page of the
        # same origin (as a page from a file: any other file).
        store = "localStorage.setItem('wexal-notes', arguments[0]);" \
                "localStorage.setItem('wexal-file-3', arguments[1]);" \
                "localStorage.setItem('wexal-model', 'v200')"
        other = os.path.join(self.files.name, "older.html")
        with open(other, "w") as f:
            f.write("<!DOCTYPE html><title>older</title>")
        self.forget_kept()
        self.browser.get("file://" + other)
        self.browser.execute_script(store, json.dumps(old), json.dumps(file))
        for _ in range(2):
            self.load()
            self.assertIn("2 notes came back from your last visit.", self.message())
            self.click_note("Open", "main.old.89t")
            self.assertEqual(self.download(), data)
            self.assertEqual(self.element("model").get_attribute("value"), "ti89")
            self.click_note("Open", "notes (typed)")
            self.assertEqual(self.element("text").get_attribute("value"), "typed before")
            self.assertEqual(self.element("model").get_attribute("value"), "v200")
            # What is left in local storage is a marker that an older page
            # reads as another version's notes.
            left = self.browser.execute_script(
                "return Object.fromEntries(Object.entries(localStorage))")
            self.assertEqual(list(left), ["wexal-notes"])
            self.assertNotEqual(json.loads(left["wexal-notes"])["version"], 1)
            self.written()
        kept = self.kept()
        self.assertEqual(sorted(note["id"] for note in kept["notes"]), [1, 2])
        self.assertEqual(web_test.base64.b64decode(kept["files"][0]["data"]), data)
        # Notes an older page kept after this one had kept its own come
        # after them, none lost.
        self.browser.get("file://" + other)
        self.browser.execute_script(store, json.dumps(old), json.dumps(file))
        self.load()
        self.assertIn("4 notes came back from your last visit.", self.message())
        self.assertEqual([n.split("from")[0].split("typed")[0] for n in self.notes()],
                         ["main\\notes", "main\\old", "main\\notes", "main\\old"])
        self.click_note("Open", "notes (typed)")
        self.written()
        self.assertEqual(sorted(self.texts_kept().values(), key=str),
                         [None, None, "typed before", "typed before"])
        self.assertEqual(len(self.kept()["files"]), 2)

    def test_undo_after_remove_all_writes_only_the_list(self):
        self.addCleanup(self.before_page_script(COUNT_WRITES))
        self.load()
        self.open_files([("a.txt", b"a" * 5000), ("b.txt", b"b" * 5000), ("c.txt", b"c")])
        self.written()
        self.browser.execute_script("window.writes = []")
        self.element("clear-all").click()
        self.written()
        # Their records stay while Undo can put them back.
        self.assertEqual(self.browser.execute_script("return window.writes"), ["state put"])
        self.assertEqual(len(self.kept()["notes"]), 3)
        self.undo()
        self.written()
        self.assertEqual(self.browser.execute_script("return window.writes"),
                         ["state put", "state put"])
        self.load()
        self.assertIn("3 notes came back", self.message())
        # Left with no Undo, they go.
        self.element("clear-all").click()
        self.written()
        self.load()
        self.written()
        kept = self.kept()
        self.assertEqual(([note["source"] for note in kept["notes"]], kept["files"]),
                         (["typed"], []))

    def test_records_that_belong_to_no_note_are_removed(self):
        self.open_file(b"kept", "kept.txt")
        self.written()
        # As a browser ended between writes of an older page might leave them.
        self.browser.execute_async_script("""
            const done = arguments[0];
            const opening = indexedDB.open('wexal');
            opening.onsuccess = () => {
              const t = opening.result.transaction(['notes', 'files'], 'readwrite');
              t.objectStore('notes').put({id: 900, source: 'typed', fileId: null, text: 'lost'});
              t.objectStore('files').put({id: 901, name: 'lost.txt', size: 1,
                                          bytes: new Uint8Array([1])});
              t.oncomplete = () => { opening.result.close(); done(); };
            };""")
        self.load()
        self.written()
        kept = self.kept()
        self.assertEqual([note["label"] for note in kept["notes"]], ["kept.txt"])
        self.assertEqual([file["name"] for file in kept["files"]], ["kept.txt"])
        self.assertIn("1 note came back", self.message())

    def test_notes_kept_by_another_version_are_left_alone(self):
        self.written()
        self.browser.execute_async_script("""
            const done = arguments[0];
            const opening = indexedDB.open('wexal');
            opening.onsuccess = () => {
              const t = opening.result.transaction('state', 'readwrite');
              t.objectStore('state').put({version: 99, from: 'elsewhere'}, 'notes');
              t.oncomplete = () => { opening.result.close(); done(); };
            };""")
        self.load()
        self.assertIn("can't be read here: they are left as they are", self.message())
        # A change would be marked waiting to be written at once: none is.
        self.browser.execute_script("""
            window.marked = false;
            new MutationObserver(() => {
              if ('unkept' in document.documentElement.dataset) window.marked = true;
            }).observe(document.documentElement, {attributes: true});""")
        self.type_text("new")
        self.assertFalse(self.browser.execute_script("return marked"))
        self.assertEqual(self.kept()["state"], {"version": 99, "from": "elsewhere"})

    def test_a_second_tab_never_changes_what_the_first_keeps(self):
        self.open_file(b"the file's text", "file.txt")
        self.element("new-note").click()
        self.type_text("first tab")
        self.written()
        kept = self.kept()
        first = self.in_new_tab()
        try:
            self.assertIn("Your notes are open in another tab of this page", self.message())
            self.assertEqual(self.element("text").get_attribute("value"), "first tab")
            self.assertFalse(self.leaving_asks())
            self.load()
            self.type_text("second tab")
            self.element("clear-all").click()
            self.undo()
            self.click_note("Remove", "file.txt")
            self.element("clear-all").click()
            self.settled()
            self.assertEqual(self.kept(), kept)
            self.assertTrue(self.leaving_asks())
        finally:
            self.browser.close()
            self.browser.switch_to.window(first)
        self.assertEqual(self.kept(), kept)
        self.type_text("first tab, again")
        self.written()
        self.load()
        self.assertEqual(self.element("text").get_attribute("value"), "first tab, again")
        self.click_note("Open", "file.txt")
        self.assertEqual(body_of(self.download()), b" the file's text\x00\xe0")

    def gains_after_the_first_closes(self):
        """Two tabs of their own: the second changes its view, the first
        keeps a later change and closes; the second then keeps what was
        kept, and its own change as a new note. Ends in the test's tab,
        the page left."""
        self.browser.get("about:blank")
        home = self.in_new_tab()
        first = self.browser.current_window_handle
        self.type_text("one")
        self.written()
        self.in_new_tab()
        second = self.browser.current_window_handle
        try:
            self.assertIn("open in another tab", self.message())
            self.type_text("two, in the second tab")
            self.browser.switch_to.window(first)
            self.type_text("one, later")
            self.written()
            self.browser.close()
            first = None
            self.browser.switch_to.window(second)
            WebDriverWait(self.browser, 10).until(lambda b: "another tab" not in self.message())
            self.written()
            self.assertEqual(sorted(self.texts_kept().values()),
                             ["one, later", "two, in the second tab"])
            self.load()
            self.assertIn("2 notes came back", self.message())
            self.assertEqual(self.element("text").get_attribute("value"), "two, in the second tab")
            # The one tab left keeps its own changes.
            self.type_text("kept alone")
            self.written()
            self.assertIn("kept alone", self.texts_kept().values())
        finally:
            for tab in (first, second):
                if tab:
                    self.browser.switch_to.window(tab)
                    self.browser.close()
            self.browser.switch_to.window(home)

    def test_a_tab_that_gains_the_keeping_reads_what_was_kept_first(self):
        self.gains_after_the_first_closes()

    def test_a_tab_that_gains_the_keeping_from_an_older_page_moves_its_notes(self):
        data, old, file = self.old_notes()
        other = os.path.join(self.files.name, "older.html")
        with open(other, "w") as f:
            f.write("<!DOCTYPE html><title>older</title>")
        self.forget_kept()
        # The older page: its notes in local storage, and the lock held.
        self.browser.get("file://" + other)
        self.browser.execute_script(
            "localStorage.setItem('wexal-notes', arguments[0]);"
            "localStorage.setItem('wexal-file-3', arguments[1]);"
            "navigator.locks.request('wexal-notes', () => new Promise(() => {}))",
            json.dumps(old), json.dumps(file))
        older = self.in_new_tab()
        self.assertIn("open in another tab", self.message())
        self.assertEqual(len(self.notes()), 2)
        self.element("new-note").click()
        self.type_text("this tab's own")
        newer = self.browser.current_window_handle
        self.browser.switch_to.window(older)
        self.browser.close()
        self.browser.switch_to.window(newer)
        WebDriverWait(self.browser, 10).until(lambda b: "another tab" not in self.message())
        self.written()
        self.assertEqual(sorted(self.texts_kept().values(), key=str),
                         [None, "this tab's own", "typed before"])
        self.assertEqual(list(self.browser.execute_script(
            "return Object.fromEntries(Object.entries(localStorage))")), ["wexal-notes"])
        self.load()
        self.assertIn("3 notes came back", self.message())
        self.click_note("Open", "main.old.89t")
        self.assertEqual(self.download(), data)

    def test_without_web_locks_a_second_tab_is_found_all_the_same(self):
        refused = ("LockManager.prototype.request = () => "
                   "Promise.reject(new DOMException('refused', 'SecurityError'));")
        missing = "Object.defineProperty(Navigator.prototype, 'locks', {get: () => undefined});"
        for name, source in (("refused", refused), ("missing", missing)):
            with self.subTest(name):
                end = self.before_page_script(source)
                try:
                    self.forget_kept()
                    self.gains_after_the_first_closes()
                finally:
                    end()

    def test_leaving_asks_only_while_something_is_not_kept(self):
        self.type_text("kept")
        self.written()
        self.assertFalse(self.leaving_asks())

    def test_a_refusal_of_lasting_storage_is_said_once_as_information(self):
        # A page opened from a file is refused it: the first visit says so.
        self.forget_kept()
        self.browser.get("file://" + PAGE)
        WebDriverWait(self.browser, 10).until(lambda b: "lasting storage" in self.message())
        self.assertNotEqual(self.element("message").get_attribute("class"), "error")
        self.assertEqual(self.element("message").get_attribute("role"), "status")
        self.written()
        self.load()
        self.assertNotIn("lasting storage", self.message())

    def test_without_a_database_the_page_works_and_says_nothing_is_kept(self):
        self.addCleanup(self.before_page_script(
            "Object.defineProperty(window, 'indexedDB', {get: () => undefined});"))
        self.load()
        self.assertIn("Your notes are not being kept in this browser", self.message())
        self.type_text("not kept")
        self.assertEqual(self.download(), command_line_file(b"not kept"))
        self.assertTrue(self.leaving_asks())


class BlockedStorageTest(KeepingCase):
    """The browser's own setting that lets no site keep data."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.browser.quit()
        cls.browser = start_browser(prefs={"profile.default_content_setting_values.cookies": 2})

    def test_the_page_works_and_says_at_once_that_nothing_is_kept(self):
        self.assertIn("Your notes are not being kept in this browser", self.message())
        self.assertFalse(self.leaving_asks())
        self.use_fake_usb()
        self.assertIn("Your notes are not being kept in this browser", self.message())
        self.type_text("not kept")
        self.assertEqual(self.download(), command_line_file(b"not kept"))
        self.assertEqual(self.send(), "Sent main\\notes to the TI-89 Titanium")
        self.open_file(b"a file", "file.txt")
        self.assertEqual(body_of(self.download()), b" a file\x00\xe0")
        self.assertTrue(self.leaving_asks())


class FullStorageTest(KeepingCase):
    """Storage with little room: the page served over HTTP, whose origin
    the browser gives a small quota."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        handler = functools.partial(http.server.SimpleHTTPRequestHandler,
                                    directory=os.path.dirname(PAGE))
        handler.log_message = lambda *args: None
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.origin = "http://127.0.0.1:%d" % cls.server.server_port

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        super().tearDownClass()

    def setUp(self):
        self.forget_kept()
        self.load()

    def tearDown(self):
        self.forget_kept()

    def forget_kept(self, origin=None):
        super().forget_kept(self.origin)

    def load(self):
        self.browser.get(self.origin + "/" + os.path.basename(PAGE))
        WebDriverWait(self.browser, 10).until(
            lambda b: b.find_element(By.ID, "download").get_attribute("href"))
        self.settled()

    def labels_kept(self):
        """The labels of the notes kept, in the list's order, and the
        database's records."""
        kept = self.kept()
        labels = {note["id"]: note["label"] for note in kept["notes"]}
        return [labels[id] for id in kept["state"]["order"]], kept

    def quota(self, size=None):
        """Gives the page's origin `size` bytes of storage; None, the
        browser's own quota."""
        self.browser.execute_cdp_cmd("Storage.overrideQuotaForOrigin",
                                     {"origin": self.origin, **({"quotaSize": size} if size else {})})
        if size:
            self.addCleanup(self.quota)

    def refused_in_one_pick(self, count):
        """A typed note kept, then `count` files of 60 KB opened at once
        where there is room for fewer. Gives their names, and those kept."""
        # Given on a fresh start of the origin's storage, before its page
        # opens (given later, the browser kept to its own quota).
        self.forget_kept()
        self.quota(1_000_000)
        self.load()
        self.type_text("typed first")
        self.written()
        names = ["f%02d.txt" % n for n in range(count)]
        self.open_files([(name, letters(60_000, name)) for name in names])
        self.written()
        labels, kept = self.labels_kept()
        self.assertEqual(labels[0], "")
        left = [name for name in names if name not in labels]
        self.assertTrue(left and len(labels) > 1, labels)
        self.assertIn("Not kept in this browser, which has no room left for them: " +
                      ", ".join(left[:-1]) + " and " + left[-1] + ": save them before you "
                      "leave the page, or remove notes to make room.", self.message())
        # Nothing kept belongs to no note.
        self.assertEqual(sorted(note["id"] for note in kept["notes"]),
                         sorted(kept["state"]["order"]))
        self.assertEqual(sorted(f["id"] for f in kept["files"]),
                         sorted(note["fileId"] for note in kept["notes"] if note["fileId"]))
        return names, labels[1:]

    def test_every_note_that_fits_is_kept_and_those_not_are_named(self):
        names, kept = self.refused_in_one_pick(20)
        self.assertTrue(self.leaving_asks())
        self.load()
        self.assertIn("%d notes came back" % (len(kept) + 1), self.message())
        self.assertEqual(self.labels_kept()[0], [""] + kept)
        # Once there is room, the next change is kept.
        self.quota()
        self.type_text("typed once there is room")
        self.written()
        self.assertNotIn("Not kept", self.message())
        self.assertFalse(self.leaving_asks())

    def test_keeping_resumes_when_a_removal_finds_room(self):
        names, kept = self.refused_in_one_pick(20)
        # The browser frees the room of what is removed only later: here it
        # gives more.
        self.quota()
        self.click_note("Remove", kept[0])
        self.written()
        self.assertNotIn("Not kept", self.message())
        self.assertFalse(self.leaving_asks())
        self.load()
        self.assertEqual(self.labels_kept()[0], [""] + names[1:])
        self.assertEqual(len(self.notes()), len(names))

class RestartTest(KeepingCase):
    """The browser ended and started again on the same profile."""

    @classmethod
    def setUpClass(cls):
        cls.files = tempfile.TemporaryDirectory()
        cls.profile = tempfile.mkdtemp(prefix="wexal-profile-")
        cls.browser = start_browser(cls.profile)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.files.cleanup()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def restart(self, kill=False):
        """Ends the browser, by SIGKILL to its main process when `kill`,
        and starts it again on the same profile."""
        if kill:
            driver = self.browser.service.process.pid
            for pid in os.listdir("/proc"):
                if not pid.isdigit():
                    continue
                try:
                    with open("/proc/%s/stat" % pid) as f:
                        parent = int(f.read().rsplit(")", 1)[1].split()[1])
                except OSError:
                    continue
                if parent == driver:
                    os.kill(int(pid), signal.SIGKILL)
            self.browser.service.stop()
        else:
            self.browser.quit()
        type(self).browser = start_browser(self.profile)
        self.load()

    def test_a_browser_killed_a_second_after_the_last_change_brings_every_note_back(self):
        files = [("n%02d.txt" % n, letters(60_000, n)) for n in range(60)]
        self.open_files(files)
        self.written()
        self.click_note("Open", "n30.txt")
        self.element("text").send_keys("!")
        # The figure under test: a change reaches the disk within a second.
        time.sleep(1)
        self.restart(kill=True)
        self.assertIn("60 notes came back from your last visit.", self.message())
        self.assertEqual(self.element("text").get_attribute("value"),
                         files[30][1].decode() + "!")
        self.click_note("Open", "n59.txt")
        self.assertEqual(self.element("text").get_attribute("value"), files[59][1].decode())

    def test_a_browser_killed_a_second_after_many_notes_change_brings_every_note_back(self):
        for undo in (False, True):
            with self.subTest(undo=undo):
                self.forget_kept()
                self.load()
                self.killed_a_second_after_many_notes_change(undo)

    def killed_a_second_after_many_notes_change(self, undo):
        """1,000 files opened at once; when `undo`, all removed once kept,
        and put back: the browser killed a second after."""
        files = [("m%04d.txt" % n, letters(5_000, n)) for n in range(1000)]
        self.choose_files(files)
        # The last change: the last file's note made (its conversion follows).
        WebDriverWait(self.browser, 20, 0.005).until(lambda b: b.execute_script(
            "return store.notes.length === 1000"))
        if undo:
            # All of them changed at once: removed, then put back.
            self.written()
            self.element("clear-all").click()
            self.written()
            self.undo()
        time.sleep(1)
        self.restart(kill=True)
        self.assertIn("1000 notes came back from your last visit.", self.message())
        self.click_note("Open", "m0999.txt")
        self.assertEqual(self.element("text").get_attribute("value"), files[999][1].decode())

    def test_an_unedited_calculator_notes_download_is_its_file_after_reloads_and_restarts(self):
        data = tifiles_write("ti89", [("main", "physics", 11, text_data(b" F=ma\x00\xE0"))],
                             ".89t")
        self.open_file(data, "marks.89t")
        self.assertEqual(self.download(), data)
        self.written()
        self.load()
        self.assertEqual(self.download(), data)
        self.restart()
        self.assertEqual(self.download(), data)


if __name__ == "__main__":
    for needed in (PAGE, web_test.WEXAL, web_test.TIFILES_CHECK):
        if not os.path.exists(needed):
            raise SystemExit(needed + " is missing: build the release and web presets first")
    unittest.main()
