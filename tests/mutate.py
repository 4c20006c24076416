#!/usr/bin/env python3
"""Applies one-line faults to the program, one at a time, and runs the Linux
release build's tests against each: a fault that no test catches names a
missing test (or an equivalent change, which the list below says).

    tests/mutate.py [--only NAME ...]
    tests/mutate.py --web [--only NAME ...]

Works on a copy of the tracked files under build/mutate/, never on the work
tree; not part of the suite. Sets WEXAL_TEST_MOUNT=1, so that the full-disk
test runs: it mounts a small file system, and needs root. With --web, the
faults are the page's script's, and the page's browser tests run against
each (the release and web presets, built in the copy).
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# (name, file, text, replacement): the first occurrence of text is replaced.
MUTANTS = [
    ("hold-with-glibc-mask", "src/system_posix.cc",
     "syscall(SYS_rt_sigprocmask, SIG_BLOCK, all.data(), before_.data(), kernel_mask_size);",
     "sigset_t set; sigfillset(&set); sigprocmask(SIG_BLOCK, &set, nullptr);"),
    ("link-and-rename-unheld", "src/system_posix.cc",
     "const SignalsHeld held;\n  const Refusal linked", "const Refusal linked"),
    ("refused-rename-leaves-link", "src/system_posix.cc",
     "static_cast<void>(unlinkat(folder.handle, temporary.c_str(), 0));", ""),
    ("eperm-not-the-folders", "src/system_posix.cc", "    case EPERM:\n", ""),
    ("taken-link-name-not-retried", "src/system_posix.cc",
     "return error == EEXIST ? Refusal::name_taken : Refusal::not_supported;",
     "return error == EEXIST && false ? Refusal::name_taken : Refusal::not_supported;"),
    ("no-tmpfile-not-taken-for-unsupported", "src/system_posix.cc",
     "error == EISDIR || error == EOPNOTSUPP || error == EINVAL", "error == EISDIR || error == EINVAL"),
    ("bits-not-given-accepted", "src/system_posix.cc",
     "return fstat(file, &status) == 0 && (status.st_mode & wanted) == wanted;", "return true;"),
    ("unlisted-attributes-accepted", "src/system_posix.cc", "return errno == ENOTSUP;", "return true;"),
    ("attribute-not-given-accepted", "src/system_posix.cc",
     "static_cast<std::size_t>(size), 0) != 0) {", "static_cast<std::size_t>(size), 0) != 0 && false) {"),
    ("write-in-place-unlocked", "src/system_posix.cc",
     "if (fcntl(file, F_OFD_SETLKW, &lock) == 0) {", "if (true) {"),
    ("old-bytes-not-put-back", "src/system_posix.cc",
     "    put_back(file, old, std::min(changed, old.size()));\n", ""),
    ("write-in-place-unflushed", "src/system_posix.cc",
     "written = written && flush_file(file);", "written = written && true;"),
    ("too-big-old-file-written", "src/system_posix.cc",
     "static_cast<std::size_t>(status.st_size) <= largest_kept_file;", "true;"),
    ("room-not-reserved", "src/system_posix.cc",
     "if (bytes.size() > old.size() && !reserve(file, bytes.size())) {",
     "if (bytes.size() > old.size() && !reserve(file, bytes.size()) && false) {"),
    ("write-in-place-uncut", "src/system_posix.cc",
     "written = ftruncate(file, static_cast<off_t>(bytes.size())) == 0;", "written = true;"),
    ("read-not-retried", "src/system_posix.cc", "    if (errno != EINTR) {\n      return {0,",
     "    if (true) {\n      return {0,"),
    ("write-not-retried", "src/system_posix.cc", "if (written < 0 && errno == EINTR) {", "if (false) {"),
    ("folder-not-flushed", "src/system_posix.cc",
     "return fsync(folder.handle) == 0 || errno == EINVAL;", "return true;"),
    ("file-not-flushed", "src/system_posix.cc", "bool flush_file(Fd file) { return fsync(file) == 0; }",
     "bool flush_file(Fd /*file*/) { return true; }"),
    ("no-handlers", "src/system_posix.cc", "  install_handlers();\n  const SignalsHeld held;", "  const SignalsHeld held;"),
    ("renamed-file-still-recorded", "src/system_posix.cc",
     "output_name.data()) != 0) {\n    return refusal_of_rename(errno);\n  }\n  has_temporary = 0;",
     "output_name.data()) != 0) {\n    return refusal_of_rename(errno);\n  }"),
    ("utf8-c1-shown", "src/system_posix.cc", "return character.size() == 2 && first == c1_lead &&",
     "return false && first == c1_lead &&"),
    ("byte-c1-shown", "src/system_posix.cc", "(first >= 0x80 && first <= c1_last)", "false"),
    ("long-path-reached-through-folder", "src/system_posix.cc",
     "bool path_fits(std::string_view path) { return path.size() < PATH_MAX; }",
     "bool path_fits(std::string_view /*path*/) { return true; }"),
    ("temporary-follows-links", "src/system_posix.cc", "O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC",
     "O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC"),
    ("new-output-taken-meanwhile-not-replaced", "src/output_file.cc",
     "    replacing = sys::Replacing::other_entry;\n", ""),
    ("refused-folder-not-written-in-place", "src/output_file.cc",
     "return refusal == sys::Refusal::by_folder && replaces_file(target)",
     "return false && replaces_file(target)"),
    ("refused-rename-not-written-in-place", "src/output_file.cc",
     "if (renamed == sys::Refusal::by_folder && replaces_file(target)) {", "if (false) {"),
    ("temporary-left-by-in-place-unreported", "src/output_file.cc",
     "in_place.left_behind = !removed;", "in_place.left_behind = false;"),
    ("taken-names-not-retried", "src/output_file.cc",
     "tries < name_attempts && refusal == sys::Refusal::name_taken", "tries < 1"),
    ("unnamed-file-close-ignored", "src/output_file.cc",
     "return closed ? result : OutputResult{OutputStatus::cannot_write};", "return result;"),
    ("folder-not-opened-first", "src/output_file.cc",
     "if (!sys::open_folder(target.folder)) {", "if (!sys::open_folder(target.folder) && false) {"),
    ("unnamed-way-skipped", "src/output_file.cc",
     "if (unnamed.refusal == sys::Refusal::not_supported) {", "if (true) {"),
    ("control-characters-shown", "src/run.cc",
     "if (sys::is_control(name.substr(at, length))) {", "if (false) {"),
    ("invisible-characters-kept", "src/ti89/charset.cc",
     'is_invisible(point) ? "" : replacement(character, forms, codes)',
     "replacement(character, forms, codes)"),
    ("no-plain-forms", "src/ti89/charset.cc", "codes_of(plain_form(point_of(character)), codes)",
     "codes_of(std::string_view(), codes)"),
    ("marks-not-composed", "src/ti89/charset.cc",
     "compose && !forms.empty() ? cluster_length(text) : length;", "length;"),
    ("huge-file-looked-into", "web/convert_page.cc",
     "if (from_file && input.whole_size > largest_text_file) {", "if (false) {"),
    ("file-size-not-said", "web/convert_page.cc",
     "with_commas(result.size_at_least ? input.whole_size : result.size)", "with_commas(result.size)"),
    ("every-clash-not-named", "web/group_page.cc",
     "for (std::size_t j = i + 1; j < variables.size(); ++j) {",
     "for (std::size_t j = i + 1; j < variables.size() && result.problems.empty(); ++j) {"),
    ("damaged-group-text-silent-on-open", "web/convert_page.cc",
     "if (!read.checksum_ok && file->group) {", "if (false) {"),
    ("backup-not-named", "web/convert_page.cc",
     "if (file.variables.size() == 1 && type == ti89::backup_type) {", "if (false) {"),
    ("ti92p-signature-kept-under-89-name", "src/ti89/models.cc",
     "for (const Model named : {Model::v200, Model::ti89}) {", "for (const Model named : {Model::v200}) {"),
    ("split-part-overfull", "web/split_note.cc", "if (open && used + line_cost <= room) {",
     "if (open && used + line_cost <= room + 2) {"),
    ("calculator-comment-lost", "web/convert_page.cc",
     "if (calculator && same_but_comment(", "if (false && same_but_comment("),
    ("refused-name-not-suggested", "web/convert_page.cc",
     "suggestion = suggested_name(encoded.codes, fallback);", "suggestion = \"\";"),
    ("group-data-past-the-end-read", "src/ti89/file_reader.cc",
     "if (start < table_end || end > bytes.size() || end < start + variable_frame_size) {",
     "if (start < table_end || end < start + variable_frame_size) {"),
    ("zero-length-packet-dropped", "src/ti89/link/link.cc", "    step.out.emplace_back();\n", ""),
    ("contents-size-by-the-wrong-parity", "src/ti89/link/link.cc",
     "variable.data.size() % 2 == 0;", "variable.data.size() % 2 == 1;"),
    ("any-calculator-taken", "src/ti89/link/link.cc",
     "if (id != calculator_id(sending.model)) {\n      const std::string_view answered",
     "if (false) {\n      const std::string_view answered"),
    ("checksum-error-not-resent", "src/ti89/link/link.cc",
     "code == command::err && sending.retries < 3", "false"),
    ("delay-ignored", "src/ti89/link/link.cc", "got == virtual_type::delay_ack && data.size() == 4",
     "false"),
    ("progress-never-moves", "src/ti89/link/link.cc",
     "sending.acknowledged = sent_before(sending, action.variable + 1);", ""),
]

# The page's script: each caught by the browser tests.
WEB_MUTANTS = [
    ("files-replace-the-list", "web/store.js", "store.notes.push(...made);", "store.notes = [...made];"),
    ("name-carried-over", "web/view.js", "variable: text ? text.variable : await ask(",
     "variable: text ? text.variable : currentNote() ? currentNote().variable : await ask("),
    ("late-read-takes-the-box", "web/view.js",
     "if (first && (ticket === view.actions || !currentNote()))", "if (first)"),
    ("notes-not-kept", "web/keeping.js",
     "else if (keeper.timer === null) keeper.timer = setTimeout(save, 300);",
     "else if (keeper.timer === null) keeper.timer = 0;"),
    ("leaving-not-kept", "web/keeping.js", "  clearTimeout(keeper.timer);\n  save();",
     "  clearTimeout(keeper.timer);"),
    ("refused-storage-silent", "web/keeping.js",
     "    store.keeping = 'none';\n    return { back: 0, refused: false };\n  }\n  const own",
     "    return { back: 0, refused: false };\n  }\n  const own"),
    ("leaving-never-asks", "web/view.js", "      event.preventDefault();\n      event.returnValue",
     "      event.returnValue"),
    ("second-tab-keeps", "web/keeping.js", "  if (!own) store.keeping = 'other-tab';\n", ""),
    ("unreadable-notes-overwritten", "web/keeping.js",
     "    store.keeping = 'unreadable';\n    return { back: 0", "    return { back: 0"),
    ("everything-rewritten", "web/keeping.js", "const differs = (note, kept) => !kept ||",
     "const differs = (note, kept) => true ||"),
    ("room-refused-silent", "web/keeping.js", "  store.notKept = notKept;", "  store.notKept = [];"),
    ("notes-written-together", "web/keeping.js",
     "for (const note of notes) await write([note], []).catch(() => notKept.push(note.id));",
     "await write(notes, []).catch(() => notKept.push(...notes.map((note) => note.id)));"),
    ("orphans-left", "web/keeping.js", "  if (own && (pending()[1].length > 0 ||",
     "  if (false && (pending()[1].length > 0 ||"),
    ("old-notes-not-moved", "web/keeping.js",
     "if (old && own && readable) return moveOld(old, kept);", ""),
    ("old-keys-left", "web/keeping.js", "    localStorage.setItem(oldKey, movedMarker);\n", ""),
    ("later-old-notes-replace", "web/keeping.js",
     "const moved = kept.state ? renumbered(old, kept) : old;", "const moved = old;"),
    ("persistence-refusal-silent", "web/keeping.js",
     "const refused = own && await persistRefused() && !keeper.persistTold;", "const refused = false;"),
    ("persistence-refusal-said-each-visit", "web/keeping.js",
     "    keeper.persistTold = true;\n    keepSoon();", "    keepSoon();"),
    ("refused-locks-stop-the-page", "web/tabs.js",
     "    }).catch(() => askOtherTabs(gained).then(resolve));", "    });"),
    ("other-tabs-not-answered", "web/tabs.js",
     "if (data.kind === 'ask' && keeps) channel.postMessage({ kind: 'held' });",
     "if (false) channel.postMessage({ kind: 'held' });"),
    ("second-tab-never-gains", "web/tabs.js",
     "navigator.locks.request(lockName, () => gained().then(() => new Promise(() => {})))",
     "Promise.resolve()"),
    ("gained-without-reading", "web/tabs.js",
     "  take(kept.state ? kept : { state: stateRecord([]), notes: [], files: [] });\n", ""),
    ("calculator-model-lost", "web/view.js", "model: opened.calculator ? opened.model : null,",
     "model: null,"),
    ("model-change-is-the-choice", "web/view.js", "if (note && note.model) {", "if (false) {"),
    ("one-problem-at-a-time", "web/view.js", "  lines.push(...view.group.problems);",
     "  lines.push(...view.group.problems.slice(0, 1));"),
    ("remove-drops-focus", "web/view.js",
     "if (next) focusButton(next.id, 'Open'); else $('new-note').focus();", ""),
    ("undo-puts-back-at-the-end", "web/store.js",
     "store.notes.splice(Math.min(removed.at, store.notes.length), 0, ...removed.notes);",
     "store.notes.push(...removed.notes);"),
    ("split-names-clash", "web/store.js",
     "while (nameTaken(name, folder, [note]) || made.some(", "while (made.some("),
    ("group-name-ignored", "web/view.js", "name: store.groupName,", "name: '',"),
    ("empty-note-kept", "web/store.js", "store.notes = store.notes.filter((note) => !untouched(note));",
     ""),
    ("edited-note-read-again", "web/store.js", "same.every((note) => !note.edited)", "true"),
    ("show-all-drops-focus", "web/view.js", "    if (first) first.focus();\n", ""),
    ("refused-file-becomes-a-note", "web/view.js", "if (file.bytes.length < file.size) {",
     "if (false) {"),
    ("removed-notes-file-dropped", "web/store.js",
     "const notes = [...store.notes, ...(store.removed ? store.removed.notes : [])];",
     "const notes = store.notes;"),
    ("language-ignored", "web/view.js", "    fallback: languageCodePage(),",
     "    fallback: 'windows-1252',"),
    ("language-by-first-part-only", "web/view.js",
     "[tag.toLowerCase(), tag.toLowerCase().split('-')[0]]", "[tag.toLowerCase().split('-')[0]]"),
    ("code-page-read-past-ctrl-z", "web/core.js",
     "decode(end < 0 ? bytes : bytes.subarray(0, end))", "decode(bytes)"),
    ("open-leaves-focus", "web/view.js", "  redraw();\n  $('text').focus();\n}",
     "  redraw();\n}"),
    ("preview-ignores-its-scroll", "web/view.js", " - box.scrollTop;", ";"),
    ("preview-ignores-the-window", "web/view.js", "const origin = first.top + box.clientTop",
     "const origin = box.clientTop"),
    ("preview-rows-never-redrawn", "web/view.js", "if (!one || one.line !== lines[index]) {",
     "if (!one) {"),
    ("printed-preview-cut", "web/view.js",
     "  window.addEventListener('beforeprint', () => printing(true));\n", ""),
    ("emulated-print-cut", "web/view.js",
     "  matchMedia('print').addEventListener('change', (event) => printing(event.matches));\n", ""),
    ("send-never-times-out", "web/usb.js",
     "timer = setTimeout(() => resolve({ action: 'timed_out' }), step.wait);", "timer = 0;"),
    ("cancel-ignored", "web/usb.js",
     "  $('send-cancel').addEventListener('click', () => endSending('cancelled'));\n", ""),
    ("no-device-said-as-in-use", "web/usb.js", "if (failure.name === 'NotFoundError' && !opening) {",
     "if (false) {"),
    ("permission-said-as-in-use", "web/usb.js",
     "if (failure.name === 'SecurityError' || /access denied/i.test(failure.message)) {",
     "if (false) {"),
    ("picker-every-time", "web/usb.js", "return known || navigator.usb.requestDevice",
     "return navigator.usb.requestDevice"),
    ("buttons-on-while-sending", "web/usb.js", "const usable = !!navigator.usb && !sending.running;",
     "const usable = !!navigator.usb;"),
    ("failure-not-marked", "web/usb.js",
     "      : step.problem, step.state !== 'sent' && sending.ended !== 'cancelled');",
     "      : step.problem, false);"),
    ("unconvertible-note-sent", "web/view.js", "if (!note || !note.report || !note.report.file) {",
     "if (!note) {"),
    ("preview-not-redrawn-on-scroll", "web/view.js",
     "  $('preview').addEventListener('scroll', schedulePreview, { passive: true });\n", ""),
]


def run(command, cwd, log):
    return subprocess.run(command, cwd=cwd, stdout=log, stderr=subprocess.STDOUT).returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--web", action="store_true")
    args = parser.parse_args()
    work = ROOT / "build" / "mutate"
    tree = work / "tree"
    build = work / "build"
    shutil.rmtree(tree, ignore_errors=True)
    tracked = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True,
                             check=True).stdout.decode().split("\0")
    for name in filter(None, tracked):
        (tree / name).parent.mkdir(parents=True, exist_ok=True)
        # Fresh times: objects left from an earlier mutant must not pass for
        # the unchanged file's.
        shutil.copy(ROOT / name, tree / name)
    log_path = work / "log"
    with open(log_path, "w") as log:
        if args.web:
            # The page's browser tests, against the copy's own builds.
            for preset in ("release", "web"):
                if run(["cmake", "--workflow", "--preset", preset], tree, log) != 0:
                    sys.exit(f"the unchanged tree does not build; see {log_path}")
            for folder in ("home", "tmp"):
                (tree / "build" / folder).mkdir(exist_ok=True)
            os.environ.update(HOME=str(tree / "build" / "home"), TMPDIR=str(tree / "build" / "tmp"))
            apply_each(WEB_MUTANTS, args.only, tree, log, ["cmake", "--build", "--preset", "web"],
                       ["/usr/bin/python3", tree / "tests" / "web_keeping_test.py", "-f"],
                       ["/usr/bin/python3", tree / "tests" / "web_test.py", "-f"])
            return
        if run(["cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DWEXAL_STATIC=ON",
                "-DBUILD_TESTING=ON"], tree, log) != 0 or \
                run(["cmake", "--build", build, "-j2"], tree, log) != 0:
            sys.exit(f"the unchanged tree does not build; see {log_path}")
        os.environ["WEXAL_TEST_MOUNT"] = "1"
        apply_each(MUTANTS, args.only, tree, log, ["cmake", "--build", build, "-j2"],
                   ["ctest", "--test-dir", build, "-j2", "--stop-on-failure", "--timeout", "600"])


def apply_each(mutants, only, tree, log, build, *tests):
    """Builds and tests the tree with each fault in turn, and says which
    were caught (by the first of `tests` that fails)."""
    survivors = []
    for name, file, text, replacement in mutants:
        if only and name not in only:
            continue
        path = tree / file
        original = path.read_text()
        if text not in original:
            sys.exit(f"{name}: its text is no longer in {file}")
        path.write_text(original.replace(text, replacement, 1))
        try:
            if run(build, tree, log) != 0:
                print(f"{name}: does not build", flush=True)
                continue
            caught = any(run(test, tree, log) != 0 for test in tests)
            print(f"{name}: {'caught' if caught else 'SURVIVED'}", flush=True)
            if not caught:
                survivors.append(name)
        finally:
            path.write_text(original)
    print(f"{len(survivors)} survived: {' '.join(survivors)}" if survivors else "every fault caught")


if __name__ == "__main__":
    main()
