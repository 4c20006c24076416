#!/usr/bin/python3
"""The web page in a real browser: headless Chromium, driven by Selenium,
opens build/web/wexal.html from disk, types and opens files as a user does,
and reads the download's bytes from the page. Each download is compared with
what the command line (build/release/wexal) writes for the same bytes, or
with the expected encoding, and read back by libtifiles2.

    tests/web/web_test.py [-v]      (after the release and web builds)
    WEXAL_SLOW_CORE=1 tests/web/web_test.py    (each worker answer 50 ms late)

Needs Debian's chromium, chromium-driver and python3-selenium.
"""
import atexit
import base64
import contextlib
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
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = os.path.join(ROOT, "build", "web", "wexal.html")
WEXAL = os.path.join(ROOT, "build", "release", "wexal")
TIFILES_CHECK = os.path.join(ROOT, "build", "release", "wexal_tifiles_check")
FAKE_CALCULATOR = os.path.join(ROOT, "build", "web", "fake_calculator.wasm")
FAKE_USB = os.path.join(ROOT, "tests", "link", "fake_usb.js")
TICALCS_SEND = os.path.join(ROOT, "build", "release", "tests", "wexal_ticalcs_send")
FAKE_LIBUSB = os.path.join(ROOT, "build", "release", "tests", "fake_libusb")
WITH_FAKE_USB = os.path.join(ROOT, "tests", "link", "with_fake_usb.sh")
# How often a wait on the page's signals looks again, in seconds: each look
# is one call to the browser.
POLL = 0.02


def start_browser(profile=None, prefs=None):
    """Headless Chromium: with a fresh profile, or `profile`, a folder kept
    across runs; `prefs`, the profile's settings."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync",
                 "--window-size=900,1200"):
        options.add_argument(flag)
    if profile is None:
        # The profile goes with the run, whatever ends it.
        profile = tempfile.mkdtemp(prefix="wexal-chromium-")
        atexit.register(shutil.rmtree, profile, ignore_errors=True)
    options.add_argument("--user-data-dir=" + profile)
    if prefs:
        options.add_experimental_option("prefs", prefs)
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
    assert run.returncode == 0, "libtifiles2 does not take the file: " + run.stderr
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


class PageCase(unittest.TestCase):
    """The page in a browser of the class's own, and what a test does with
    it as a student would."""

    @classmethod
    def setUpClass(cls):
        cls.browser = start_browser()
        cls.files = tempfile.TemporaryDirectory()
        if os.environ.get("WEXAL_SLOW_CORE"):
            # A slow machine's core: the page takes each answer late.
            cls.browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                        {"source": "window.wexalAnswerDelay = 50;"})

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.files.cleanup()

    def setUp(self):
        # Each test is a first visit: nothing kept by an earlier one.
        self.forget_kept()
        self.load()
        self.assertNotIn("came back", self.message())

    def forget_kept(self, origin="file://"):
        """Leaves the page, which keeps what it had not kept yet as it goes,
        then empties what the browser keeps for it, away from it."""
        self.browser.get("about:blank")
        self.browser.execute_cdp_cmd("Storage.clearDataForOrigin", {
            "origin": origin, "storageTypes": "indexeddb,local_storage"})

    def load(self):
        """Opens the page again, as a reload does, and waits until it is ready."""
        self.browser.get("file://" + PAGE)
        WebDriverWait(self.browser, 10, POLL).until(
            lambda b: b.find_element(By.ID, "download").get_attribute("href"))
        self.settled()

    def tearDown(self):
        # Nothing a test kept, failed or not, is a later test's.
        self.forget_kept()

    def element(self, id):
        return self.browser.find_element(By.ID, id)

    def type_text(self, text):
        self.set_field("text", text)

    def set_text(self, text):
        """Puts text in as pasting does: any character, outside the BMP too."""
        with self.updated():
            self.browser.execute_script(
                "const a = document.getElementById('text'); a.value = arguments[0];"
                "a.dispatchEvent(new Event('input'));", text)

    def set_field(self, id, value):
        """Types `value` into the field, in place of what it held."""
        field = self.element(id)
        with self.updated():
            field.clear()
            field.send_keys(value)
            if value == "":  # clear() alone sends no input event
                self.browser.execute_script(
                    "document.getElementById(arguments[0]).dispatchEvent(new Event('input'))", id)

    def choose(self, id, value):
        """Chooses `value` in the menu; choosing what it shows changes nothing."""
        if self.element(id).get_attribute("value") == value:
            return
        with self.updated():
            Select(self.element(id)).select_by_value(value)

    def open_file(self, data, name="notes.txt", encoding="auto", wait=True):
        """Chooses a file holding `data`, then its encoding: a new file
        starts at automatic. `wait`: False while the worker's requests are
        held, which the page's update waits for."""
        path = os.path.join(self.files.name, name)
        with open(path, "wb") as f:
            f.write(data)
        with self.updated(wait):
            self.element("file").send_keys(path)
        WebDriverWait(self.browser, 10).until(
            lambda b: b.find_element(By.ID, "file-name").text == name
            and b.find_element(By.ID, "encoding").get_attribute("value") == "auto")
        if encoding != "auto":
            self.choose("encoding", encoding)

    def open_files(self, files):
        """Chooses several files at once: (name, data) each; a name may
        start with its folder."""
        paths = []
        for name, data in files:
            paths.append(os.path.join(self.files.name, name))
            os.makedirs(os.path.dirname(paths[-1]), exist_ok=True)
            with open(paths[-1], "wb") as f:
                f.write(data)
        with self.updated():
            self.element("file").send_keys("\n".join(paths))
        self.assertEqual(self.element("file-name").text, os.path.basename(files[0][0]))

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

    def click(self, id):
        """Clicks a button of the page that starts its update."""
        with self.updated():
            self.element(id).click()

    def click_note(self, action, label):
        """Clicks a note's button: Open, Remove or Split. Brought into view
        first, and again once the lines around it are laid out: lines out
        of sight have only an estimated height until then, so the button
        may move as it comes into view."""
        button = self.browser.find_element(
            By.CSS_SELECTOR, "#notes button[aria-label='%s %s']" % (action, label))
        self.browser.execute_async_script(
            "const [button, done] = arguments; button.scrollIntoView({ block: 'center' });"
            "requestAnimationFrame(() => requestAnimationFrame(() => {"
            " button.scrollIntoView({ block: 'center' }); done(); }));", button)
        with self.updated():
            button.click()

    def focused(self):
        """The focused element: its id, or its text."""
        return self.browser.execute_script(
            "const e = document.activeElement; return e.id || e.getAttribute('aria-label') "
            "|| e.textContent")

    def settled(self):
        """Waits until the page is up to date: its update under way, if
        any, has ended."""
        WebDriverWait(self.browser, 10, POLL).until(lambda b: b.execute_script(
            "return !('updating' in document.documentElement.dataset)"))

    @contextlib.contextmanager
    def updated(self, wait=True):
        """Around an action that starts the page's update: waits until the
        update it began has ended, by the page's count of updates begun
        (an update under way as the action comes takes it in)."""
        before = self.browser.execute_script(
            "const s = document.documentElement.dataset;"
            "return 'updating' in s ? null : Number(s.updates || 0)")
        yield
        if wait:
            WebDriverWait(self.browser, 10, POLL).until(lambda b: b.execute_script(
                "const [before] = arguments, s = document.documentElement.dataset;"
                "return !('updating' in s) && (before === null || Number(s.updates) > before)",
                before))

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

    def printed_preview(self):
        """The preview's lines as printed: all of them, not only those in view."""
        self.settled()
        try:
            self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
            # Drawn whole once its gaps stand for no lines.
            WebDriverWait(self.browser, 5).until(lambda b: b.execute_script(
                "return document.querySelector('#preview .gap').style.height === ''"))
            return self.preview()
        finally:
            self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})

    def expect_valid(self, data, folder="main", name="notes", model="ti89", suffix=".89t"):
        read = tifiles_read(data, suffix)
        self.assertEqual(read["model"], model)
        self.assertEqual(read["folder"], folder)
        self.assertEqual(read["name"], name)
        self.assertEqual(read["type"], "11")
        self.assertEqual(read["checksum"], "ok")

    def use_fake_usb(self, source=None, **settings):
        """Opens the page again with a stand-in for navigator.usb, put in
        before the page's own script runs: the fake calculator, set up
        with `settings` (see tests/link/fake_usb.js)."""
        fake = source is None
        if fake:
            with open(FAKE_CALCULATOR, "rb") as f:
                wasm = base64.b64encode(f.read()).decode()
            with open(FAKE_USB) as f:
                source = "const FAKE_CALCULATOR_WASM = '%s';\n%s" % (wasm, f.read())
        script = self.browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                              {"source": source})
        self.addCleanup(self.browser.execute_cdp_cmd, "Page.removeScriptToEvaluateOnNewDocument",
                        {"identifier": script["identifier"]})
        self.load()
        if fake:
            self.fake_usb(**settings)

    def fake_usb(self, **settings):
        self.browser.execute_script("fakeUsb.configure(arguments[0])", settings)

    def send(self, button="send"):
        """Clicks a send button; gives what #send-status says once the
        page is ready for the next try."""
        self.settled()
        self.browser.execute_script("document.getElementById('send-status').textContent = ''")
        self.element(button).click()
        WebDriverWait(self.browser, 20).until(lambda b: b.execute_script(
            "const s = document.getElementById('send-status').textContent;"
            "return s !== '' && !s.endsWith('…') && !document.getElementById('send').disabled"))
        return self.element("send-status").text

    def stored(self):
        """What the fake calculator stored: (folder\\name, type, data) each."""
        lines = self.browser.execute_script("return fakeUsb.stored()").splitlines()
        # The page sent nothing wrong: no packet before the answer to the
        # last, none too soon after a note's end, none larger than granted.
        self.assertEqual([line for line in lines if line.startswith("PROBLEM")], [])
        return [(name, kind, bytes.fromhex(data)) for name, kind, data in
                (line.split(" ", 2) for line in lines if not line.startswith("PROBLEM"))]

    def receive(self, button="receive"):
        """Clicks a receiving button (or a button.get given as an element);
        gives what #receive-status says once the page is ready again."""
        self.settled()
        self.browser.execute_script("document.getElementById('receive-status').textContent = ''")
        (self.element(button) if isinstance(button, str) else button).click()
        WebDriverWait(self.browser, 20).until(lambda b: b.execute_script(
            "const s = document.getElementById('receive-status').textContent;"
            "return s !== '' && !s.endsWith('…') && !document.getElementById('receive').disabled"))
        return self.element("receive-status").text

    @staticmethod
    def variable_data(file):
        """A single-variable file's variable data, without its lead and
        checksum."""
        return file[0x52 + 4:-2]

    def choose_model(self, value):
        self.choose("model", value)


