#!/usr/bin/python3
"""The web page in a real browser: headless Chromium, driven by Selenium,
opens build/web/wexal.html from disk, types and opens files as a user does,
and reads the download's bytes from the page. Each download is compared with
what the command line (build/release/wexal) writes for the same bytes, or
with the expected encoding, and read back by libtifiles2.

    tests/web_test.py [-v]      (after the release and web builds)
    tests/web_test.py --screenshot docs/web.png    (the README's pictures)
    tests/web_test.py --screenshot-group docs/web-group.png

Needs Debian's chromium, chromium-driver and python3-selenium.
"""
import atexit
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE = os.path.join(ROOT, "build", "web", "wexal.html")
WEXAL = os.path.join(ROOT, "build", "release", "wexal")
TIFILES_CHECK = os.path.join(ROOT, "build", "release", "wexal_tifiles_check")


def start_browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync",
                 "--window-size=900,1200"):
        options.add_argument(flag)
    # The profile goes with the run, whatever ends it.
    profile = tempfile.mkdtemp(prefix="wexal-chromium-")
    atexit.register(shutil.rmtree, profile, ignore_errors=True)
    options.add_argument("--user-data-dir=" + profile)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def command_line_file(data, name="notes.txt", folder=None):
    """What the built wexal writes for `data` in a file named `name`."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
        args = [WEXAL, name] + ([folder] if folder is not None else [])
        run = subprocess.run(args, cwd=work, capture_output=True)
        assert run.returncode == 0, run.stdout
        outputs = [n for n in os.listdir(work) if n.endswith(".89t")]
        with open(os.path.join(work, outputs[0]), "rb") as f:
            return f.read()


def tifiles_read(data, suffix=".89t"):
    """What libtifiles2 reads from a file holding `data`, named with
    `suffix`: the first entry's fields, and "entries", each entry as
    (folder, name, type, data)."""
    with tempfile.NamedTemporaryFile(suffix=suffix) as f:
        f.write(data)
        f.flush()
        run = subprocess.run([TIFILES_CHECK, f.name], capture_output=True, text=True)
    assert run.returncode == 0, "libtifiles2 does not take the file"
    lines = run.stdout.splitlines()
    read = dict(line.split(" ", 1) if " " in line else (line, "")
                for line in lines if not line.startswith("entry "))
    read["entries"] = [tuple(line.split(" ")[1:4]) + (bytes.fromhex(line.split(" ")[5]),)
                       for line in lines if line.startswith("entry ")]
    return read


def tifiles_write(model, entries, suffix):
    """The file that libtifiles2 writes for `model` holding `entries`,
    (folder, name, type, data) each."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "made" + suffix)
        lines = "".join("%s %s %d %s\n" % (folder, name, kind, data.hex())
                        for folder, name, kind, data in entries)
        run = subprocess.run([TIFILES_CHECK, "--write", model, path], input=lines.encode(),
                             capture_output=True)
        assert run.returncode == 0, run.stderr
        with open(path, "rb") as f:
            return f.read()


def text_data(body, cursor=1):
    """A text variable's data: its size and cursor words, then the body."""
    return (len(body) + 2).to_bytes(2, "big") + cursor.to_bytes(2, "big") + body


# Each model's value, signature, single and group extension.
MODELS = [("ti89", b"**TI89**", ".89t", ".89g"), ("ti92p", b"**TI92P*", ".9xt", ".9xg"),
          ("v200", b"**TI92P*", ".v2t", ".v2g"), ("ti92", b"**TI92**", ".92t", ".92g")]