class PageTest(PageCase):
    # Sending over USB

    # Notes from the calculator

    def test_receive_lists_the_calculator_by_folder_and_get_makes_a_note(self):
        for product, model, said in ((0xE004, "ti89", "TI-89 Titanium"),
                                     (0xE001, "ti92p", "TI-92 Plus (machine ID 0x88, which a "
                                      "TI-92 Plus and a Voyage 200 share: the TI-92 Plus is the "
                                      "one chosen)")):
            with self.subTest(product=hex(product)):
                self.use_fake_usb(product=product, calculator=model, holds=True)
                self.choose_model(model)
                # A note of the student's own: the texts got come after it.
                self.type_text("mine")
                self.assertEqual(self.receive(),
                                 "17 variables on the calculator. Read what is on the %s." % said)
                # Each folder a group of its own variables, in the calculator's order.
                folders = self.browser.execute_script(
                    "return [...document.querySelectorAll('#calc-list section')].map((s) =>"
                    " [s.querySelector('h4').textContent, s.querySelectorAll('li').length])")
                self.assertEqual(folders, [["main", 14], ["school", 3]])
                lines = [li.text for li in
                         self.browser.find_elements(By.CSS_SELECTOR, "#calc-list li")]
                self.assertEqual(len(lines), 17)
                self.assertIn("main\\notes (text, 9 bytes) Get", lines)
                self.assertIn("main\\kept (text, 40 bytes, locked) Get", lines)
                self.assertIn("main\\old (text, 60 bytes, archived) Get", lines)
                self.assertIn("main\\photo (picture, 66 bytes)", lines)
                self.assertIn("school\\quiz (program, 92 bytes, locked)", lines)
                self.assertEqual(len(self.browser.find_elements(
                    By.CSS_SELECTOR, "#calc-list button.get")), 6)
                # Get: the text becomes a note, its download's variable data
                # the calculator's.
                notes = len(self.browser.find_elements(By.CSS_SELECTOR, "#notes li"))
                get = self.browser.find_element(By.CSS_SELECTOR,
                                                "#calc-list li[data-name='main\\\\notes'] button.get")
                self.assertEqual(self.receive(get),
                                 "17 variables on the calculator. Got main\\notes from the %s."
                                 % said)
                self.settled()
                self.assertEqual(len(self.browser.find_elements(By.CSS_SELECTOR, "#notes li")),
                                 notes + 1)
                self.assertEqual(self.variable_data(self.download()),
                                 bytes.fromhex("00 07 00 01 20 61 62 00 E0"))
                self.assertEqual(self.element("folder").get_attribute("value"), "main")
                self.assertEqual(self.element("variable").get_attribute("value"), "notes")

    def test_a_text_got_again_is_read_again_unless_edited_here(self):
        self.use_fake_usb(holds=True)
        self.type_text("mine")
        self.receive()
        get = lambda: self.browser.find_element(
            By.CSS_SELECTOR, "#calc-list li[data-name='main\\\\notes'] button.get")
        self.receive(get())
        self.settled()
        count = lambda: len(self.browser.find_elements(By.CSS_SELECTOR, "#notes li"))
        notes = count()
        self.assertEqual(self.receive(get()),
                         "17 variables on the calculator. Got main\\notes from the TI-89 Titanium.")
        self.settled()
        self.assertEqual(count(), notes)
        self.type_text("edited here")
        self.assertEqual(self.receive(get()),
                         "17 variables on the calculator. Got main\\notes from the TI-89 "
                         "Titanium. main\\notes was edited here: it is kept, and the text got is "
                         "a new note.")
        self.settled()
        self.assertEqual(count(), notes + 1)

    def test_get_all_gets_every_text_in_one_connection(self):
        self.use_fake_usb(holds=True)
        self.type_text("mine")
        self.receive()
        notes = len(self.browser.find_elements(By.CSS_SELECTOR, "#notes li"))
        self.assertTrue(self.receive("get-all").startswith("17 variables on the calculator. Got "))
        self.settled()
        self.assertEqual(len(self.browser.find_elements(By.CSS_SELECTOR, "#notes li")), notes + 6)
        self.assertEqual(self.browser.execute_script("return fakeUsb.state.requests"), 1)

    def test_backup_keeps_every_text_in_one_group_file(self):
        self.use_fake_usb(holds=True)
        said = self.receive("backup-texts")
        self.assertTrue(said.startswith("Kept a copy of main\\notes, "), said)
        link = self.element("backup-file")
        self.assertRegex(link.get_attribute("download"), r"^TI-89-Titanium \d{4}-\d\d-\d\d\.89g$")
        group = base64.b64decode(link.get_attribute("href").split(",", 1)[1])
        read = tifiles_read(group, ".89g")
        self.assertEqual([(folder, name) for folder, name, kind, data in read["entries"]],
                         [("main", "notes"), ("main", "essay"), ("main", "kept"), ("main", "old"),
                          ("school", "history"), ("school", "book")])
        self.assertEqual(read["entries"][0][3], bytes.fromhex("00 07 00 01 20 61 62 00 E0"))
        self.assertEqual(len(read["entries"][5][3]), 65000)

    def test_receive_cancel_stops_cleanly_and_the_log_covers_receiving(self):
        self.use_fake_usb(holds=True, latency=400)
        self.settled()
        self.element("receive").click()
        WebDriverWait(self.browser, 20).until(
            lambda b: not self.element("receive-cancel").get_attribute("disabled"))
        self.element("receive-cancel").click()
        WebDriverWait(self.browser, 20).until(
            lambda b: not self.element("receive").get_attribute("disabled"))
        self.assertEqual(self.element("receive-status").text, "Receiving was cancelled.")
        self.assertEqual(self.element("receive-status").get_attribute("class"), "")
        self.assertEqual(self.browser.execute_script("return fakeUsb.state.calls").count("close"), 1)
        self.fake_usb(holds=True, latency=3)
        self.assertEqual(self.receive(),
                         "17 variables on the calculator. Read what is on the TI-89 Titanium.")
        log = self.browser.execute_script("return logText()")
        self.assertIn("IN ", log)
        self.assertIn("Read what is on the TI-89 Titanium", log)
        self.assertFalse(self.element("send-log").get_attribute("disabled"))

    def test_receive_says_a_failure_and_is_ready_again(self):
        self.use_fake_usb(holds=True, misbehaviour="silence", picked=False)
        self.assertEqual(self.receive(), "No calculator was chosen. Connect it with its USB cable, "
                         "turn it on, and choose it in the list the browser shows.")
        self.assertEqual(self.element("receive-status").get_attribute("class"), "error")
        self.fake_usb(holds=True, picked=True)
        self.assertEqual(self.receive(),
                         "17 variables on the calculator. Read what is on the TI-89 Titanium.")

    def get_button(self, name="main\\\\notes"):
        return self.browser.find_element(By.CSS_SELECTOR,
                                         "#calc-list li[data-name='%s'] button.get" % name)

    def test_each_receiving_failure_is_said_and_the_page_is_ready_again(self):
        self.use_fake_usb(holds=True)
        self.receive()
        ready = {"picked": True, "granted": False, "openFails": None, "claimFails": None,
                 "misbehaviour": "none", "during": "storing", "product": 0xE004,
                 "calculator": "ti89", "inFails": None, "holds": True, "errors": 1}
        for settings, get, said in (
                ({"picked": False}, False, "No calculator was chosen"),
                ({"openFails": "SecurityError"}, False,
                 "plug the calculator in again, and try again."),
                ({"claimFails": "NetworkError"}, True,
                 "in use by another program: close TI Connect, TiLP or any other link software "
                 "and try again."),
                ({"misbehaviour": "silence", "during": "listing"}, False,
                 "The calculator did not answer"),
                ({"misbehaviour": "late", "during": "giving"}, True,
                 "The calculator did not answer"),
                ({"product": 0xE001, "misbehaviour": "not_ready"}, False,
                 "The calculator is not ready: leave any program, menu or dialog and go to its "
                 "home screen, then try again."),
                ({"misbehaviour": "refusal", "during": "listing"}, False,
                 "The calculator would not list what is on it (code 0x000C)"),
                ({"misbehaviour": "refusal", "during": "giving"}, True,
                 "main\\notes is not on the calculator any more: see what is on it again."),
                ({"misbehaviour": "bad_size", "during": "giving"}, True, "not what it should be"),
                ({"product": 0xE001, "misbehaviour": "checksum_error", "during": "listing",
                  "errors": 4}, False, "The calculator's listing was damaged on the way"),
                ({"misbehaviour": "disconnect", "during": "giving"}, True,
                 "unplugged while receiving: plug it in again and try again."),
                ({"inFails": "NetworkError"}, False, "The transfer failed. Try again")):
            with self.subTest(said):
                self.fake_usb(**{**ready, **settings})
                status = self.receive(self.get_button() if get else "receive")
                self.assertIn(said, status)
                # The page's own section on the link is named as it is.
                self.assertNotIn("send", status.replace('"Sending it to the calculator"', "")
                                 .lower())
                self.assertEqual(self.element("receive-status").get_attribute("class"), "error")
                # Ready for the next try, with no reload.
                self.fake_usb(**ready)
                self.assertEqual(self.receive(self.get_button()), "17 variables on the "
                                 "calculator. Got main\\notes from the TI-89 Titanium.")

    def test_a_damaged_packet_is_asked_for_again_and_a_delay_waited_for(self):
        self.use_fake_usb(product=0xE001, holds=True, misbehaviour="checksum_error",
                          during="giving")
        self.receive()
        self.assertEqual(self.receive(self.get_button()), "17 variables on the calculator. Got "
                         "main\\notes from the TI-89 (machine ID 0x98).")
        self.assertIn(["out", "08 5A 00 00"], self.browser.execute_script("return fakeUsb.log"))
        self.assertEqual(self.variable_data(self.download()),
                         bytes.fromhex("00 07 00 01 20 61 62 00 E0"))
        self.fake_usb(product=0xE004, holds=True, misbehaviour="busy", during="listing")
        self.assertEqual(self.receive(),
                         "17 variables on the calculator. Read what is on the TI-89 Titanium.")

    def test_receive_cancel_while_a_text_comes(self):
        self.use_fake_usb(holds=True)
        self.receive()
        self.fake_usb(holds=True, misbehaviour="silence", during="giving")
        self.settled()
        self.get_button().click()
        # The text is asked for: the calculator took the request and is silent.
        WebDriverWait(self.browser, 20).until(lambda b: b.execute_script(
            "return fakeUsb.log.filter(([way]) => way === 'out').length > 8"))
        self.element("receive-cancel").click()
        WebDriverWait(self.browser, 20).until(
            lambda b: not self.element("receive").get_attribute("disabled"))
        self.assertEqual(self.element("receive-status").text, "Receiving was cancelled.")
        self.assertEqual(self.browser.execute_script("return fakeUsb.state.calls").count("close"), 1)
        self.fake_usb(holds=True, misbehaviour="none", during="storing")
        self.assertTrue(self.receive(self.get_button()).endswith(
            "Got main\\notes from the TI-89 Titanium."))

    def test_receive_progress_moves_as_the_data_comes(self):
        self.use_fake_usb(holds=True)
        self.receive()
        # A listing alone ends full too.
        self.assertEqual(self.browser.execute_script(
            "const p = document.getElementById('receive-progress'); return [p.value, p.max]"),
            [1, 1])
        self.browser.execute_script(
            "window.progressSeen = [];"
            "new MutationObserver(() => { const p = document.getElementById('receive-progress');"
            " progressSeen.push([p.value, p.max]); })"
            ".observe(document.getElementById('receive-progress'), {attributes: true});")
        self.receive(self.get_button("school\\\\book"))
        seen = self.browser.execute_script("return progressSeen")
        self.assertEqual(seen[-1], [65000, 65000])
        values = [value for value, most in seen if most == 65000]
        self.assertEqual(values, sorted(values))
        self.assertTrue(any(0 < value < 65000 for value in values), seen)

    def test_a_voyage_200_through_the_cable_is_told_by_its_listing(self):
        self.use_fake_usb(product=0xE001, calculator="v200", holds=True)
        self.choose_model("ti89")
        self.assertEqual(self.receive(), "17 variables on the calculator. Read what is on the "
                         "Voyage 200 (machine ID 0x88, which a TI-92 Plus and a Voyage 200 share: "
                         "its listing reads as a Voyage 200's, not as a TI-92 Plus's).")
        self.assertIn("main\\notes (text, 9 bytes) Get",
                      [li.text for li in self.browser.find_elements(By.CSS_SELECTOR, "#calc-list li")])
        self.receive(self.get_button())
        self.settled()
        self.assertTrue(self.element("download").get_attribute("download").endswith(".v2t"))
        self.assertEqual(self.variable_data(self.download()),
                         bytes.fromhex("00 07 00 01 20 61 62 00 E0"))

    def test_send_puts_the_note_on_the_calculator_as_the_download_holds_it(self):
        self.use_fake_usb()
        self.type_text("hi\nthere")
        self.assertEqual(self.send(), "Sent main\\notes to the TI-89 Titanium")
        self.assertEqual(self.stored(), [("main\\notes", "0B", self.variable_data(self.download()))])
        # The picker offered the two devices only; the progress is full.
        state = self.browser.execute_script("return fakeUsb.state")
        self.assertEqual(state["filters"], [{"vendorId": 0x0451, "productId": 0xE004},
                                            {"vendorId": 0x0451, "productId": 0xE001}])
        progress = self.browser.execute_script(
            "const p = document.getElementById('send-progress'); return [p.value, p.max]")
        self.assertEqual(progress[0], progress[1])
        self.assertGreater(progress[1], 1)
        # The second time, the device granted is used without asking.
        self.fake_usb()
        self.type_text("again")
        self.assertEqual(self.send(), "Sent main\\notes to the TI-89 Titanium")
        self.assertEqual(self.browser.execute_script("return fakeUsb.state.requests"), 1)
        self.assertEqual(self.stored(), [("main\\notes", "0B", self.variable_data(self.download()))])

    def test_a_key_typed_as_a_note_is_sent_changes_nothing_sent(self):
        # What is sent is the conversion shown as Send is pressed, taken
        # whole as the sending starts.
        self.use_fake_usb(latency=40)
        self.type_text("as it was")
        sent = self.variable_data(self.download())
        self.browser.execute_script("document.getElementById('send-status').textContent = ''")
        self.element("send").click()
        WebDriverWait(self.browser, 10, POLL).until(
            lambda b: b.find_element(By.ID, "send-status").text == "Sending…")
        self.set_text("typed as it is sent")
        WebDriverWait(self.browser, 20).until(
            lambda b: not b.find_element(By.ID, "send").get_attribute("disabled"))
        self.assertEqual(self.element("send-status").text, "Sent main\\notes to the TI-89 Titanium")
        self.assertEqual(self.stored(), [("main\\notes", "0B", sent)])
        self.assertEqual(body_of(self.download()), b" typed as it is sent\x00\xe0")

    def ticalcs_transfers(self, data, name, product, model, holds=False):
        """The OUT transfers of libticalcs2 listing, then sending the file
        `data` (named `name`) to the fake calculator standing in for
        libusb; one in use when `holds`."""
        folder = tempfile.mkdtemp(dir=self.files.name)
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        record = os.path.join(folder, "record")
        device = "e004" if product == 0xE004 else "e001"
        run = subprocess.run(
            [WITH_FAKE_USB, FAKE_LIBUSB, TICALCS_SEND, device,
             "ti89t" if device == "e004" else model, path], capture_output=True, text=True,
            env=dict(os.environ, WEXAL_FAKE_DEVICE=device, WEXAL_FAKE_CALCULATOR=model,
                     WEXAL_FAKE_RECORD=record, WEXAL_FAKE_HOLDS="in_use" if holds else ""))
        if run.returncode == 77:  # no namespace of its own can be made here
            self.skipTest(run.stderr.strip())
        self.assertEqual(run.stdout, "sent\n", run.stderr[-500:])
        with open(record) as f:
            return [line[4:].strip() for line in f if line.startswith("OUT")]

    def test_the_pages_transfers_are_libticalcs2s(self):
        # Sizes no other test uses: data of 3,340 bytes, and of 1,140, whose
        # last raw packet fills whole USB packets (a zero-length one follows).
        for product, model, text in ((0xE004, "ti89", "notes " * 555 + "end"),
                                     (0xE004, "ti89", "z" * 1133),
                                     (0xE001, "ti92", "notes " * 555 + "end")):
            with self.subTest(product=product, model=model, size=len(text)):
                self.use_fake_usb(product=product, calculator=model)
                self.browser.execute_script(
                    "const m = document.getElementById('model'); m.value = arguments[0];"
                    "m.dispatchEvent(new Event('change'));", model)
                self.set_text(text)
                self.assertTrue(self.send().startswith("Sent main\\notes"))
                page = [bytes for way, bytes in self.browser.execute_script("return fakeUsb.log")
                        if way == "out"]
                download = self.download()
                name = "notes" + {"ti89": ".89t", "ti92": ".92t"}[model]
                reference = self.ticalcs_transfers(download, name, product, model)
                if product == 0xE004:
                    self.assertEqual(page, reference)  # transfer for transfer
                else:
                    self.assertEqual(" ".join(filter(None, page)), " ".join(filter(None, reference)))
                if model == "ti89" and len(text) == 1133:
                    self.assertIn("", page)
                self.assertEqual(self.stored()[0][2], self.variable_data(download))

    def test_the_progress_moves_with_the_bytes_acknowledged(self):
        self.use_fake_usb()
        self.set_text("progress " * 600)
        self.browser.execute_script(
            "window.progressSeen = [];"
            "new MutationObserver(() => { const p = document.getElementById('send-progress');"
            " progressSeen.push([p.value, p.max]); })"
            ".observe(document.getElementById('send-progress'), {attributes: true});")
        self.assertTrue(self.send().startswith("Sent"))
        seen = self.browser.execute_script("return progressSeen")
        values = [value for value, _ in seen]
        self.assertEqual(values, sorted(values))
        # Raw parts of 1,023 bytes: several steps between none and all.
        self.assertGreaterEqual(len(set(values)), 5)
        self.assertEqual(seen[-1][0], seen[-1][1])

    def test_send_all_sends_every_note_through_the_cable_for_its_model(self):
        self.use_fake_usb(product=0xE001, calculator="ti92p")
        self.browser.execute_script(
            "const m = document.getElementById('model'); m.value = 'ti92p';"
            "m.dispatchEvent(new Event('change'));")
        self.type_text("first")
        self.element("new-note").click()
        self.type_text("second")
        self.assertEqual(self.send("send-all"),
                         "Sent main\\notes and main\\notes2 to the TI-92 Plus")
        names = [name for name, _, _ in self.stored()]
        self.assertEqual(names, ["main\\notes", "main\\notes2"])
        self.assertEqual(self.stored()[1][2], self.variable_data(self.download()))

    def out_since(self, start):
        """The OUT transfers from the `start`th transfer of the log on."""
        return [bytes for way, bytes in self.browser.execute_script("return fakeUsb.log")[start:]
                if way == "out"]

    def test_a_clash_is_asked_first_and_replace_sends_as_libticalcs2_does(self):
        extensions = {"ti89": ".89t", "ti92p": ".9xt", "v200": ".v2t", "ti92": ".92t"}
        self.use_fake_usb()
        self.type_text("mine")
        for product, model, said in ((0xE004, "ti89", "TI-89 Titanium"),
                                     (0xE001, "ti89", "TI-89"), (0xE001, "ti92p", "TI-92 Plus"),
                                     (0xE001, "v200", "Voyage 200"), (0xE001, "ti92", "TI-92")):
            with self.subTest(product=hex(product), model=model):
                self.fake_usb(product=product, calculator=model, holds=True)
                self.choose_model(model)
                held = self.stored()
                self.assertEqual(self.send(),
                                 "Nothing was sent. main\\notes is already on the calculator.")
                self.assertEqual(self.element("send-status").get_attribute("class"), "")
                self.assertEqual(self.element("send-replace").text, "Replace them")
                self.assertEqual(self.element("send-keep").text, "Don't send")
                self.assertTrue(self.element("send-keep").is_displayed())
                self.assertEqual(self.stored(), held)
                self.assertEqual(self.browser.execute_script("return fakeUsb.state.calls"),
                                 ["open", "selectConfiguration 1", "claimInterface 0",
                                  "clearHalt in 1", "clearHalt out 2", "close"])
                first = self.out_since(0)
                start = len(self.browser.execute_script("return fakeUsb.log"))
                self.assertEqual(self.send("send-replace"), "Sent main\\notes to the " + said)
                self.assertFalse(self.element("send-replace").is_displayed())
                self.assertEqual(
                    self.browser.execute_script("return fakeUsb.state.calls").count("open"), 2)
                download = self.download()
                reference = self.ticalcs_transfers(download, "notes" + extensions[model], product,
                                                   model, holds=True)
                # Replace listed again, then sent, as libticalcs2 does; the
                # question had read the same listing, and written nothing.
                second = self.out_since(start)
                if product == 0xE004:
                    self.assertEqual(second, reference)
                    self.assertEqual(first, reference[:len(first)])
                else:
                    stream = lambda parts: " ".join(filter(None, parts))
                    self.assertEqual(stream(second), stream(reference))
                    self.assertTrue(stream(reference).startswith(stream(first) + " "))
                # In place of the calculator's own.
                now = self.stored()
                self.assertEqual([name for name, _, _ in now], [name for name, _, _ in held])
                self.assertEqual(now[0], ("main\\notes", "0B", self.variable_data(download)))

    def test_with_no_clash_the_send_goes_on_in_the_same_connection(self):
        self.use_fake_usb(holds=True)
        self.type_text("mine")
        self.set_field("variable", "fresh")
        held = self.stored()
        self.assertEqual(self.send(), "Sent main\\fresh to the TI-89 Titanium")
        self.assertEqual(self.browser.execute_script("return fakeUsb.state.calls").count("open"), 1)
        self.assertEqual(self.stored(),
                         held + [("main\\fresh", "0B", self.variable_data(self.download()))])

    def test_dont_send_drops_the_send_whole(self):
        self.use_fake_usb(holds=True)
        self.type_text("mine")
        self.element("new-note").click()
        self.type_text("second")  # main\notes2, on the calculator under no name
        held = self.stored()
        self.assertEqual(self.send("send-all"),
                         "Nothing was sent. main\\notes is already on the calculator.")
        self.assertEqual(self.send("send-keep"),
                         "Nothing was sent: the calculator keeps what it has.")
        self.assertFalse(self.element("send-ask").is_displayed())
        self.assertEqual(self.stored(), held)
        self.assertEqual(self.browser.execute_script("return fakeUsb.state.calls").count("open"), 1)

    def test_a_locked_clash_is_named_and_never_sent(self):
        self.use_fake_usb(product=0xE001, holds=True)
        self.type_text("mine")
        self.set_field("variable", "kept")
        self.element("new-note").click()
        self.type_text("fresh")
        self.set_field("variable", "fresh")
        held = self.stored()
        locked = ("main\\kept is locked on the calculator and cannot be replaced: unlock it there "
                  "(or delete it), then send again")
        self.assertEqual(self.send("send-all"), "Nothing was sent. " + locked + ".")
        self.assertEqual(self.send("send-replace"),
                         "Sent main\\fresh to the TI-89. Not sent: " + locked)
        now = self.stored()
        self.assertEqual(now[:-1], held)
        self.assertEqual(now[-1], ("main\\fresh", "0B", self.variable_data(self.download())))

    def test_a_name_in_other_letters_is_the_same_on_the_calculator(self):
        self.use_fake_usb(holds=True)
        self.type_text("mine")
        self.set_field("variable", "NOTES")
        held = self.stored()
        self.assertEqual(self.send(), "Nothing was sent. main\\NOTES (as main\\notes) is already "
                         "on the calculator.")
        self.assertEqual(self.send("send-replace"), "Sent main\\NOTES to the TI-89 Titanium")
        now = self.stored()
        self.assertEqual(len(now), len(held))
        self.assertEqual(now[0], ("main\\NOTES", "0B", self.variable_data(self.download())))

    def test_a_text_got_edited_and_sent_back_is_there_when_got_again(self):
        self.use_fake_usb(holds=True)
        self.receive()
        get = lambda: self.browser.find_element(
            By.CSS_SELECTOR, "#calc-list li[data-name='main\\\\notes'] button.get")
        self.receive(get())
        self.settled()
        self.assertEqual(self.element("variable").get_attribute("value"), "notes")
        self.set_text("edited on the page")
        self.assertEqual(self.send(),
                         "Nothing was sent. main\\notes is already on the calculator.")
        self.assertEqual(self.send("send-replace"), "Sent main\\notes to the TI-89 Titanium")
        self.assertEqual(self.receive(get()),
                         "17 variables on the calculator. Got main\\notes from the TI-89 "
                         "Titanium. main\\notes was edited here: it is kept, and the text got is "
                         "a new note.")
        self.settled()
        self.assertEqual(self.element("text").get_attribute("value"), "edited on the page")
        self.assertEqual(self.variable_data(self.download()), self.stored()[0][2])

    def test_each_failure_is_said_and_the_page_is_ready_again(self):
        self.use_fake_usb()
        self.type_text("hi")
        for settings, said in (
                ({"picked": False}, "No calculator was chosen"),
                ({"openFails": "SecurityError"}, "rule for udev"),
                ({"claimFails": "NetworkError"}, "in use by another program"),
                ({"misbehaviour": "silence"}, "The calculator did not answer"),
                ({"misbehaviour": "refusal"}, "memory is full: there is no room for main\\notes"),
                ({"misbehaviour": "wrong_ack"}, "not what it should be"),
                ({"misbehaviour": "disconnect"}, "unplugged while sending"),
                ({"inFails": "NotFoundError"}, "unplugged while sending"),
                ({"inFails": "NetworkError"}, "The transfer failed"),
                ({"stall": "in", "stallStays": True}, "The transfer failed"),
                ({"stall": "out", "stallStays": True}, "The transfer failed"),
                ({"product": 0xE001, "calculator": "ti92p"},
                 "A TI-92 Plus or Voyage 200 answered, but this is written for the TI-89")):
            with self.subTest(said):
                self.fake_usb(**{"picked": True, "granted": False, "openFails": None,
                                 "claimFails": None, "misbehaviour": "none", "product": 0xE004,
                                 "calculator": "ti89", "inFails": None, "stall": None,
                                 "stallStays": False, **settings})
                status = self.send()
                self.assertIn(said, status)
                self.assertNotIn("Sent", status)
                self.assertEqual(self.element("send-status").get_attribute("class"), "error")
                self.assertEqual(self.stored(), [])
                # Ready for the next try, with no reload.
                self.fake_usb(picked=True, openFails=None, claimFails=None, misbehaviour="none",
                              product=0xE004, calculator="ti89", inFails=None, stall=None,
                              stallStays=False)
                self.assertEqual(self.send(), "Sent main\\notes to the TI-89 Titanium")

    def test_cancel_stops_a_transfer_cleanly(self):
        self.use_fake_usb(misbehaviour="silence")
        self.type_text("hi")
        self.element("send").click()
        WebDriverWait(self.browser, 5).until(
            lambda b: b.find_element(By.ID, "send-cancel").is_enabled())
        self.assertFalse(self.element("send").is_enabled())
        self.assertFalse(self.element("send-all").is_enabled())
        self.element("send-cancel").click()
        WebDriverWait(self.browser, 5).until(
            lambda b: b.find_element(By.ID, "send").is_enabled())
        self.assertEqual(self.element("send-status").text, "Sending was cancelled.")
        self.assertEqual(self.element("send-status").get_attribute("class"), "")
        self.assertEqual(self.stored(), [])

    def link_log(self):
        """The link log that #send-log copies, and offers as a file."""
        self.element("send-log").click()
        WebDriverWait(self.browser, 5).until(
            lambda b: b.find_element(By.ID, "send-log-file").is_displayed())
        file = self.element("send-log-file")
        self.assertTrue(file.get_attribute("href").startswith("blob:"))
        self.assertEqual(file.get_attribute("download"), "wexal-link-log.txt")
        return self.browser.execute_script("return logText()")

    def test_opening_selects_the_configuration_claims_and_clears_both_halts(self):
        self.use_fake_usb()
        self.type_text("hi")
        for _ in range(2):  # at every open, though the configuration is selected
            self.fake_usb()
            self.assertTrue(self.send().startswith("Sent"))
            self.assertEqual(self.browser.execute_script("return fakeUsb.state.calls"),
                             ["open", "selectConfiguration 1", "claimInterface 0",
                              "clearHalt in 1", "clearHalt out 2", "close"])

    def test_a_device_left_stalled_or_out_of_step_works_on_the_next_send(self):
        self.use_fake_usb()
        self.type_text("hi")
        for settings in ({"stall": "in"}, {"stall": "out"}, {"misbehaviour": "out_of_step"},
                         {"product": 0xE001, "misbehaviour": "out_of_step"},
                         # A stall while sending, that clearing the halt cures.
                         {"stallAt": 3}):
            with self.subTest(**settings):
                self.fake_usb(**{"stall": None, "misbehaviour": "none", "product": 0xE004,
                                 "stallAt": None, **settings})
                self.assertTrue(self.send().startswith("Sent main\\notes"))
                self.assertEqual(len(self.stored()), 1)

    def test_cancel_ends_a_blocked_out_transfer_and_the_next_send_works(self):
        self.use_fake_usb(blockOut=True)
        self.type_text("hi")
        self.element("send").click()
        WebDriverWait(self.browser, 5).until(lambda b: b.execute_script(
            "return fakeUsb.log.some(([way]) => way === 'blocked')"))
        self.element("send-cancel").click()
        WebDriverWait(self.browser, 5).until(
            lambda b: b.find_element(By.ID, "send").is_enabled())
        self.assertEqual(self.element("send-status").text, "Sending was cancelled.")
        self.assertIn("close", self.browser.execute_script("return fakeUsb.state.calls"))
        log = self.link_log()
        self.assertIn("OUT", log)
        self.assertIn("cancelled", log)
        self.fake_usb(blockOut=False)
        self.assertEqual(self.send(), "Sent main\\notes to the TI-89 Titanium")

    def test_the_link_log_tells_the_device_the_browser_and_every_transfer(self):
        self.use_fake_usb()
        self.assertFalse(self.element("send-log").is_enabled())
        self.type_text("hi")
        self.element("new-note").click()
        self.type_text("again")
        self.assertTrue(self.send("send-all").startswith("Sent"))
        log = self.link_log()
        self.assertIn("every byte sent, the notes' text included", log)
        self.assertIn("0451:e004 TI-89 Titanium, USB 1.1.0, device 1.0.3", log)
        self.assertIn(self.browser.execute_script("return navigator.userAgent"), log)
        # Each transfer, with its bytes; the pause between the two notes.
        self.assertIn("OUT     9 ok: 00 00 00 04 01 00 00 04 00", log)
        self.assertIn("IN      9 ok: 00 00 00 04 02 00 00 03 ff", log)
        self.assertEqual(log.count("pause 50 ms"), 1)
        self.assertIn("Sent main\\notes and main\\notes2", log.splitlines()[-1])
        # A refusal.
        self.fake_usb(misbehaviour="refusal")
        self.send()
        self.assertIn("memory is full", self.link_log().splitlines()[-1])

    def test_a_note_too_big_for_the_cable_is_not_sent_through_it(self):
        self.use_fake_usb(product=0xE001)
        self.set_text("a")
        lead = int(self.element("size").text.split(" ")[0]) - 1
        self.set_text("a" * (65528 - lead))  # a body of 65,528 bytes: one too many
        status = self.send()
        self.assertEqual(status, "Nothing was sent: main\\notes is too big for the link cable, "
                         "which takes at most 65,531 bytes of a variable. Split it, or send it "
                         "through the TI-89 Titanium's own USB port.")
        self.assertEqual([way for way, _ in self.browser.execute_script("return fakeUsb.log")], [])
        # The page knows the cable now: the size says so before Send.
        self.set_text("b" * (65528 - lead))
        self.assertIn("too big for the link cable", self.element("size").text)
        # With "Send all", nothing is sent, and the note is named.
        self.element("new-note").click()
        self.type_text("small")
        self.assertIn("Nothing was sent: main\\notes is too big", self.send("send-all"))
        self.assertEqual(self.stored(), [])
        # 65,531 bytes of data go.
        self.browser.execute_script(
            "document.querySelector('#notes button[aria-label^=\"Open\"]').click()")
        self.settled()
        self.set_text("a" * (65527 - lead))
        self.assertNotIn("too big", self.element("size").text)
        self.assertEqual(self.send(), "Sent main\\notes to the TI-89")
        self.assertEqual(len(self.stored()[0][2]), 65531)

    def test_use_another_calculator_opens_the_picker(self):
        self.use_fake_usb(granted=True)
        self.type_text("hi")
        self.assertTrue(self.send().startswith("Sent"))
        self.assertEqual(self.browser.execute_script("return fakeUsb.state.requests"), 0)
        self.element("send-choose").click()
        WebDriverWait(self.browser, 5).until(lambda b: b.execute_script(
            "return fakeUsb.state.requests === 1"))
        self.assertEqual(self.element("send-status").text,
                         "The next sending goes to the TI-89 Titanium chosen.")
        # The calculator chosen holds the note sent first.
        self.assertEqual(self.send(), "Nothing was sent. main\\notes is already on the calculator.")

    def test_on_windows_a_refused_open_gives_the_driver_advice(self):
        agent = self.browser.execute_script("return navigator.userAgent")
        self.browser.execute_cdp_cmd("Emulation.setUserAgentOverride", {
            "userAgent": "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                         "(KHTML, like Gecko) Chrome/120.0 Safari/537.36"})
        self.addCleanup(self.browser.execute_cdp_cmd, "Emulation.setUserAgentOverride",
                        {"userAgent": agent})
        self.use_fake_usb(openFails="SecurityError")
        self.type_text("hi")
        status = self.send()
        self.assertIn("WinUSB driver with Zadig", status)
        self.assertIn("or send the download with TI Connect", status)

    def test_over_plain_http_sending_is_explained_and_the_download_works(self):
        self.use_fake_usb(source="Object.defineProperty(window, 'isSecureContext', {value: false});"
                          "Object.defineProperty(navigator, 'usb', {value: undefined});")
        self.assertFalse(self.element("send").is_enabled())
        status = self.element("send-status").text
        self.assertIn("opened from a file or over https", status)
        self.assertIn("The download works everywhere", status)
        self.type_text("hi")
        self.assertIsNotNone(self.download())

    def test_a_note_that_cannot_be_converted_is_not_sent(self):
        self.use_fake_usb()
        self.set_text("a" * 70000)
        status = self.send()
        self.assertIn("can't be sent", status)
        self.assertEqual(self.browser.execute_script("return fakeUsb.state.requests"), 0)

    def test_without_webusb_the_buttons_wait_and_the_download_still_works(self):
        self.use_fake_usb(source="Object.defineProperty(navigator, 'usb', {value: undefined});")
        self.assertFalse(self.element("send").is_enabled())
        self.assertFalse(self.element("send-all").is_enabled())
        self.assertIn("Chrome, Edge or Opera", self.element("send-status").text)
        self.type_text("hi")
        self.assertIsNotNone(self.download())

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

    def test_a_long_files_first_screen_shows_with_the_box_as_the_whole_shows_it(self):
        # The preview's first screen comes with the box's, before the whole
        # note is converted, and must be what the whole conversion shows
        # there: Notepad's UTF-16 with CR LF, and a Mac's UTF-8 (NFD),
        # with forms, dropped and changed characters on every line.
        line = "{}: cafe\u0301 \ufb01 \u00bd Ko\u00adnig \u0153 \u20ac \u201cq\u201d \u03c0 \u0416"
        text = "\r\n".join(line.format(i) for i in range(400))
        first_shown = """
            window.firstShown = null;
            const preview = document.getElementById('preview');
            const watch = new MutationObserver(() => {
              const rows = [...preview.querySelectorAll('.line')];
              if (rows.length === 0) return;
              window.firstShown = [rows.map((row) => row.innerHTML),
                document.getElementById('text').value, preview.scrollHeight];
              watch.disconnect();
            });
            watch.observe(preview, {childList: true, subtree: true});"""
        # The second file's lines differ from the first's: what shows is
        # the second's.
        for data in (b"\xff\xfe" + text.encode("utf-16-le"),
                     unicodedata.normalize("NFD", text.replace("\r\n", "\n")).encode("utf-8")[1:]):
            self.browser.execute_script(first_shown)
            self.open_file(data)
            self.settled()
            rows, box, height = self.browser.execute_script("return window.firstShown")
            whole = self.browser.execute_script(
                "return [[...document.querySelectorAll('#preview .line')].map((row) => row.innerHTML),"
                " document.getElementById('text').value, "
                " document.getElementById('preview').scrollHeight]")
            # The box's first screen, at least as many lines as the preview's.
            self.assertTrue(whole[1].startswith(box))
            self.assertGreaterEqual(box.count("\n") + 1, len(rows))
            self.assertLess(height, whole[2] / 2)
            self.assertGreater(len(rows), 10)
            self.assertEqual(rows, whole[0][:len(rows)])
            self.assertRegex(rows[0], "^<span>0?: caf\u00e9 </span><mark")
            self.assertIn(">oe</mark>", rows[0])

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
        self.choose("encoding", "bytes")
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
            # An old Mac's lines end with CR alone: Mac Roman, unless UTF-8.
            "oldmac.txt": ("Größe\rder Welt".encode("mac_roman"), "Mac Roman",
                           b" Gr\xf6\xdfe\r der Welt\x00\xe0"),
            "newmac.txt": ("Größe\rder Welt".encode(), "UTF-8", b" Gr\xf6\xdfe\r der Welt\x00\xe0"),
            "pc.txt": ("Größe\r\nder Welt".encode("cp1252"), "Windows-1252",
                       b" Gr\xf6\xdfe\r der Welt\x00\xe0"),
        }
        for name, (data, used, body) in cases.items():
            with self.subTest(name):
                self.open_file(data, name)
                self.assertEqual(self.element("encoding-used").text, used)
                download = self.download()
                self.assertEqual(body_of(download), body)
                self.expect_valid(download, name=os.path.splitext(name)[0][:8])
        # Mac Roman can be chosen too.
        self.open_file("Größe".encode("mac_roman"), "chosen.txt")
        self.assertIn("Mac Roman (old Mac files)",
                      [o.text for o in Select(self.element("encoding")).options])
        Select(self.element("encoding")).select_by_value("macintosh")
        self.settled()
        self.assertEqual(self.element("encoding-used").text, "Mac Roman")
        self.assertEqual(self.element("text").get_attribute("value"), "Größe")

    def test_a_huge_file_is_refused_at_once_and_the_page_stays_usable(self):
        notes = "中文笔记，第一章。\n".encode("utf-8")  # 28 bytes
        self.type_text("before")
        path = os.path.join(self.files.name, "chinese.txt")
        with open(path, "wb") as f:
            f.write(notes * (20_000_000 // len(notes)))
        self.element("file").send_keys(path)
        WebDriverWait(self.browser, 10).until(lambda b: "chinese.txt" in self.message())
        self.assertTrue(self.message().startswith(
            "chinese.txt is too long for a TI-89 text variable"), self.message())
        self.assertEqual(self.element("text").get_attribute("value"), "before")
        self.open_file(b"small", "small.txt")
        self.assertEqual(body_of(self.download()), b" small\x00\xe0")
        self.assertEqual(self.element("file-name").text, "small.txt")
        self.set_text("a" * 2_000_000)
        self.assertTrue(self.message().startswith("text is too long for a TI-89 text variable"))
        self.assertEqual(self.severe_logs(), [])

    def test_a_browser_that_cannot_start_the_core_says_what_to_do(self):
        # No WebAssembly (or blocked), or too old to unzip the core.
        for missing in ("WebAssembly", "DecompressionStream"):
            with self.subTest(missing=missing):
                script = self.browser.execute_cdp_cmd(
                    "Page.addScriptToEvaluateOnNewDocument",
                    {"source": "delete window.%s;" % missing})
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

    def shown_preview_lines(self):
        """The text of the preview's lines the student sees now: each row
        in the preview's box and the window, read where it is drawn."""
        return self.browser.execute_script("""
            const box = document.getElementById('preview').getBoundingClientRect();
            const top = Math.max(box.top, 0), bottom = Math.min(box.bottom, innerHeight);
            const seen = [];
            for (let y = top + 4; y < bottom - 4; y += 4) {
              const row = document.elementFromPoint(box.left + 30, y)?.closest('.line');
              const text = row && row.firstChild ? row.firstChild.textContent : null;
              if (text !== null && seen[seen.length - 1] !== text) seen.push(text);
            }
            return seen;""")

    def test_a_long_preview_draws_the_lines_in_view_wherever_it_is_scrolled(self):
        # 3,000 lines: only about a screen's worth are built, yet each
        # scroll shows its own lines, in the preview's own scroll on a wide
        # screen and in the window's on a phone.
        self.set_text("\n".join("line %d" % i for i in range(3000)))
        self.settled()
        for width, scroller in ((1280, "document.getElementById('preview')"),
                                (390, "document.scrollingElement")):
            with self.subTest(width=width):
                self.browser.set_window_size(width, 800)
                for where, expected in ((0.5, "line 15"), (1, "line 2999")):
                    self.browser.execute_script(
                        "const s = %s, p = document.getElementById('preview');"
                        "s.scrollTop = s === p ? (p.scrollHeight - p.clientHeight) * arguments[0]"
                        " : p.offsetTop + p.offsetHeight * arguments[0] - innerHeight / 2;" % scroller,
                        where)
                    shown = []
                    WebDriverWait(self.browser, 5).until(
                        lambda b: shown.append(self.shown_preview_lines()) or
                        any(line.startswith(expected) for line in shown[-1]))
                    numbers = [int(line.split()[1]) for line in shown[-1]]
                    self.assertEqual(numbers, list(range(numbers[0], numbers[0] + len(numbers))))
                    drawn = self.browser.execute_script(
                        "return document.querySelectorAll('#preview .line').length")
                    self.assertLess(drawn, 600)
                # A key at the end shows in the last line, where it is drawn.
                self.browser.execute_script(
                    "const t = document.getElementById('text'); t.value += '!';"
                    "t.dispatchEvent(new Event('input', {bubbles: true}));")
                self.settled()
                WebDriverWait(self.browser, 5).until(
                    lambda b: "line 2999!" in self.shown_preview_lines())
                self.browser.execute_script(
                    "const t = document.getElementById('text'); t.value = t.value.slice(0, -1);"
                    "t.dispatchEvent(new Event('input', {bubbles: true}));")
                self.settled()
        self.browser.set_window_size(900, 1200)

    def test_opening_the_note_in_the_box_as_it_converts_keeps_its_preview(self):
        # A key, then at once Open on the same note: the conversion of the
        # key answers after the preview was emptied, and the next one must
        # still change the right lines.
        # Then the same with another note, whose first line is the first
        # note's as the key makes it: the key's conversion, not shown,
        # must still count.
        text = "\n".join("line %d" % i for i in range(3000))
        self.set_text(text)
        key_then_open = """
            const [which, done] = arguments;
            const area = document.getElementById('text');
            area.focus();
            area.setSelectionRange(4, 4);
            document.execCommand('insertText', false, '!');
            setTimeout(() => {
              document.querySelectorAll("#notes button[aria-label^='Open']")[which].click();
              done();
            });"""
        self.browser.execute_async_script(key_then_open, 0)
        self.settled()
        self.assertNotIn("couldn't be converted", self.element("message").text)
        lines = self.shown_preview_lines()
        self.assertGreater(len(lines), 5)
        self.assertEqual(lines, ["line! 0"] + ["line %d" % i for i in range(1, len(lines))])
        self.element("new-note").click()
        self.set_text(text.replace("line 0\nline 1\n", "line! 0\nline 1 of the other\n"))
        self.click_note("Open", "notes (typed)")
        self.set_text(text)
        self.browser.execute_async_script(key_then_open, 1)
        self.settled()
        self.assertEqual(self.shown_preview_lines()[:2], ["line! 0", "line 1 of the other"])

    def fail_once(self, op):
        """Makes the worker fail on the next request of `op`, as it would
        on running out of memory: it is sent as a request it lacks."""
        self.browser.execute_script("""
            const [op] = arguments;
            const send = Worker.prototype.postMessage;
            let failed = false;
            Worker.prototype.postMessage = function (message, ...rest) {
              if (message.op === op && !failed) {
                failed = true;
                message = {...message, op: 'no such request'};
              }
              return send.call(this, message, ...rest);
            };""", op)

    def test_a_files_text_that_fails_to_come_is_told_and_the_next_open_works(self):
        # The worker fails as it gives the box a file's text (as when its
        # memory runs out): the page must say so rather than wait for ever,
        # and the next try, on a fresh core, must work.
        self.fail_once("shown")
        self.open_file(b"x = 1\r\ny = 2\r\n", "fails.txt")
        self.assertEqual(self.message(), "fails.txt couldn't be converted: the converter failed. "
                         "Try a smaller file, or reload the page.")
        self.click_note("Open", "fails.txt")
        self.assertEqual(self.element("text").get_attribute("value"), "x = 1\ny = 2\n")
        self.assertEqual(self.shown_preview_lines(), ["x = 1", "y = 2"])
        self.assertNotIn("couldn't", self.message())

    def test_a_failure_as_files_are_read_is_told_and_the_next_open_works(self):
        # The worker fails as it names a file's note: the page must say so
        # and start a fresh core, rather than leave the converter gone.
        self.fail_once("variable")
        self.drop([("a.txt", b"a\n"), ("b.txt", b"b\n")])
        self.assertEqual(self.message(), "a.txt, b.txt couldn't be converted: the converter "
                         "failed. Try a smaller file, or reload the page.")
        self.open_file(b"x = 1\r\ny = 2\r\n", "works.txt")
        self.assertEqual(self.shown_preview_lines(), ["x = 1", "y = 2"])
        self.assertNotIn("couldn't", self.message())

    def test_a_files_first_screen_that_fails_before_its_note_is_made_is_told(self):
        # A file opened alone has its first screen cut while its note is
        # made. If the worker fails on it before the box can take it, the
        # page must still say so, rather than wait for ever, and the next
        # try must work.
        self.set_text("typed note")
        self.hold("variable")
        self.fail_once("shown")
        self.drop([("fails.txt", b"x = 1\r\ny = 2\r\n")])
        self.assertEqual(self.message(), "fails.txt couldn't be converted: the converter failed. "
                         "Try a smaller file, or reload the page.")
        self.assertEqual(self.element("text").get_attribute("value"), "typed note")
        self.browser.execute_script("letGo()")
        self.open_file(b"x = 1\r\ny = 2\r\n", "works.txt")
        self.assertEqual(self.element("text").get_attribute("value"), "x = 1\ny = 2\n")
        self.assertEqual(self.shown_preview_lines(), ["x = 1", "y = 2"])
        self.assertNotIn("couldn't", self.message())

    def test_a_files_first_screen_cut_ahead_fills_only_its_own_box(self):
        # A file opened alone has its first screen cut while its note is
        # made; if the student edits the note in the box meanwhile, another
        # file's, the box keeps that note and must show its text, not the
        # new file's.
        self.open_file(b"first file\n", "first.txt")
        self.hold("variable")
        self.drop([("second.txt", b"second file\n")], wait=False)
        self.wait_held("variable")
        self.element("variable").send_keys("x")
        self.browser.execute_script("letGo()")
        self.settled()
        self.assertEqual(self.element("text").get_attribute("value"), "first file\n")
        self.assertEqual(self.shown_preview_lines(), ["first file"])
        self.click_note("Open", "second.txt")
        self.assertEqual(self.element("text").get_attribute("value"), "second file\n")
        self.assertEqual(self.shown_preview_lines(), ["second file"])

    def hold(self, *ops):
        """Holds the worker's requests of each of `ops`, as a slow machine
        would, until the page's `release(op)` (or of the first `count`);
        `held[op]` lists them."""
        self.browser.execute_script("""
            const send = Worker.prototype.postMessage;
            window.held = Object.fromEntries(arguments[0].map((op) => [op, []]));
            window.release = (op, count = Infinity) =>
              held[op].splice(0, count).forEach(([worker, args]) => send.apply(worker, args));
            // Sends what is held, and holds nothing more.
            window.letGo = () => {
              Worker.prototype.postMessage = send;
              Object.keys(held).forEach((op) => release(op));
            };
            Worker.prototype.postMessage = function (message, ...rest) {
              if (!(message.op in held)) return send.call(this, message, ...rest);
              held[message.op].push([this, [message, ...rest]]);
            };""", list(ops))

    def release(self, op, count=None):
        """Sends the held requests of `op` (the first `count`), and waits
        until the page has taken their answers."""
        ids = self.browser.execute_script(
            "const [op, count] = arguments;"
            "const ids = held[op].slice(0, count ?? Infinity).map(([, [message]]) => message.id);"
            "release(op, count ?? Infinity); return ids;", op, count)
        WebDriverWait(self.browser, 10, POLL).until(lambda b: b.execute_script(
            "return arguments[0].every((id) => !bridge.open.has(id))", ids))

    def after_frames(self):
        """Waits until a frame after the next has painted, and what the
        page put off until after a paint has run."""
        self.browser.execute_async_script(
            "requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(arguments[0])))")

    def keys_into_box(self, keys):
        """Types as the student does, into the box whether it takes keys or not."""
        ActionChains(self.browser).click(self.element("text")).send_keys(keys).perform()

    def wait_held(self, op):
        WebDriverWait(self.browser, 10).until(
            lambda b: b.execute_script("return held[arguments[0]].length", op) > 0)

    def test_a_key_typed_while_a_files_text_comes_leaves_the_file_whole(self):
        # The box is empty until the file's text comes: a key typed then
        # would make the note that one key, and drop the file.
        text = "".join("line %d\n" % i for i in range(400))
        self.hold("shown")
        self.open_file(text.encode(), "long.txt", wait=False)
        self.keys_into_box("typed")
        self.browser.execute_script("release('shown')")
        self.settled()
        # Longer than a screen: its first screen comes first, then the rest.
        self.assertEqual(self.element("text").get_attribute("value"), text)
        self.assertIn("Showing", self.element("file-chosen").text)
        self.assertNotIn("edited", self.notes()[0])
        self.assertIsNone(self.element("text").get_attribute("readonly"))
        self.element("text").send_keys("x")
        self.settled()
        self.assertIn("Edited from", self.element("file-chosen").text)

    def test_a_files_text_that_comes_after_another_note_took_the_box_is_not_shown(self):
        # Files read again take the box's place while the box still waits
        # for the text of the note it showed: that text must not fill the
        # box, nor let a key into it, as the box is now the new note's.
        first = "".join("old %d\n" % i for i in range(400))
        self.open_file(first.encode(), "long.txt")
        self.settled()
        self.hold("shown", "variable")
        Select(self.element("model")).select_by_value("ti92p")
        self.drop([("long.txt", b"read again\n"), ("other.txt", b"other\n")], wait=False)
        # long.txt's note is made again, and in the box; other.txt waits.
        self.wait_held("variable")
        self.release("variable")
        self.wait_held("variable")
        self.release("shown")
        self.after_frames()
        self.keys_into_box("typed")
        self.browser.execute_script("letGo()")
        self.settled()
        self.assertEqual(self.element("text").get_attribute("value"), "read again\n")
        notes = self.notes()
        self.assertEqual(len(notes), 2)
        self.assertFalse(any("edited" in line for line in notes), notes)

    def test_a_files_text_in_an_encoding_no_longer_chosen_is_not_shown(self):
        # The encoding changes twice before the text comes: the text in the
        # first must not fill the box, nor let a key into it, while the box
        # waits for the text in the second.
        data = b"".join(b"line %d \x9c\n" % i for i in range(400))
        self.open_file(data, "pages.txt")
        self.hold("shown")
        Select(self.element("encoding")).select_by_value("windows-1250")
        Select(self.element("encoding")).select_by_value("windows-1251")
        self.release("shown", 1)
        self.after_frames()
        self.keys_into_box("typed")
        self.browser.execute_script("letGo()")
        self.settled()
        self.assertEqual(self.element("text").get_attribute("value"), data.decode("cp1251"))
        self.assertIn("Showing", self.element("file-chosen").text)

    def test_a_note_opened_as_a_files_first_screen_shows_keeps_the_box(self):
        # A long file's box takes the rest of its text a frame after its
        # first screen; a note opened in that frame keeps the box.
        self.set_text("typed note")
        text = "".join("line %d\n" % i for i in range(400))
        self.browser.execute_script("""
            const frame = window.requestAnimationFrame;
            window.requestAnimationFrame = (callback) => frame((time) => {
              const box = document.getElementById('text');
              if (box.readOnly && box.value.length > 0) {
                window.requestAnimationFrame = frame;
                document.querySelector("#notes button[aria-label='Open notes (typed)']").click();
              }
              callback(time);
            });""")
        self.drop([("long.txt", text.encode())])
        self.settled()
        self.assertEqual(self.element("text").get_attribute("value"), "typed note")
        self.assertIsNone(self.element("text").get_attribute("readonly"))
        self.click_note("Open", "long.txt")
        self.assertEqual(self.element("text").get_attribute("value"), text)

    def test_a_key_as_the_converter_starts_afresh_is_converted(self):
        # A conversion fails; a key then comes before the fresh core is
        # ready, and must be converted, not fail in turn.
        self.set_text("x = 1")
        self.fail_once("convert")
        self.browser.execute_async_script("""
            const done = arguments[0];
            const area = document.getElementById('text');
            const key = (letter) => {
              area.focus();
              area.setSelectionRange(area.value.length, area.value.length);
              document.execCommand('insertText', false, letter);
            };
            const message = document.getElementById('message');
            new MutationObserver((_, watch) => {
              if (!message.textContent.includes("couldn't be converted")) return;
              watch.disconnect();
              key('3');
              done();
            }).observe(message, {childList: true, subtree: true, characterData: true});
            key('2');""")
        self.assertNotIn("couldn't", self.message())
        self.assertEqual(self.shown_preview_lines(), ["x = 123"])

    def test_a_files_preview_keeps_its_place_when_the_model_changes(self):
        # Only an empty preview takes a file's first screen first: one
        # scrolled to its middle stays there.
        self.open_file("\n".join("line %d" % i for i in range(3000)).encode(), "long.txt")
        self.browser.set_window_size(1280, 800)
        try:
            self.settled()
            self.browser.execute_script(
                "const p = document.getElementById('preview');"
                "p.scrollTop = (p.scrollHeight - p.clientHeight) / 2;")
            WebDriverWait(self.browser, 5).until(
                lambda b: "line 1500" in self.shown_preview_lines())
            self.choose("model", "ti92p")
            self.assertIn("line 1500", self.shown_preview_lines())
        finally:
            self.browser.set_window_size(900, 1200)

    def test_a_long_preview_prints_every_line(self):
        self.set_text("\n".join("line %d" % i for i in range(3000)))
        self.settled()
        every = ["line %d" % i for i in range(3000)]
        lines = "return [...document.querySelectorAll('#preview .line')].map(l => l.textContent)"
        # Printed: what the page holds as it prints, read after its own
        # preparation.
        self.browser.execute_script(
            "window.printed = null; addEventListener('beforeprint', () => { printed = "
            "[...document.querySelectorAll('#preview .line')].map(l => l.textContent); });")
        self.browser.execute_cdp_cmd("Page.printToPDF", {})
        self.assertEqual(self.browser.execute_script("return printed"), every)
        self.assertLess(len(self.browser.execute_script(lines)), 600)
        # Shown as on paper.
        try:
            self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
            WebDriverWait(self.browser, 5).until(
                lambda b: len(b.execute_script(lines)) == 3000)
            self.assertEqual(self.browser.execute_script(lines), every)
        finally:
            self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
        WebDriverWait(self.browser, 5).until(lambda b: len(b.execute_script(lines)) < 600)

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
            # Small phones, whatever the names: a file's, with or without a
            # break in it, and a variable's as typed.
            long = "Thermodynamik_Zusammenfassung_Kapitel_Eins_bis_Vier_Wintersemester"
            for width, name in ((320, "a-rather-long-file-name-for-a-small-screen.txt"),
                                (390, long + ".txt")):
                self.browser.set_window_size(width, 640)
                self.open_file(b"x", name)
                self.set_field("variable", long)
                self.assertIn("is cut to the 8 characters", self.message())
                self.open_file(b"y", "2" + name)
                self.click_note("Remove", "2" + name)  # the Undo button names it
                sizes = self.browser.execute_script(
                    "return [document.documentElement.scrollWidth, "
                    "document.documentElement.clientWidth]")
                self.assertLessEqual(sizes[0], sizes[1], "the page scrolls sideways")
        finally:
            self.browser.set_window_size(900, 1200)

    def test_keys_typed_as_the_page_starts_are_kept(self):
        # Typed before the page draws its notes, on each load: on a first
        # visit, the empty note takes them.
        self.use_fake_usb(source="document.addEventListener('DOMContentLoaded', () => {"
                          "const a = document.getElementById('text'); if (!a) return;"
                          "a.value = 'early'; a.dispatchEvent(new Event('input')); });")
        self.assertEqual(len(self.notes()), 1)
        self.assertEqual(body_of(self.download()), b" early\x00\xe0")
        # Then a note of their own, the kept notes left as they were.
        self.open_file(b"kept", "kept.txt")
        self.load()
        self.assertEqual([n.split("bytes")[0] for n in self.notes()],
                         ["main\\notestyped8 ", "main\\keptfrom kept.txt7 ",
                          "main\\notes2typed8 "])
        self.assertEqual(self.element("text").get_attribute("value"), "early")
        self.click_note("Open", "kept.txt")
        self.assertEqual(body_of(self.download()), b" kept\x00\xe0")

    def test_keys_typed_as_the_page_starts_show_before_the_worker_answers(self):
        # The worker answers a second late: the page's own core shows the
        # keys meanwhile, each as it comes, with no menu filled yet; the
        # note they then make keeps that line of the preview, not drawn
        # again (or emptied first).
        script = self.browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": "window.wexalAnswerDelay = 1000;"
                      "document.addEventListener('DOMContentLoaded', () => {"
                      "const a = document.getElementById('text'); if (!a) return;"
                      "a.value = 'ear'; a.dispatchEvent(new Event('input')); });"})
        self.addCleanup(self.browser.execute_cdp_cmd, "Page.removeScriptToEvaluateOnNewDocument",
                        {"identifier": script["identifier"]})
        self.browser.get("file://" + PAGE)
        line = ("const line = document.querySelector('#preview .line');"
                "return [line && line.textContent, document.getElementById('model').length];")
        WebDriverWait(self.browser, 10, POLL).until(
            lambda b: b.execute_script(line)[0] == "ear")
        self.assertEqual(self.browser.execute_script(line), ["ear", 0])
        self.browser.execute_script("const a = document.getElementById('text');"
                                    "a.value = 'early'; a.dispatchEvent(new Event('input'));")
        WebDriverWait(self.browser, 10, POLL).until(
            lambda b: b.execute_script(line)[0] == "early")
        self.assertEqual(self.browser.execute_script(line), ["early", 0])
        self.browser.execute_script("document.querySelector('#preview .line').dataset.early = ''")
        WebDriverWait(self.browser, 10, POLL).until(
            lambda b: b.find_element(By.ID, "download").get_attribute("href"))
        self.assertEqual(self.preview(), ["early"])
        self.assertTrue(self.browser.execute_script(
            "return 'early' in document.querySelector('#preview .line').dataset"))
        self.assertEqual(body_of(self.download()), b" early\x00\xe0")

    def nearby(self):
        """The lines around the cursor under the box, the cursor's marked by
        '>', changed parts in brackets; and whether all of them are in the
        window."""
        self.settled()
        return self.browser.execute_script("""
            const nearby = document.getElementById('nearby');
            const box = nearby.getBoundingClientRect();
            return [[...nearby.querySelectorAll('.line')].map(line =>
              (line.classList.contains('cursor') ? '>' : '') +
              [...line.querySelectorAll('span:not(.flag):not(.said), mark')].map(part =>
                part.tagName === 'MARK' ? '[' + part.textContent + ']' : part.textContent
              ).join('')),
              box.height > 0 && box.top >= 0 && box.bottom <= innerHeight];""")

    def expect_nearby(self, expected):
        """Waits for the lines around the cursor to be drawn as a key moved
        it, then compares them."""
        try:
            WebDriverWait(self.browser, 5).until(lambda b: self.nearby() == expected)
        except TimeoutException:
            pass
        self.assertEqual(self.nearby(), expected)

    def test_on_a_phone_the_lines_at_the_cursor_stay_in_sight_and_messages_by_the_box(self):
        try:
            # A phone with its keyboard open: the window is short.
            self.browser.set_window_size(390, 420)
            self.set_text("\n".join("line %d" % i for i in range(40)))
            area = self.element("text")
            area.click()
            area.send_keys(Keys.CONTROL, Keys.HOME)
            area.send_keys(*[Keys.ARROW_DOWN] * 20, Keys.END)
            self.expect_nearby([["line 19", ">line 20", "line 21"], True])
            area.send_keys(" ≈ 3")
            self.expect_nearby([["line 19", ">line 20 [?] 3", "line 21"], True])
            area.send_keys(Keys.CONTROL, Keys.HOME)
            self.expect_nearby([[">line 0", "line 1", "line 2"], True])
            # The message about the box stands by it, above a long list of
            # notes, on a phone and on a wide screen (which needs no lines
            # under the box).
            self.open_files([("n%02d.txt" % i, b"x") for i in range(25)])
            self.set_text("“quoted”")
            for width in (390, 1280):
                self.browser.set_window_size(width, 900)
                tops = self.browser.execute_script(
                    "return ['variable', 'message', 'changes-section', 'notes'].map(id =>"
                    " document.getElementById(id).getBoundingClientRect().top)")
                self.assertEqual(sorted(tops), tops, width)
                self.assertLess(tops[1] - tops[0], 120, width)
            area.click()
            self.assertEqual(self.nearby()[0], [])
        finally:
            self.browser.set_window_size(900, 1200)

    def test_a_key_shows_in_the_preview_in_the_task_that_types_it(self):
        # Drawn before the key's task ends, the preview shows the key in
        # the frame the box does, in a long note too; the whole note's
        # conversion then agrees.
        self.set_text("\n".join("line %d “quoted”" % i for i in range(3000)))
        key = """
            const [at, key] = arguments;
            const area = document.getElementById('text');
            area.focus();
            const where = area.value.indexOf(at) + at.length;
            area.setSelectionRange(where, where);
            document.execCommand('insertText', false, key);
            return [...document.querySelectorAll('#preview .line')].map(line =>
              [...line.querySelectorAll('span:not(.flag):not(.said), mark')].map(part =>
                part.tagName === 'MARK' ? '[' + part.textContent + ']' : part.textContent
              ).join('')).find((text) => text.startsWith(at));"""
        self.assertEqual(self.browser.execute_script(key, "line 5", " ≤"), 'line 5 ≤ ["]quoted["]')
        self.assertEqual(self.preview()[4:7],
                         ['line 4 ["]quoted["]', 'line 5 ≤ ["]quoted["]', 'line 6 ["]quoted["]'])
        # A key that makes a line waits for the whole note's conversion.
        self.assertEqual(self.browser.execute_script(key, "line 7", "\n"),
                         'line 7 ["]quoted["]')
        self.assertEqual(self.preview()[7:9], ["line 7", ' ["]quoted["]'])

    def test_a_file_chosen_again_is_read_again(self):
        self.open_file(b"first", "again.txt")
        self.assertEqual(body_of(self.download()), b" first\x00\xe0")
        self.open_file(b"second", "again.txt")
        self.assertEqual(body_of(self.download()), b" second\x00\xe0")

    def test_utf8_with_a_byte_order_mark(self):
        self.open_file("\ufeffcafé\n≤ 2".encode("utf-8"))
        self.assertEqual(self.element("encoding-used").text, "UTF-8")
        # The mark is no character of the text: the box shows none, chosen or found.
        self.assertEqual(self.element("text").get_attribute("value"), "café\n≤ 2")
        Select(self.element("encoding")).select_by_value("utf8")
        self.settled()
        self.assertEqual(self.element("text").get_attribute("value"), "café\n≤ 2")
        Select(self.element("encoding")).select_by_value("auto")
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
        for size, shown in ((31457280, "31,457,280"), (300000, "300,000"),
                            ((1 << 20) + 1, "1,048,577"), (1 << 20, "1,048,576")):
            with self.subTest(size):
                path = os.path.join(self.files.name, "big.txt")
                with open(path, "wb") as f:
                    f.write(b"ab\x1a" if size > 1 << 20 else b"a")
                    f.truncate(size)
                self.type_text("kept")
                self.element("file").send_keys(path)
                WebDriverWait(self.browser, 10).until(lambda b: "big.txt" in self.message())
                self.assertEqual(self.message(), "big.txt is too long for a TI-89 text "
                                 "variable: " + shown + " bytes; a text variable holds at most "
                                 "65,533")
                if size > 1 << 20:
                    # Refused at once: no note, and the box keeps what it had.
                    self.assertEqual(self.element("message").get_attribute("role"), "alert")
                    self.assertEqual(len(self.notes()), 1)
                    self.assertEqual(self.element("text").get_attribute("value"), "kept")
                    self.assertEqual(body_of(self.download()), b" kept\x00\xe0")
                else:
                    # A note too long, to split.
                    self.assertIsNone(self.download())
                    self.assertEqual(len(self.notes()), 2)
                    self.element("clear-all").click()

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

    def test_a_file_name_cut_to_a_variable_name_is_told(self):
        with open(os.path.join(ROOT, "examples", "verylongname.txt"), "rb") as f:
            self.open_file(f.read(), "verylongname.txt")
        cut = ("The variable name verylongname is cut to the 8 characters a calculator name "
               "holds: verylong")
        self.assertIn(cut, self.message())
        self.assertEqual(self.element("download").get_attribute("download"), "main.verylong.89t")
        # Still its name once the text is edited; a name typed over it is its own.
        self.element("text").send_keys("!")
        self.assertIn(cut, self.message())
        self.set_field("variable", "kinemat")
        self.assertNotIn("is cut to", self.message())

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
        # That text is the core's script, the first part of the page's own:
        # the page holds it once.
        with open(os.path.join(ROOT, "web", "page", "core.js"), encoding="utf-8") as f:
            core = f.read()
        self.assertEqual(self.browser.execute_script(
            "const page = document.getElementById('page-script');"
            "return page.textContent.slice(0, Number(page.dataset.workerLength))"), "\n" + core)
        with open(PAGE, encoding="utf-8") as f:
            self.assertEqual(f.read().count(core), 1)


    # Models, calculator files and groups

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
        self.load()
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
        self.choose("group-folders", "one")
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
        self.click_note("Open", "b.txt")
        self.assertEqual(self.element("text").get_attribute("value"), "sécond")
        self.element("text").send_keys("!")
        self.settled()
        read = tifiles_read(self.link_bytes("download-group"), ".89g")
        self.assertEqual(read["entries"][1][3], text_data(b" s\xe9cond!\x00\xE0"))
        # The worker keeps the group's files: a note removed and put back,
        # and a worker started afresh, leave none out.
        everything = read["entries"]
        self.click_note("Remove", "a.txt")
        self.assertEqual(tifiles_read(self.link_bytes("download-group"), ".89g")["entries"],
                         everything[1:])
        self.element("undo").click()
        self.assertEqual(tifiles_read(self.link_bytes("download-group"), ".89g")["entries"],
                         everything)
        self.fail_once("convert")
        self.element("text").send_keys("?")
        self.assertIn("couldn't be converted", self.message())
        self.element("text").send_keys(Keys.BACKSPACE)
        self.assertEqual(tifiles_read(self.link_bytes("download-group"), ".89g")["entries"],
                         everything)

    def test_a_link_used_as_the_page_updates_hands_over_what_it_ends_at(self):
        # A key typed, its conversion not yet answered: the box's note and
        # the group still have the text before it. Each link waits for the
        # update, then gives the files of the text typed.
        self.type_text("ab")
        self.browser.execute_script("""
            window.handed = [];
            document.addEventListener('click', (event) => {
              if (!['download', 'download-group'].includes(event.target.id)) return;
              handed.push([event.target.id, event.defaultPrevented, event.target.href]);
              event.preventDefault();
            });""")
        self.hold("convert")
        self.element("text").send_keys("c")
        self.wait_held("convert")
        for id in ("download", "download-group"):
            self.browser.execute_script("document.getElementById(arguments[0]).click()", id)
        self.browser.execute_script("letGo()")
        self.settled()
        WebDriverWait(self.browser, 10, POLL).until(
            lambda b: b.execute_script(
                "return handed.filter(([, prevented]) => !prevented).length") == 2)
        handed = self.browser.execute_script("return handed")
        self.assertEqual([(id, prevented) for id, prevented, _ in handed],
                         [("download", True), ("download-group", True),
                          ("download", False), ("download-group", False)])
        single = base64.b64decode(handed[2][2].split(",", 1)[1])
        self.assertEqual(single, self.download())
        self.assertEqual(body_of(single), b" abc\x00\xe0")
        group = base64.b64decode(handed[3][2].split(",", 1)[1])
        self.assertEqual(group, self.link_bytes("download-group"))
        self.assertEqual(tifiles_read(group, ".89g")["entries"][0][3], text_data(b" abc\x00\xe0"))

    def test_every_problem_is_named_at_once_and_stays_on_its_line(self):
        self.open_files([("notes.txt", b"one"), ("NOTES.md", b"two"),
                         ("big.txt", b"x" * 70000), ("ok.txt", b"fine"), (".profile", b"x"),
                         ("2nd.txt", b"y"), ("other.txt", b"o"), ("OTHER.md", b"p")])
        notes = self.notes()
        self.assertIn("big.txt is too long for a TI-89 text variable", notes[2])
        self.assertIn(".profile gives no variable name", notes[4])
        self.assertIn("2nd may be refused by the calculator", notes[5])
        self.assertNotIn("bytes", notes[3].split("from ok.txt")[1].split("Open")[1])
        self.assertIsNone(self.link_bytes("download-group"))
        self.assertEqual(self.element("notes-message").text.split("\n"), [
            "Too long for one variable: big.txt: split or shorten it",
            "No name, or a name the calculator refuses: .profile and 2nd.txt: see their lines",
            "notes.txt and NOTES.md would both be main\\NOTES on the calculator: give one "
            "another name",
            "other.txt and OTHER.md would both be main\\OTHER on the calculator: give one "
            "another name"])
        for name in ("big.txt", ".profile"):
            self.click_note("Remove", name)
        self.assertEqual(len(self.notes()), 6)
        self.assertIsNone(self.link_bytes("download-group"))
        self.click_note("Open", "NOTES.md")
        self.set_field("variable", "second")
        self.click_note("Open", "OTHER.md")
        self.set_field("variable", "third")
        read = tifiles_read(self.link_bytes("download-group"), ".89g")
        self.assertEqual([entry[1] for entry in read["entries"]],
                         ["notes", "second", "ok", "2nd", "other", "third"])

    def test_removing_a_note_before_the_one_in_the_box_keeps_the_box_on_it(self):
        self.open_files([("a.txt", b"a"), ("b.txt", b"b"), ("c.txt", b"c")])
        self.click_note("Open", "c.txt")
        self.click_note("Remove", "a.txt")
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
        self.choose("group-folders", "one")
        self.open_file(command_line_file(b"x", "x.txt", "math"), "math.x.89t")
        self.assertEqual(self.element("folder").get_attribute("value"), "math")
        self.assertEqual(self.element("download").get_attribute("download"), "math.x.89t")

    def test_a_group_file_opens_as_its_texts_and_leaves_the_rest_out(self):
        entries = self.every_code_entries() + [("main", "game", 0x12, b"\x00\x04\x01\x02\xE5\xDC")]
        for value, _, _, extension in MODELS:
            with self.subTest(model=value):
                group = tifiles_write(value, entries, extension)
                self.element("clear-all").click()
                self.open_files([("class" + extension, group)])
                self.assertEqual(self.element("model").get_attribute("value"), value)
                self.assertEqual(len(self.notes()), 2)
                self.assertIn("class%s: main\\game (a program) is not a text: it is left out"
                              % extension, self.message())
                out = tifiles_read(self.link_bytes("download-group"), extension)
                self.assertEqual(out["model"], value)
                self.assertEqual(out["checksum"], "ok")
                self.assertEqual(sorted(out["entries"]),
                                 sorted((f, n, str(t), d) for f, n, t, d in entries[:2]))


    # The notes, kept

    def drop(self, files, delay_ms=0, wait=True):
        """Drops files on the page, (name, data) each; their reading takes
        `delay_ms` longer, as on a slow disk. `wait`: False where the test
        acts while they are read."""
        with self.updated(wait):
            self.browser.execute_script("""
            const [files, delay] = arguments;
            if (delay) {
              const read = Blob.prototype.arrayBuffer;
              Blob.prototype.arrayBuffer = function () {
                return new Promise((done) => setTimeout(done, delay)).then(() => read.call(this));
              };
            }
            const data = new DataTransfer();
            for (const [name, bytes] of files) data.items.add(new File([new Uint8Array(bytes)], name));
            document.querySelector('h1').dispatchEvent(
              new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));""",
                [[name, list(data)] for name, data in files], delay_ms)

    def test_each_file_adds_a_note_with_its_own_name(self):
        physics = tifiles_write("ti89", [("main", "physics", 11, text_data(b" F=ma\x00\xE0"))],
                                ".89t")
        self.type_text("typed first")
        self.open_file(physics, "marks.89t")
        self.open_file("Le théorème".encode(), "francais.txt")
        notes = self.notes()
        self.assertEqual(len(notes), 3, notes)
        self.assertTrue(notes[0].startswith("main\\notestyped"), notes)
        self.assertTrue(notes[1].startswith("main\\physicsfrom marks.89t"), notes)
        self.assertTrue(notes[2].startswith("main\\francaisfrom francais.txt"), notes)
        self.assertEqual(self.element("variable").get_attribute("value"), "francais")
        self.assertEqual(self.element("download").get_attribute("download"), "main.francais.89t")
        self.click_note("Open", "marks.89t")
        self.assertEqual(tifiles_read(self.download())["entries"],
                         tifiles_read(physics)["entries"])
        self.assertEqual(self.focused(), "text")
        # A first visit's empty note is not kept when files come in.
        self.forget_kept()
        self.load()
        self.assertEqual(len(self.notes()), 1)
        self.open_files([("a.txt", b"a"), ("b.txt", b"b")])
        self.assertEqual([n.split("from")[0] for n in self.notes()], ["main\\a", "main\\b"])

    def test_files_of_one_name_chosen_together_are_two_notes(self):
        self.open_files([("chapter1/notes.txt", b"first"), ("chapter2/notes.txt", b"second")])
        notes = self.notes()
        self.assertEqual([n.split("from")[0] for n in notes], ["main\\notes", "main\\notes"])
        self.assertIn("notes.txt and notes.txt would both be main\\notes on the calculator",
                      self.element("notes-message").text)
        self.assertEqual(body_of(self.download()), b" first\x00\xe0")
        self.browser.find_elements(By.CSS_SELECTOR, "#notes button[aria-label='Open notes.txt']")[1].click()
        self.assertEqual(body_of(self.download()), b" second\x00\xe0")

    def test_a_clash_is_flagged_on_each_line_with_a_free_name_for_each(self):
        self.open_files([("Physics.txt", b"F=ma"), ("physics.md", b"E=mc2"),
                         ("physics2.txt", b"taken")])
        self.assertIn("Physics.txt and physics.md would both be main\\physics",
                      self.element("notes-message").text)
        notes = self.notes()
        self.assertIn("physics.md would be main\\Physics on the calculator too: rename this "
                      "note, to Physics3 for example", notes[0])
        self.assertIn("Physics.txt would be main\\physics on the calculator too: rename this "
                      "note, to physics4 for example", notes[1])
        self.assertNotIn("rename", notes[2])
        # Taken, each suggestion ends the clash; neither makes another.
        self.click_note("Use physics4", "physics.md")
        self.assertEqual(self.focused(), "Open physics.md")
        self.assertNotIn("rename", "".join(self.notes()))
        self.assertEqual(self.element("notes-message").text, "")
        self.click_note("Open", "physics.md")
        self.assertEqual(self.element("variable").get_attribute("value"), "physics4")
        self.assertIsNotNone(self.link_bytes("download-group"))
        # The note in the box takes its free name as if typed.
        self.open_file(b"again", "PHYSICS.txt")
        self.click_note("Use PHYSICS5", "PHYSICS.txt")
        self.assertEqual(self.focused(), "variable")
        self.assertEqual(self.element("variable").get_attribute("value"), "PHYSICS5")
        self.assertEqual([n.split("from")[0] for n in self.notes()],
                         ["main\\Physics", "main\\physics4", "main\\physics2", "main\\PHYSICS5"])
        self.assertIsNotNone(self.link_bytes("download-group"))

    def test_new_notes_get_free_names_and_a_file_of_the_same_name_is_read_again(self):
        self.type_text("one")
        self.element("new-note").click()
        self.assertEqual(self.focused(), "text")
        self.type_text("two")
        self.element("new-note").click()
        self.type_text("three")
        self.assertEqual([n.split("typed")[0] for n in self.notes()],
                         ["main\\notes", "main\\notes2", "main\\notes3"])
        # Unedited, a file is read again into its note; edited, it comes as a new one.
        self.open_file(b"first", "chapter.txt")
        self.open_file(b"second", "chapter.txt")
        self.assertEqual(len(self.notes()), 4)
        self.assertEqual(body_of(self.download()), b" second\x00\xe0")
        self.element("text").send_keys("!")
        self.open_file(b"third", "chapter.txt")
        notes = self.notes()
        self.assertEqual(len(notes), 5)
        self.assertIn("from chapter.txt, edited", notes[3])
        self.assertEqual(body_of(self.download()), b" third\x00\xe0")

    def test_remove_undo_and_clear_all_lose_nothing_and_keep_the_focus(self):
        self.open_files([("a.txt", b"a"), ("b.txt", b"b"), ("c.txt", b"c")])
        self.click_note("Open", "b.txt")
        self.element("text").send_keys("!")
        # The key redraws b.txt's line: its Remove button is a new one.
        self.settled()
        self.click_note("Remove", "b.txt")
        self.assertEqual(len(self.notes()), 2)
        self.assertEqual(self.focused(), "Open c.txt")
        self.assertEqual(self.element("undo").text, "Undo: put back b.txt")
        self.click("undo")
        self.assertEqual(self.focused(), "Open b.txt")
        self.assertEqual([n.split("from")[0] for n in self.notes()],
                         ["main\\a", "main\\b", "main\\c"])
        self.assertEqual(self.element("text").get_attribute("value"), "b!")
        # A removed file's note comes back whole, though other files came in.
        self.click_note("Remove", "c.txt")
        self.open_file(b"other", "other.txt")
        self.click("undo")
        self.click_note("Open", "c.txt")
        self.assertEqual(body_of(self.download()), b" c\x00\xe0")
        self.click("clear-all")
        self.assertEqual(self.notes(), [])
        self.assertEqual(self.focused(), "new-note")
        # Nothing kept: the next visit starts with one empty note.
        self.load()
        self.assertEqual(len(self.notes()), 1)
        self.assertEqual(self.element("text").get_attribute("value"), "")
        # Undo after clearing puts every note back.
        self.open_files([("d.txt", b"d"), ("e.txt", b"e")])
        self.click("clear-all")
        self.click("undo")
        self.assertEqual(len(self.notes()), 2)
        for _ in range(2):
            self.browser.execute_script(
                "document.querySelector(\"#notes button[aria-label^='Remove']\").click()")
            self.settled()
        self.assertEqual(self.focused(), "new-note")

    def test_a_late_read_goes_into_its_own_note_and_leaves_the_box_alone(self):
        self.type_text("typed")
        self.drop([("slow.txt", b"slow text")], delay_ms=1500, wait=False)
        self.element("text").send_keys(" while it reads")
        WebDriverWait(self.browser, 10).until(lambda b: len(self.notes()) == 2)
        self.assertEqual(self.element("text").get_attribute("value"), "typed while it reads")
        self.assertEqual(body_of(self.download()), b" typed while it reads\x00\xe0")
        self.click_note("Open", "slow.txt")
        self.assertEqual(self.element("text").get_attribute("value"), "slow text")

    def test_a_note_read_again_as_the_student_does_something_else_keeps_the_box(self):
        # The box shows a file's note; that file comes again with another,
        # and as they are read the student changes a setting: the box
        # stays on the note, read again, rather than take the first new one.
        self.open_files([("chapter.txt", b"first"), ("other.txt", b"other")])
        self.drop([("new.txt", b"new"), ("chapter.txt", b"second")], delay_ms=1500, wait=False)
        self.choose("group-folders", "one")
        WebDriverWait(self.browser, 10).until(lambda b: len(self.notes()) == 3)
        self.assertEqual(self.element("file-name").text, "chapter.txt")
        self.assertEqual(self.element("text").get_attribute("value"), "second")
        self.assertEqual(body_of(self.download()), b" second\x00\xe0")

    def test_encodings_chosen_one_after_another_end_on_the_last(self):
        data = "café".encode("cp1252")
        self.open_file(data, "ctrl_z.txt")
        for value in ("utf8", "windows-1252", "bytes"):
            Select(self.element("encoding")).select_by_value(value)
        self.settled()
        self.assertEqual(self.element("encoding-used").text, "bytes")
        self.assertEqual(self.download(), command_line_file(data, "ctrl_z.txt"))

    def test_the_model_is_never_switched_silently(self):
        plus = tifiles_write("ti92p", [("main", "plus", 11, text_data(b" p\x00\xE0"))], ".9xt")
        self.open_file(plus, "plus.9xt")
        self.assertEqual(self.element("model").get_attribute("value"), "ti92p")
        self.assertIn("plus.9xt is written for the TI-92 Plus, as its file is; your choice, the "
                      "TI-89, applies to typed notes and text files.", self.message())
        self.open_file(b"text", "after.txt")
        self.assertEqual(self.element("model").get_attribute("value"), "ti89")
        self.assertEqual(self.element("download").get_attribute("download"), "main.after.89t")
        self.assertEqual(self.message(), "")
        # Changed while a calculator note is in the box, the model is that note's.
        self.click_note("Open", "plus.9xt")
        self.choose_model("v200")
        self.assertEqual(self.element("download").get_attribute("download"), "main.plus.v2t")
        self.click_note("Open", "after.txt")
        self.assertEqual(self.element("model").get_attribute("value"), "ti89")
        # A group of notes of two models is written for the choice, and says so.
        self.assertIn("The group is written for the TI-89, so plus.9xt, made for another "
                      "calculator, is written for it too", self.element("notes-message").text)
        self.assertEqual(tifiles_read(self.link_bytes("download-group"), ".89g")["model"], "ti89")
        # A TI-92 Plus signature under a TI-89 name is a TI-89 file, as link software takes it.
        old = bytearray(tifiles_write("ti89", [("main", "old", 11, text_data(b" o\x00\xE0"))],
                                      ".89g"))
        old[:8] = b"**TI92P*"
        self.open_file(bytes(old), "old.89g")
        self.assertEqual(self.element("model").get_attribute("value"), "ti89")
        self.assertIn("old.89g starts as a TI-92 Plus file does, but its name is a TI-89 file's: "
                      "it is taken for a TI-89 file, as link software takes it", self.message())
        self.open_file(b"more", "later.txt")
        self.assertEqual(self.element("download").get_attribute("download"), "main.later.89t")

    def test_a_note_too_long_is_split_into_parts_that_join_to_it(self):
        # 150,000 codes of lines, then one line of 70,000: three parts of
        # whole lines, and the long line cut in two.
        lines = ["line %05d %s" % (i, "é" * (i % 50)) for i in range(4000)]
        text = "\n".join(lines) + "\n" + "x" * 70000
        self.open_files([("physics.txt", text.encode()),
                         ("verylongname.txt", ("y" * 66000).encode()),
                         ("physics1.txt", b"taken")])
        self.assertIn("Too long for one variable: physics.txt and verylongname.txt",
                      self.element("notes-message").text)
        self.click_note("Split", "physics.txt")
        self.assertEqual(self.focused(), "Open physics.txt (part 1)")
        parts = [n for n in self.notes() if "from physics.txt (part" in n]
        self.assertEqual([n.split("from")[0] for n in parts],
                         ["main\\physics%d" % k for k in range(2, 7)])
        texts = []
        for k in range(1, 6):
            self.click_note("Open", "physics.txt (part %d)" % k)
            data = self.download()
            self.expect_valid(data, name="physics%d" % (k + 1))
            texts.append(self.element("text").get_attribute("value"))
        self.assertEqual("\n".join(texts[:-1]) + texts[-1], text)
        self.assertTrue(all(t.endswith("\n") is False for t in texts))
        self.click_note("Split", "verylongname.txt")
        self.assertEqual([n.split("from")[0] for n in self.notes()][5:7],
                         ["main\\verylon1", "main\\verylon2"])
        self.assertEqual(self.element("notes-message").text, "")
        self.assertIsNotNone(self.link_bytes("download-group"))

    def test_a_crlf_file_splits_into_parts_of_whole_lines(self):
        # Made on Windows: each part ends with its last line, as libtifiles2
        # reads it, and the preview shows the lines the part holds.
        lines = ["line %04d é" % i for i in range(6000)]
        self.open_file("\r\n".join(lines).encode(), "windows.txt")
        self.click_note("Split", "windows.txt")
        read = []
        for k in (1, 2):
            self.click_note("Open", "windows.txt (part %d)" % k)
            data = self.download()
            self.expect_valid(data, name="windows%d" % k)
            body = tifiles_read(data)["data"]
            part = bytes.fromhex(body)[4:-2].split(b"\r")
            self.assertTrue(all(line.startswith(b" ") for line in part), part[-3:])
            self.assertEqual(len(self.printed_preview()), len(part))
            read += [line[1:].decode("latin-1").replace("\xe9", "é") for line in part]
        self.assertEqual(read, lines)

    def test_a_damaged_text_in_a_group_is_named_as_it_opens(self):
        group = bytearray(tifiles_write("ti89", [("main", "a", 11, text_data(b" first\x00\xE0")),
                                                 ("math", "b", 11, text_data(b" second\x00\xE0"))],
                                        ".89g"))
        group[-6] ^= 0x01
        self.open_file(bytes(group), "class.89g")
        self.assertIn("the text math\\b in class.89g is damaged: its checksum is wrong",
                      self.message())

    def test_messages_name_what_a_file_holds_and_suggest_names_the_calculator_takes(self):
        backup = os.path.join(self.files.name, "calc.89b")
        subprocess.run([TIFILES_CHECK, "--write-backup", "ti89", backup], input=b"\x00" * 64,
                       check=True)
        with open(backup, "rb") as f:
            self.open_file(f.read(), "calc.89b")
        self.assertEqual(self.message(), "calc.89b is a calculator backup, which the page does "
                         "not open: to put it back on the calculator, send it with the link "
                         "software (TI Connect or TiLP)")
        strings = [("main", "s%d" % i, 12, b"\x00\x04\x00x\x00\x2d") for i in range(10)]
        self.open_file(tifiles_write("ti89", strings, ".89g"), "words.89g")
        self.assertIn("words.89g holds no text, only main\\s0 (a string), main\\s1 (a string)",
                      self.message())
        self.assertIn("main\\s7 (a string) and 2 more: only texts can be opened", self.message())
        self.assertEqual(self.element("message").get_attribute("role"), "alert")
        # A refused name, and one the calculator takes.
        self.element("new-note").click()
        self.set_field("variable", "2 notes")
        self.assertIn("2 notes may be refused by the calculator", self.message())
        self.assertEqual(self.element("use-suggested").text, "Use x2_notes")
        self.click("use-suggested")
        self.assertEqual(self.element("variable").get_attribute("value"), "x2_notes")
        self.assertFalse(self.element("use-suggested").is_displayed())
        self.set_field("folder", "my class")
        self.settled()  # the suggestion comes with the conversion
        self.assertEqual(self.element("use-suggested-folder").text, "Use my_class")
        self.click("use-suggested-folder")
        self.assertEqual(self.element("download").get_attribute("download"), "my_class.x2_notes.89t")
        self.set_field("variable", "chapternotes")
        self.assertIn("is cut to the 8 characters a calculator name holds: chaptern",
                      self.message())

    def test_the_group_sits_below_the_list_and_takes_the_name_typed(self):
        self.open_files([("a.txt", "“a".encode()), ("b.txt", b"b")])
        self.assertIn("1 character changed", self.notes()[0])
        self.assertEqual(self.element("group-name").get_attribute("value"), "")
        self.assertEqual(self.element("group-name").get_attribute("placeholder"), "main")
        # Emptied, it stays empty, and the group takes its own name.
        self.element("group-name").send_keys("x")
        self.set_field("group-name", "")
        self.settled()
        self.assertEqual(self.element("group-name").get_attribute("value"), "")
        self.element("group-name").send_keys("classe")
        self.settled()
        self.assertEqual(self.element("group-name").get_attribute("value"), "classe")
        self.assertEqual(self.element("download-group").get_attribute("download"), "classe.89g")
        # Kept as typed.
        self.load()
        self.assertEqual(self.element("group-name").get_attribute("value"), "classe")
        self.assertEqual(self.element("download-group").get_attribute("download"), "classe.89g")
        self.set_field("group-name", 'class 2/b: "notes"')
        self.settled()
        self.assertIsNotNone(self.link_bytes("download-group"))
        self.assertEqual(self.element("download-group").get_attribute("download"),
                         "class 2_b_ _notes_.89g")
        for width in (390, 1280):
            self.browser.set_window_size(width, 900)
            gap = self.browser.execute_script(
                "return document.getElementById('download-group').getBoundingClientRect().top -"
                " document.getElementById('notes').getBoundingClientRect().bottom")
            self.assertLess(gap, 40, width)
        self.browser.set_window_size(900, 1200)

    def test_show_all_moves_the_focus_to_the_first_shown(self):
        self.set_text("".join(chr(0x0100 + 2 * i) for i in range(12)))
        self.element("all-changes").click()
        self.assertEqual(self.browser.execute_script(
            "return [...document.querySelectorAll('#changes li')].indexOf(document.activeElement)"), 8)


    # Every language's old encodings

    def set_language(self, tags):
        """Sets the browser's languages, as a student's system does, and
        opens the page again under them."""
        agent = self.browser.execute_script("return navigator.userAgent")
        self.browser.execute_cdp_cmd("Emulation.setUserAgentOverride",
                                     {"userAgent": agent, "acceptLanguage": tags})
        self.load()
        self.assertEqual(self.browser.execute_script("return navigator.languages.join(',')"),
                         tags)

    CODE_PAGES = [
        ("pl-PL,pl", "windows-1250", "cp1250", "Windows-1250", "Zażółć gęślą jaźń, łódź"),
        ("cs-CZ,cs", "windows-1250", "cp1250", "Windows-1250", "Příliš žluťoučký kůň"),
        ("ru-RU,ru", "windows-1251", "cp1251", "Windows-1251", "Привет, как дела?"),
        ("el-GR,el", "windows-1253", "cp1253", "Windows-1253", "Καλημέρα: α, β, γ, δ, π, Σ"),
        ("tr-TR,tr", "windows-1254", "cp1254", "Windows-1254", "Bugün ışık yağmur, şeker"),
        ("lt-LT,lt", "windows-1257", "cp1257", "Windows-1257", "Ačiū, šiandien graži diena"),
        ("ja-JP,ja", "shift_jis", "shift_jis", "Shift_JIS", "今日は良い天気です。"),
        ("zh-CN,zh", "gbk", "gbk", "GBK", "今天天气很好。"),
        ("zh-TW,zh", "big5", "big5", "Big5", "今天天氣很好。"),
        ("ko-KR,ko", "euc-kr", "euc_kr", "EUC-KR", "오늘은 날씨가 좋습니다."),
    ]

    def test_each_languages_code_page_is_read_by_itself_under_that_language(self):
        try:
            for tags, value, codec, name, text in self.CODE_PAGES:
                with self.subTest(tags):
                    self.set_language(tags)
                    self.open_file(text.encode("utf-8"), "utf8.txt")
                    expected = body_of(self.download())
                    self.open_file((text + "\r\nend").encode(codec) + b"\x1a\x82\xa0ab",
                                   "saved.txt")
                    self.assertEqual(self.element("encoding-used").text, name)
                    self.assertEqual(self.element("text").get_attribute("value"), text + "\nend")
                    self.assertEqual(body_of(self.download()), expected[:-2] + b"\r end\x00\xe0")
                    self.assertIn("saved.txt ends at a Ctrl-Z (0x1A) on line 2: the 4 bytes "
                                  "after it are left out", self.message())
                    self.assertNotIn("another language's encoding", self.message())
                    # UTF-8 is still found first.
                    self.open_file(text.encode("utf-8"), "again.txt")
                    self.assertEqual(self.element("encoding-used").text, "UTF-8")
                    self.element("clear-all").click()
        finally:
            self.set_language("en-US,en")

    def test_a_file_read_in_the_wrong_code_page_suggests_the_menu(self):
        for _, value, codec, name, text in self.CODE_PAGES:
            with self.subTest(name):
                self.open_file((text + " ... " + text).encode(codec), value + ".txt")
                self.assertEqual(self.element("encoding-used").text, "Windows-1252")
                self.assertIn(value + ".txt may be in another language's encoding: read as "
                              "Windows-1252, its letters come out as odd symbols. Choose its "
                              "encoding under File encoding", self.message())
                self.choose("encoding", value)
                self.assertEqual(self.element("encoding-used").text, name)
                self.assertEqual(self.element("text").get_attribute("value"),
                                 text + " ... " + text)
                self.assertNotIn("another language's encoding", self.message())
                # Letters the calculator lacks are said to be missing, not misread.
                missing = "Most of the letters of %s.txt are missing on the calculator" % value
                if value in ("windows-1251", "shift_jis", "gbk", "big5", "euc-kr"):
                    self.assertIn(missing, self.message())
                else:
                    self.assertNotIn(missing, self.message())
        # A Czech file whose one odd symbol is a » inside a word, opened in an
        # English browser.
        self.open_file("Pøíliš žlu»ouèký kùò".encode("cp1252"), "czech.txt")
        self.assertIn("czech.txt may be in another language's encoding", self.message())
        # Western text is never taken for another language's.
        self.open_file("Noël à l'école, déjà « très » cher — 10 €".encode("cp1252"), "fr.txt")
        self.assertEqual(self.element("encoding-used").text, "Windows-1252")
        self.assertNotIn("another language's encoding", self.message())


if __name__ == "__main__":
    for needed in (PAGE, WEXAL, TIFILES_CHECK):
        if not os.path.exists(needed):
            sys.exit(needed + " is missing: build the release and web presets first")
    unittest.main()