def body_of(data):
    return data[0x5A:-2]


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = start_browser()
        cls.files = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.files.cleanup()

    def setUp(self):
        self.browser.get("file://" + PAGE)
        WebDriverWait(self.browser, 10).until(
            lambda b: b.find_element(By.ID, "download").get_attribute("href"))

    def tearDown(self):
        # A model chosen by a test, failed or not, is no later test's.
        self.browser.execute_script("localStorage.clear()")

    def element(self, id):
        return self.browser.find_element(By.ID, id)

    def type_text(self, text):
        area = self.element("text")
        area.clear()
        area.send_keys(text)
        self.settled()

    def set_text(self, text):
        """Puts text in as pasting does: any character, outside the BMP too."""
        self.browser.execute_script(
            "const a = document.getElementById('text'); a.value = arguments[0];"
            "a.dispatchEvent(new Event('input'));", text)
        self.settled()

    def set_field(self, id, value):
        field = self.element(id)
        field.clear()
        field.send_keys(value)
        if value == "":  # clear() alone sends no input event
            self.browser.execute_script(
                "document.getElementById(arguments[0]).dispatchEvent(new Event('input'))", id)

    def open_file(self, data, name="notes.txt", encoding="auto"):
        """Chooses a file holding `data`, then its encoding: a new file
        starts at automatic."""
        path = os.path.join(self.files.name, name)
        with open(path, "wb") as f:
            f.write(data)
        self.element("file").send_keys(path)
        WebDriverWait(self.browser, 10).until(
            lambda b: b.find_element(By.ID, "file-name").text == name
            and b.find_element(By.ID, "encoding").get_attribute("value") == "auto")
        if encoding != "auto":
            Select(self.element("encoding")).select_by_value(encoding)

    def open_files(self, files):
        """Chooses several files at once: (name, data) each."""
        paths = []
        for name, data in files:
            paths.append(os.path.join(self.files.name, name))
            with open(paths[-1], "wb") as f:
                f.write(data)
        self.element("file").send_keys("\n".join(paths))
        WebDriverWait(self.browser, 10).until(
            lambda b: b.find_element(By.ID, "file-name").text == files[0][0])
        self.settled()

    def link_bytes(self, id):
        """What the link downloads, or None when it is disabled."""
        self.settled()
        self.browser.execute_script(
            "document.getElementById(arguments[0]).dispatchEvent(new Event('focus'))", id)
        link = self.element(id)
        href = link.get_attribute("href")
        if href is None:
            self.assertEqual(link.get_attribute("aria-disabled"), "true")
            return None
        self.assertTrue(href.startswith("data:"))
        return base64.b64decode(href.split(",", 1)[1])

    def notes(self):
        """The list of notes: each line's text."""
        self.settled()
        return self.browser.execute_script(
            "return [...document.querySelectorAll('#notes li')].map(li => li.textContent)")

    def settled(self):
        """Waits for the conversion of the last keystrokes (one a frame)."""
        WebDriverWait(self.browser, 10).until(lambda b: b.execute_script(
            "return !('updating' in document.documentElement.dataset)"))

    def download(self):
        self.settled()
        link = self.element("download")
        # The link's address is made as it is about to be used.
        self.browser.execute_script(
            "document.getElementById('download').dispatchEvent(new Event('focus'))")
        href = link.get_attribute("href")
        if href is None:
            self.assertEqual(link.get_attribute("aria-disabled"), "true")
            return None
        self.assertEqual(link.get_attribute("aria-disabled"), "false")
        prefix = "data:application/octet-stream;base64,"
        self.assertTrue(href.startswith(prefix))
        return base64.b64decode(href[len(prefix):])

    def message(self):
        self.settled()
        return self.element("message").text

    def changes(self):
        """Every entry of the list of changed characters, shown or not."""
        self.settled()
        return self.browser.execute_script(
            "return [...document.querySelectorAll('#changes li')].map(li => li.textContent)")

    def severe_logs(self):
        """The page's errors in the console since the last call."""
        return [entry["message"] for entry in self.browser.get_log("browser")
                if entry["level"] == "SEVERE"]

    def preview(self):
        """The preview's lines, changed parts in brackets, a flagged line
        marked by a leading '!'."""
        self.settled()
        return self.browser.execute_script("""
            return [...document.querySelectorAll('#preview .line')].map(line =>
              (line.classList.contains('flagged') ? '!' : '') +
              [...line.querySelectorAll('span:not(.flag):not(.said), mark')].map(part =>
                part.tagName === 'MARK' ? '[' + part.textContent + ']' : part.textContent
              ).join(''));""")

    def expect_valid(self, data, folder="main", name="notes", model="ti89", suffix=".89t"):
        read = tifiles_read(data, suffix)
        self.assertEqual(read["model"], model)
        self.assertEqual(read["folder"], folder)
        self.assertEqual(read["name"], name)
        self.assertEqual(read["type"], "11")
        self.assertEqual(read["checksum"], "ok")

    # Typed text

    def test_typed_ascii_is_what_the_command_line_writes(self):
        self.type_text("ab\nc")
        data = self.download()
        self.assertEqual(data, command_line_file(b"ab\nc"))
        self.assertEqual(self.element("download").get_attribute("download"), "main.notes.89t")
        self.assertEqual(self.preview(), ["ab", "c"])
        self.assertEqual(self.message(), "")
        self.expect_valid(data)

    def test_typed_calculator_characters_get_their_codes(self):
        self.type_text("π θ √ ≤ → é °")
        data = self.download()
        self.assertEqual(body_of(data), b" \x8c \x88 \xa8 \x9c \x16 \xe9 \xb0\x00\xe0")
        self.assertEqual(self.preview(), ["π θ √ ≤ → é °"])
        self.assertEqual(self.message(), "")
        self.assertFalse(self.element("encoding").is_displayed(), "typed text has no encoding")
        self.expect_valid(data)

    def test_decomposed_text_is_normalized_first(self):
        self.set_text("e\u0301")  # e and a combining acute: é
        self.assertEqual(body_of(self.download()), b" \xe9\x00\xe0")

    def test_characters_with_no_code_are_changed_and_listed(self):
        self.set_text("ok 😀\n\u201cq\u201d \u2018s\u2019 a\u2013b")
        data = self.download()
        self.assertEqual(body_of(data), b" ok ?\r \"q\" 's' a-b\x00\xe0")
        self.assertEqual(self.preview(), ["ok [?]", "[\"]q[\"] [']s['] a[-]b"])
        self.assertEqual(self.changes(), [
            "😀 (U+1F600) became ?: 1 time, line 1",
            "\u201c (U+201C) became \": 1 time, line 2",
            "\u201d (U+201D) became \": 1 time, line 2",
            "\u2018 (U+2018) became ': 1 time, line 2",
            "\u2019 (U+2019) became ': 1 time, line 2",
            "\u2013 (U+2013) became -: 1 time, line 2"])
        self.assertEqual(self.message(), "6 characters the calculator does not have were "
                                         "changed (6 times): see the list.")
        self.expect_valid(data)

    def test_the_list_of_changes_is_short_until_asked(self):
        # A quote on each of 300 lines, and 12 other characters with no code,
        # one a line separator that must not break the list.
        self.set_text("\n".join("“%d”" % i for i in range(300)) + " ★☆♥♦✗✘❤☺☻♪♫\u2028")
        items = self.browser.find_elements(By.CSS_SELECTOR, "#changes li")
        self.assertEqual(len(items), 14)
        self.assertEqual(sum(item.is_displayed() for item in items), 8)
        self.assertTrue(self.changes()[0].startswith("“ (U+201C) became \": 300 times, lines 1, 2, 3, 4, 5, …"))
        self.assertIn("line separator (U+2028) became ?: 1 time, line 300", self.changes())
        self.element("all-changes").click()
        self.assertEqual(sum(item.is_displayed() for item in items), 14)
        self.assertFalse(self.element("all-changes").is_displayed())

    def test_look_alikes_and_compatibility_forms_get_the_calculators_codes(self):
        # Physics notes as typed on a Mac or pasted from a PDF: μ, ∆, ∑, ∏,
        # x with a combining macron, ȳ, •, ﬁ, a subscript, ½; € has only its
        # plain form.
        text = "μ ∆ ∑ ∏ x\u0304 ȳ • ﬁt H₂O ½ €"
        expected = b" \xb5 \x84 \x8e \x8b \x9a \x9b \xb7 fit H2O 1/2 EUR\x00\xe0"
        self.set_text(text)
        data = self.download()
        self.assertEqual(body_of(data), expected)
        self.assertIn("ﬁ (U+FB01) became fi: 1 time, line 1", self.changes())
        self.assertIn("½ (U+00BD) became 1/2: 1 time, line 1", self.changes())
        self.expect_valid(data)
        # The same from a file, decoded first.
        self.open_file(text.encode("utf-16"), "physics.txt")
        self.assertEqual(body_of(self.download()), expected)

    def test_a_macs_decomposed_text_gives_the_bytes_of_the_composed_one(self):
        # A Mac writes é as e and a combining accent (NFD); Windows as one
        # character (NFC). Both files, and the same text typed, give one file.
        composed = "caf\u00e9 \u00c5ngstr\u00f6m \u0151 \u1e09"
        decomposed = unicodedata.normalize("NFD", composed)
        self.assertNotEqual(composed, decomposed)
        bodies = []
        for text in (composed, decomposed):
            self.open_file(text.encode("utf-8"), "notes.txt")
            bodies.append(body_of(self.download()))
            changes = self.changes()
            self.open_file(text.encode("utf-16"), "notes.txt")
            bodies.append(body_of(self.download()))
            self.assertEqual(self.changes(), changes)
        self.set_text(decomposed)
        bodies.append(body_of(self.download()))
        self.assertEqual(set(bodies), {b" caf\xe9 \xc5ngstr\xf6m o c\x00\xe0"})

    def test_what_shows_nothing_is_dropped_and_what_is_missing_gets_its_plain_form(self):
        # Word's soft hyphen and a web page's zero-width space inside words,
        # Polish and French letters the calculator lacks, a UTF-8 file.
        text = "Ko\u00adnig\u200bsberg \u0141\u00f3d\u017a \u0153uvre \u20ac"
        self.open_file(text.encode("utf-8"), "notes.txt")
        self.assertEqual(body_of(self.download()), b" Konigsberg L\xf3dz oeuvre EUR\x00\xe0")
        changes = self.changes()
        self.assertIn("soft hyphen (U+00AD) was dropped: 1 time, line 1", changes)
        self.assertIn("zero-width space (U+200B) was dropped: 1 time, line 1", changes)
        self.assertIn("\u0153 (U+0153) became oe: 1 time, line 1", changes)
        self.assertIn("\u20ac (U+20AC) became EUR: 1 time, line 1", changes)

    def test_a_files_text_shows_in_the_box_and_an_edit_makes_it_typed_text(self):
        # Notepad's "Unicode": shown decoded, converted from the file's bytes.
        self.open_file("\ufeffcafé “q”\r\nπ".encode("utf-16-le"), "chosen.txt")
        text = self.element("text")
        self.assertEqual(text.get_attribute("value"), "café “q”\nπ")
        self.assertTrue(self.element("encoding").is_displayed())
        self.assertEqual(body_of(self.download()), b" caf\xe9 \"q\"\r \x8c\x00\xe0")
        # As bytes, each byte shows as the calculator's character.
        self.open_file(b"a\x8cb\x93", "bytes.txt", encoding="bytes")
        self.assertEqual(text.get_attribute("value"), "aπbΩ")
        self.assertEqual(self.download(), command_line_file(b"a\x8cb\x93", "bytes.txt"))
        # An edit: the box is the source, as typed text, under the file's name.
        text.send_keys(" ≤")
        self.assertEqual(body_of(self.download()), b" a\x8cb\x93 \x9c\x00\xe0")
        self.assertEqual(self.element("variable").get_attribute("value"), "bytes")
        self.assertEqual(self.element("file-chosen").text,
                         "Edited from bytes.txt: your edits are converted as typed text")
        self.assertFalse(self.element("encoding").is_displayed())

    # Files

    def test_files_are_what_the_command_line_writes(self):
        corpus = {
            "empty.txt": b"",
            "lines.txt": b"ab\nc\n",
            "crlf.txt": b"ab\r\nc\r\n",
            "lone_cr.txt": b"a\rb",
            "ctrl_z.txt": b"ab\x1acd\nef",
            "raw.txt": b"\x00\t\x7f\x80\xff",
            "windows1252.txt": b"caf\xe9 \x93quoted\x94",
            "verylongname.txt": b"x",
            "largest.txt": b"a" * 65530,
        }
        for name, data in corpus.items():
            with self.subTest(name):
                self.open_file(data, name, encoding="bytes")
                self.assertEqual(self.element("encoding-used").text, "bytes")
                expected = command_line_file(data, name)
                self.assertEqual(self.download(), expected)
                self.assertEqual(self.element("download").get_attribute("download"),
                                 "main." + os.path.splitext(name)[0][:8] + ".89t")
                self.expect_valid(expected, name=os.path.splitext(name)[0][:8])

    def test_a_file_dropped_anywhere_is_taken(self):
        self.type_text("typed")
        self.browser.execute_script("""
            const data = new DataTransfer();
            data.items.add(new File([new Uint8Array([0x61, 0x0d, 0x0a, 0x62])], 'dropped.txt'));
            document.querySelector('h1').dispatchEvent(
              new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));""")
        WebDriverWait(self.browser, 10).until(
            lambda b: b.find_element(By.ID, "file-name").text == "dropped.txt")
        self.assertEqual(self.element("variable").get_attribute("value"), "dropped")
        self.assertEqual(self.download(), command_line_file(b"a\r\nb", "dropped.txt"))

    def test_a_lone_cr_ends_a_line_or_is_flagged_as_bytes(self):
        self.open_file(b"a\rb")
        self.assertEqual(self.preview(), ["a", "b"])
        Select(self.element("encoding")).select_by_value("bytes")
        self.assertEqual(self.preview(), ["a", "!"])

    def test_files_are_read_as_they_were_saved(self):
        # (bytes, what automatic finds, the body): Notepad's "Unicode" in
        # both byte orders, Word's plain text, UTF-8 with one stray byte.
        text = "\ufeffHello\r\nπ ≤"
        cases = {
            "notepad-le.txt": (text.encode("utf-16-le"), "UTF-16",
                               b" Hello\r \x8c \x9c\x00\xe0"),
            "notepad-be.txt": (text.encode("utf-16-be"), "UTF-16",
                               b" Hello\r \x8c \x9c\x00\xe0"),
            "word.txt": ("café “quoted” – € …".encode("cp1252"), "Windows-1252",
                         b" caf\xe9 \"quoted\" - EUR \xa0\x00\xe0"),
            "stray.txt": (b"caf\xc3\xa9 \xe9", "Windows-1252", b" caf\xc3\xa9 \xe9\x00\xe0"),
        }
        for name, (data, used, body) in cases.items():
            with self.subTest(name):
                self.open_file(data, name)
                self.assertEqual(self.element("encoding-used").text, used)
                download = self.download()
                self.assertEqual(body_of(download), body)
                self.expect_valid(download, name=os.path.splitext(name)[0][:8])

    def test_a_huge_file_is_refused_at_once_and_the_page_stays_usable(self):
        notes = "中文笔记，第一章。\n".encode("utf-8")  # 28 bytes
        self.open_file(notes * (20_000_000 // len(notes)), "chinese.txt")
        self.assertTrue(self.message().startswith(
            "chinese.txt is too long for a TI-89 text variable"), self.message())
        self.assertIsNone(self.download())
        self.open_file(b"small", "small.txt")
        self.assertEqual(body_of(self.download()), b" small\x00\xe0")
        self.assertEqual(self.element("file-name").text, "small.txt")
        self.set_text("a" * 2_000_000)
        self.assertTrue(self.message().startswith("text is too long for a TI-89 text variable"))
        self.assertEqual(self.severe_logs(), [])

    def test_a_browser_that_cannot_start_the_core_says_what_to_do(self):
        script = self.browser.execute_cdp_cmd(
            "Page.addScriptToEvaluateOnNewDocument", {"source": "delete window.WebAssembly;"})
        try:
            self.browser.get("file://" + PAGE)
            WebDriverWait(self.browser, 10).until(lambda b: self.message())
            self.assertIn("can't run the page's converter", self.message())
            self.assertIn("current Firefox, Chrome, Edge or Safari", self.message())
            self.assertIsNone(self.download())
            self.assertEqual(self.severe_logs(), [])
        finally:
            self.browser.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                         {"identifier": script["identifier"]})

    def test_a_printed_preview_wraps_long_lines_and_shows_every_character(self):
        # A line with no space in it (a formula, a link) and one of words,
        # laid out as Chromium prints them on A4 and on Letter paper, less
        # its default margins: nothing is cut at the page's edge.
        self.set_text("=" * 2000 + "\n" + "word " * 400 + "\nend")
        try:
            self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
            for paper, width in (("A4", 718), ("Letter", 740)):
                with self.subTest(paper):
                    self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": width, "height": 1000, "deviceScaleFactor": 1, "mobile": False})
                    overflow = self.browser.execute_script(
                        "const p = document.getElementById('preview');"
                        "return [Math.max(0, p.scrollWidth - p.clientWidth),"
                        " Math.max(0, document.documentElement.scrollWidth - window.innerWidth),"
                        " p.textContent.split('=').length - 1];")
                    self.assertEqual(overflow, [0, 0, 2000])
            for paper in ({"paperWidth": 8.27, "paperHeight": 11.69},
                          {"paperWidth": 8.5, "paperHeight": 11}):
                pdf = self.browser.execute_cdp_cmd("Page.printToPDF", paper)
                self.assertTrue(base64.b64decode(pdf["data"]).startswith(b"%PDF"))
        finally:
            self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
            self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})

    def test_layout_keeps_text_and_preview_in_view_and_never_scrolls_sideways(self):
        try:
            # A laptop: typing with 15 changes listed, both stay in view.
            self.browser.set_window_size(1280, 800)
            self.set_text("\n".join("line %d “quoted” — here" % i for i in range(5)) + "\n" +
                          "€ ★ ☆ ♥ ♦ ✗ ✘ ❤ ☺ ☻ ♪ ♫ ☼ ◘ ◙")
            self.assertGreaterEqual(len(self.changes()), 15)
            height = self.browser.execute_script("return window.innerHeight")
            for id in ("text", "preview"):
                top = self.browser.execute_script(
                    "return document.getElementById(arguments[0]).getBoundingClientRect().top", id)
                self.assertLess(top + 40, height, id + " is out of view")
            # A small phone.
            self.browser.set_window_size(320, 640)
            self.open_file(b"x", "a-rather-long-file-name-for-a-small-screen.txt")
            width = self.browser.execute_script(
                "return [document.documentElement.scrollWidth, document.documentElement.clientWidth]")
            self.assertLessEqual(width[0], width[1], "the page scrolls sideways")
        finally:
            self.browser.set_window_size(900, 1200)

    def test_a_file_chosen_again_is_read_again(self):
        self.open_file(b"first", "again.txt")
        self.assertEqual(body_of(self.download()), b" first\x00\xe0")
        self.open_file(b"second", "again.txt")
        self.assertEqual(body_of(self.download()), b" second\x00\xe0")

    def test_utf8_with_a_byte_order_mark(self):
        self.open_file("\ufeffcafé\n≤ 2".encode("utf-8"))
        self.assertEqual(self.element("encoding-used").text, "UTF-8")
        data = self.download()
        self.assertEqual(body_of(data), b" caf\xe9\r \x9c 2\x00\xe0")
        self.assertEqual(self.preview(), ["café", "≤ 2"])
        self.expect_valid(data)

    def test_encoding_can_be_chosen(self):
        self.open_file(b"caf\xe9", encoding="utf8")
        self.assertEqual(self.element("encoding-used").text, "UTF-8")
        self.assertEqual(body_of(self.download()), b" caf?\x00\xe0")
        self.assertEqual(self.changes(),
                         ["the byte 0xE9, which is not UTF-8, became ?: 1 time, line 1"])
        self.open_file("é".encode("utf-8"), "second.txt", encoding="bytes")
        self.assertEqual(self.element("encoding-used").text, "bytes")
        self.assertEqual(self.download(), command_line_file("é".encode("utf-8"), "second.txt"))
        # The next file starts at automatic again.
        self.open_file("é".encode("utf-8"), "third.txt")
        self.assertEqual(self.element("encoding-used").text, "UTF-8")

    def test_a_file_too_long_is_refused(self):
        self.open_file(b"a" * 65531, "big.txt")
        self.assertTrue(self.message().startswith("big.txt is too long for a TI-89 text variable"))
        self.assertIsNone(self.download())
        self.assertEqual(self.element("file").get_attribute("aria-invalid"), "true")
        self.set_text("a" * 65531)
        self.assertTrue(self.message().startswith("text is too long for a TI-89 text variable"))
        self.assertIsNone(self.download())
        # Edited, the text is the input: the box is marked, not the file.
        self.assertEqual(self.element("text").get_attribute("aria-invalid"), "true")
        self.assertIsNone(self.element("file").get_attribute("aria-invalid"))

    def test_a_huge_file_is_refused_by_its_size_with_its_size(self):
        # Over 1 MiB a text file is refused whatever it holds (here a text
        # that Ctrl-Z ends at once); over the deciding prefix, the file's
        # own size is said. Sparse files: nothing is written to the disk.
        for size, shown in ((31457280, "31,457,280"), (300000, "300,000")):
            with self.subTest(size):
                path = os.path.join(self.files.name, "big.txt")
                with open(path, "wb") as f:
                    f.write(b"ab\x1a" if size > 1 << 20 else b"a")
                    f.truncate(size)
                self.element("file").send_keys(path)
                WebDriverWait(self.browser, 10).until(
                    lambda b: b.find_element(By.ID, "file-name").text == "big.txt")
                self.assertEqual(self.message(), "big.txt is too long for a TI-89 text "
                                 "variable: " + shown + " bytes; a text variable holds at most "
                                 "65,533")
                self.assertIsNone(self.download())
                if size > 1 << 20:  # the box shows none of a refused file's text
                    self.assertEqual(self.element("text").get_attribute("value"), "")

    def test_messages_say_how_to_fix_it_and_mark_the_field(self):
        self.type_text("ab")
        self.assertEqual(self.element("size").text, "5 of 65,533 bytes")
        self.set_field("folder", "a/b")
        self.assertEqual(self.message(),
                         "a/b can't be a folder name: a folder name may not hold /, \\ or :")
        self.assertEqual(self.element("folder").get_attribute("aria-invalid"), "true")
        self.assertEqual(self.element("folder").get_attribute("aria-describedby"), "message")
        self.assertEqual(self.element("download").get_attribute("aria-describedby"), "message")
        self.set_field("folder", "")
        self.assertIsNone(self.element("folder").get_attribute("aria-invalid"))
        self.assertEqual(self.element("download").get_attribute("download"), "notes.89t")
        self.set_field("variable", "verylongname")
        self.assertIn("The variable name verylongname is cut to the 8 characters a calculator "
                      "name holds: verylong", self.message())
        self.open_file(b"ab\nc\x1a" + bytes(range(256)) * 4, "picture.png")
        self.assertIn("picture.png ends at a Ctrl-Z (0x1A) on line 2: the 1,024 bytes after "
                      "it are left out", self.message())
        self.open_file(b"a" * 70117, "big.txt")
        self.assertEqual(self.message(), "big.txt is too long for a TI-89 text variable: 70,120 "
                                         "bytes; a text variable holds at most 65,533")
        self.assertEqual(self.element("size").text, "70,120 of 65,533 bytes")
        self.assertEqual(self.element("file").get_attribute("aria-invalid"), "true")

    def test_a_file_name_that_gives_no_variable(self):
        self.open_file(b"x", ".profile")
        self.assertEqual(self.message(),
                         ".profile gives no variable name: type a name in the variable name field")
        self.assertIsNone(self.download())
        self.assertEqual(self.element("variable").get_attribute("aria-invalid"), "true")

    # Names

    def test_folders(self):
        self.type_text("ab\nc")
        cases = {
            "phys": None, "abcdefghij": None, "abcdefgh/x": None, "": None,
            "a/b": "a/b can't be a folder name",
            "x\\y": "x\\y can't be a folder name",
            "c:": "c: can't be a folder name",
        }
        for folder, error in cases.items():
            with self.subTest(folder):
                self.set_field("folder", folder)
                data = self.download()
                if error:
                    self.assertEqual(self.message(),
                                     error + ": a folder name may not hold /, \\ or :")
                    self.assertIsNone(data)
                    continue
                self.assertEqual(data, command_line_file(b"ab\nc", folder=folder))
                # An empty folder still saves as a .89t of the variable's name.
                self.assertEqual(self.element("download").get_attribute("download"),
                                 (folder[:8] + "." if folder else "") + "notes.89t")

    def test_the_preview_stays_whole_while_a_name_is_wrong(self):
        self.type_text("one\ntwo\nthree")
        self.set_field("folder", "a/b")
        self.assertEqual(self.preview(), ["one", "two", "three"])
        self.set_field("folder", "main")
        self.type_text("one\ntwo\nfour")
        self.assertEqual(self.preview(), ["one", "two", "four"])

    def test_an_emptied_variable_name_has_its_own_message(self):
        self.set_field("variable", "")
        self.assertEqual(self.message(),
                         "The variable needs a name: type one in the variable name field")
        self.assertIsNone(self.download())

    def test_names_go_through_the_character_set_with_a_warning_if_odd(self):
        self.set_field("variable", "θéta")
        data = self.download()
        self.assertEqual(data[0x40:0x48], b"\x88\xe9ta\x00\x00\x00\x00")
        self.assertEqual(self.message(), "")
        self.set_field("variable", "2x")
        self.assertIn("2x may be refused by the calculator", self.message())
        self.expect_valid(self.download(), name="2x")

    # The page itself

    def test_makes_no_request(self):
        self.type_text("ab")
        self.open_file(b"cd")
        self.browser.get_log("performance")  # the page's own load, read above
        self.browser.get("file://" + PAGE)
        WebDriverWait(self.browser, 10).until(
            lambda b: b.find_element(By.ID, "download").get_attribute("href"))
        self.type_text("more")
        requests = [json.loads(entry["message"])["message"]
                    for entry in self.browser.get_log("performance")]
        # The worker runs from the page's own text, as a blob: no request.
        urls = [m["params"]["request"]["url"] for m in requests
                if m["method"] == "Network.requestWillBeSent"
                and not m["params"]["request"]["url"].startswith("blob:null/")]
        self.assertEqual(urls, ["file://" + PAGE])
        self.assertEqual(self.browser.execute_script(
            "return performance.getEntriesByType('resource').length"), 0)


    # Models, calculator files and groups

    def choose_model(self, value):
        Select(self.element("model")).select_by_value(value)
        self.settled()

    def test_each_model_gets_its_signature_and_extension_and_is_kept(self):
        self.type_text("ab\nc")
        for value, signature, extension, _ in MODELS:
            self.choose_model(value)
            data = self.download()
            self.assertEqual(data[:8], signature)
            self.assertEqual(data[8:], command_line_file(b"ab\nc")[8:])
            self.assertEqual(self.element("download").get_attribute("download"),
                             "main.notes" + extension)
            self.expect_valid(data, model=value, suffix=extension)
        # The choice is there on the next visit.
        self.browser.get("file://" + PAGE)
        self.settled()
        self.assertEqual(self.element("model").get_attribute("value"), "ti92")
        self.choose_model("ti89")

    def every_code_entries(self):
        """Texts as the calculator holds them: every code, CR LF as two
        lines, a command line's mark and a page break's, a cursor inside."""
        every = bytes(code for code in range(256) if code != 0x0D)
        body = b" " + every + b"\rCcommand\r\x0Cpage\r ab\x00\xE0"
        return [("physics", "every", 11, text_data(body, 77)),
                ("main", "short", 11, text_data(b" one\r two\x00\xE0"))]

    def test_opens_what_libtifiles_writes_for_each_model(self):
        for value, signature, extension, _ in MODELS:
            with self.subTest(model=value):
                entry = self.every_code_entries()[0]
                data = tifiles_write(value, [entry], extension)
                self.open_file(data, "class" + extension)
                self.assertEqual(self.element("model").get_attribute("value"), value)
                self.assertEqual(self.element("folder").get_attribute("value"), "physics")
                self.assertEqual(self.element("variable").get_attribute("value"), "every")
                self.assertEqual(self.element("encoding-used").text, "calculator file")
                self.assertFalse(self.element("encoding").is_enabled())
                text = self.element("text").get_attribute("value")
                lines = text.split("\n")
                self.assertEqual(lines[1:], ["command", "page", "ab"])
                self.assertEqual(lines[0][:14], "".join(chr(0x2400 + c) for c in range(11)) +
                                 "\u2934\u240C\u2693")
                self.assertIn("θ", lines[0])
                # The marks show in the preview, and a warning tells before an edit.
                preview = self.preview()
                self.assertEqual(preview[1:], ["!command", "!page", "ab"])
                self.assertIn("2 lines of class%s have a mark" % extension, self.message())
                # Unedited, the download is the variable as it came.
                out = self.download()
                self.assertEqual(self.element("download").get_attribute("download"),
                                 "physics.every" + extension)
                read = tifiles_read(out, extension)
                self.assertEqual(read["model"], value)
                self.assertEqual(read["checksum"], "ok")
                self.assertEqual(read["entries"], [("physics", "every", "11", entry[3])])
                self.assertEqual(out[:8], signature)
        # Edited, every code stays, 0x0A within its line too; the marks go,
        # as the warning said, and the cursor is the command line's.
        self.element("text").send_keys("!")
        self.settled()
        every = bytes(code for code in range(256) if code != 0x0D)
        body = b" " + every + b"\r command\r page\r ab!\x00\xE0"
        self.assertEqual(tifiles_read(self.download(), ".92t")["data"], text_data(body).hex())
        self.assertNotIn("changed", self.message())

    def test_a_command_line_file_comes_back_identical_and_an_edit_is_typed_text(self):
        original = command_line_file(b"ab\r\nc\x8c", "calc.txt", "math")
        self.open_file(original, "math.calc.89t")
        self.assertEqual(self.element("text").get_attribute("value"), "ab\ncπ")
        self.assertEqual(self.download(), original)
        self.assertEqual(self.message(), "")
        self.element("text").send_keys("r")
        self.settled()
        self.assertIn("Edited from", self.element("file-chosen").text)
        out = self.download()
        self.assertEqual(out, command_line_file(b"ab\nc\x8cr", "calc.txt", "math"))

    def test_damaged_and_foreign_files_say_what_is_wrong(self):
        good = command_line_file(b"notes\nmore")
        program = bytearray(good)
        program[0x48] = 0x12
        damaged = bytearray(good)
        damaged[0x5B] ^= 0x01
        random_bytes = bytes((i * 73 + 41) % 256 for i in range(300))
        cases = [
            (good[:70], "notes.89t can't be opened: it is cut short: it ends inside its list"),
            (good[:-5], "notes.89t can't be opened: it is cut short: it has 101 of the 106 bytes"),
            (bytes(program), "notes.89t holds a program, not a text: only texts can be opened"),
            (b"**TI83F*\x1a\x0a\x00" + random_bytes, "notes.89t is a file of the TI-83 Plus or "
             "TI-84 Plus: the page opens the files of the TI-89, TI-92 Plus, Voyage 200 and TI-92"),
            (b"**TI89**" + random_bytes, "notes.89t can't be opened: "),
        ]
        for data, expected in cases:
            with self.subTest(expected=expected):
                self.open_file(data, "notes.89t")
                self.assertTrue(self.message().startswith(expected), self.message())
                self.assertEqual(self.element("message").get_attribute("role"), "alert")
                self.assertEqual(self.element("file").get_attribute("aria-invalid"), "true")
                self.assertIsNone(self.download())
        self.open_file(bytes(damaged), "notes.89t")
        self.assertIn("notes.89t is damaged: its checksum is wrong", self.message())
        out = self.download()
        self.assertEqual(out[:-2], bytes(damaged)[:-2])
        self.assertEqual(tifiles_read(out)["checksum"], "ok")
        # Random bytes with no signature are a text file, as the command line takes them.
        self.open_file(random_bytes, "noise.bin")
        self.assertEqual(self.element("encoding-used").text, "Windows-1252")

    def test_the_text_is_saved_as_utf8_named_after_the_variable(self):
        self.set_text("π ≤ 3\n½ é")
        self.assertEqual(self.link_bytes("save-text"), "π ≤ 3\n½ é".encode())
        self.assertEqual(self.element("save-text").get_attribute("download"), "notes.txt")
        self.open_file(command_line_file(b"x\x88y", "theta.txt"), "main.theta.89t")
        self.assertEqual(self.link_bytes("save-text"), "xθy".encode())
        self.assertEqual(self.element("save-text").get_attribute("download"), "theta.txt")

    def test_many_files_make_one_group(self):
        calc = tifiles_write("ti89", [("physics", "forces", 11, text_data(b" F=ma\x00\xE0"))],
                             ".89t")
        self.open_files([("a.txt", b"first"), ("b.txt", "sécond".encode()),
                         ("forces.89t", calc)])
        notes = self.notes()
        self.assertEqual(len(notes), 3)
        self.assertTrue(notes[0].startswith("main\\afrom a.txt"), notes)
        self.assertTrue(notes[2].startswith("physics\\forcesfrom forces.89t"), notes)
        group = self.link_bytes("download-group")
        self.assertEqual(self.element("download-group").get_attribute("download"), "notes.89g")
        read = tifiles_read(group, ".89g")
        self.assertEqual(read["checksum"], "ok")
        self.assertEqual(read["entries"], [
            ("main", "a", "11", text_data(b" first\x00\xE0")),
            ("main", "b", "11", text_data(b" s\xe9cond\x00\xE0")),
            ("physics", "forces", "11", text_data(b" F=ma\x00\xE0"))])
        # All in one folder, for a Voyage 200.
        Select(self.element("group-folders")).select_by_value("one")
        self.set_field("folder", "class")
        self.choose_model("v200")
        group = self.link_bytes("download-group")
        self.assertEqual(self.element("download-group").get_attribute("download"), "class.v2g")
        read = tifiles_read(group, ".v2g")
        self.assertEqual(read["model"], "v200")
        self.assertEqual([entry[:2] for entry in read["entries"]],
                         [("class", "a"), ("class", "b"), ("class", "forces")])
        self.choose_model("ti89")
        # Open another note, edit it: the group takes the edit.
        self.browser.find_element(By.CSS_SELECTOR, "button[aria-label='Open b.txt']").click()
        self.settled()
        self.assertEqual(self.element("text").get_attribute("value"), "sécond")
        self.element("text").send_keys("!")
        self.settled()
        read = tifiles_read(self.link_bytes("download-group"), ".89g")
        self.assertEqual(read["entries"][1][3], text_data(b" s\xe9cond!\x00\xE0"))

    def test_a_group_is_refused_while_a_note_is_wrong_and_names_both_of_a_clash(self):
        self.open_files([("notes.txt", b"one"), ("NOTES.md", b"two"),
                         ("big.txt", b"x" * 70000), ("ok.txt", b"fine"), (".profile", b"x")])
        notes = self.notes()
        self.assertIn("big.txt is too long for a TI-89 text variable", notes[2])
        self.assertIn(".profile gives no variable name", notes[4])
        self.assertNotIn("bytes", notes[3].split("from ok.txt")[1].split("Open")[1])
        self.assertIsNone(self.link_bytes("download-group"))
        self.assertIn("2 notes have a problem", self.element("notes-message").text)
        for name in ("big.txt", ".profile"):
            self.browser.find_element(
                By.CSS_SELECTOR, "button[aria-label='Remove %s']" % name).click()
            self.settled()
        self.assertEqual(len(self.notes()), 3)
        self.assertIsNone(self.link_bytes("download-group"))
        self.assertEqual(self.element("notes-message").text,
                         "notes.txt and NOTES.md would both be main\\NOTES on the calculator: "
                         "give one another name")
        self.browser.find_element(By.CSS_SELECTOR, "button[aria-label='Open NOTES.md']").click()
        self.settled()
        self.set_field("variable", "second")
        read = tifiles_read(self.link_bytes("download-group"), ".89g")
        self.assertEqual([entry[1] for entry in read["entries"]], ["notes", "second", "ok"])

    def test_removing_a_note_before_the_one_in_the_box_keeps_the_box_on_it(self):
        self.open_files([("a.txt", b"a"), ("b.txt", b"b"), ("c.txt", b"c")])
        self.browser.find_element(By.CSS_SELECTOR, "button[aria-label='Open c.txt']").click()
        self.settled()
        self.browser.find_element(By.CSS_SELECTOR, "button[aria-label='Remove a.txt']").click()
        self.settled()
        self.assertEqual(self.element("text").get_attribute("value"), "c")
        self.assertIn("from c.txt", self.browser.find_element(
            By.CSS_SELECTOR, "#notes li.current").text)
        self.element("text").send_keys("!")
        self.settled()
        read = tifiles_read(self.link_bytes("download-group"), ".89g")
        self.assertEqual([entry[1:] for entry in read["entries"]],
                         [("b", "11", text_data(b" b\x00\xE0")),
                          ("c", "11", text_data(b" c!\x00\xE0"))])

    def test_a_calculator_file_keeps_its_folder_whatever_was_chosen_before(self):
        self.open_files([("a.txt", b"a"), ("b.txt", b"b")])
        Select(self.element("group-folders")).select_by_value("one")
        self.settled()
        self.open_file(command_line_file(b"x", "x.txt", "math"), "math.x.89t")
        self.assertEqual(self.element("folder").get_attribute("value"), "math")
        self.assertEqual(self.element("download").get_attribute("download"), "math.x.89t")

    def test_a_group_file_opens_as_its_texts_and_leaves_the_rest_out(self):
        entries = self.every_code_entries() + [("main", "game", 0x12, b"\x00\x04\x01\x02\xE5\xDC")]
        for value, _, _, extension in MODELS:
            with self.subTest(model=value):
                group = tifiles_write(value, entries, extension)
                self.open_files([("class" + extension, group)])
                self.assertEqual(self.element("model").get_attribute("value"), value)
                self.assertEqual(len(self.notes()), 2)
                self.assertIn("class%s: main\\game is a program, not a text: it is left out"
                              % extension, self.element("notes-message").text)
                out = tifiles_read(self.link_bytes("download-group"), extension)
                self.assertEqual(out["model"], value)
                self.assertEqual(out["checksum"], "ok")
                self.assertEqual(sorted(out["entries"]),
                                 sorted((f, n, str(t), d) for f, n, t, d in entries[:2]))


def page_for_screenshot(height):
    """A browser with the page loaded and ready, 1280 pixels wide."""
    browser = start_browser()
    browser.set_window_size(1280, height)
    browser.get("file://" + PAGE)
    WebDriverWait(browser, 10).until(
        lambda b: b.find_element(By.ID, "download").get_attribute("href"))
    return browser


def screenshot(path):
    """The page with an example converted, as the README shows it."""
    browser = page_for_screenshot(800)
    browser.execute_script(
        "const a = document.getElementById('text'); a.value = arguments[0];"
        "a.dispatchEvent(new Event('input'));",
        "Quadratic formula\nx = (−b ± √(b² − 4ac)) / 2a\nΔ = b² − 4ac ≥ 0 → two roots\n"
        "“Vertex” at x = −b/2a\nsin²θ + cos²θ = 1 ✓ 😀")
    for id, value in (("folder", "math"), ("variable", "quadrat")):
        browser.find_element(By.ID, id).clear()
        browser.find_element(By.ID, id).send_keys(value)
    browser.save_screenshot(path)
    browser.quit()


def screenshot_group(path):
    """The page with a class's notes opened together, as the README shows it."""
    browser = page_for_screenshot(1180)
    notes = {"kinematics.txt": "v = v₀ + a·t\nx = x₀ + v₀·t + ½·a·t²\nv² = v₀² + 2·a·Δx",
             "forces.txt": "ΣF = m·a\nW = m·g (g ≈ 9.81 m/s²)\nF_f ≤ μ·N",
             "energy.txt": "E_k = ½·m·v²\nE_p = m·g·h\nP = W / t"}
    with tempfile.TemporaryDirectory() as work:
        paths = []
        for name, text in notes.items():
            paths.append(os.path.join(work, name))
            with open(paths[-1], "w", encoding="utf-8") as f:
                f.write(text)
        browser.find_element(By.ID, "folder").clear()
        browser.find_element(By.ID, "folder").send_keys("physics")
        browser.find_element(By.ID, "file").send_keys("\n".join(paths))
        WebDriverWait(browser, 10).until(lambda b: len(
            b.find_elements(By.CSS_SELECTOR, "#notes li")) == 3 and b.execute_script(
            "return !('updating' in document.documentElement.dataset)"))
        browser.save_screenshot(path)
    browser.quit()


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--screenshot":
        screenshot(sys.argv[2])
        sys.exit(0)
    if len(sys.argv) == 3 and sys.argv[1] == "--screenshot-group":
        screenshot_group(sys.argv[2])
        sys.exit(0)
    for needed in (PAGE, WEXAL, TIFILES_CHECK):
        if not os.path.exists(needed):
            sys.exit(needed + " is missing: build the release and web presets first")
    unittest.main()
