#!/usr/bin/env python3
"""Applies one-line faults to the program, one at a time, and runs the Linux
release build's tests against each: a fault that no test catches names a
missing test (or an equivalent change, which the list below says).

    tests/mutate.py [--only NAME ...]
    tests/mutate.py --web [--only NAME ...]
    tests/mutate.py --wine [--only NAME ...]

Works on a copy of the tracked files under build/mutate/, never on the work
tree; not part of the suite. Sets WEXAL_TEST_MOUNT=1, so that the full-disk
test runs: it mounts a small file system, and needs root. With --web, the
faults are the page's script's, and the page's browser tests run against
each (the release and web presets, built in the copy). With --wine, the
faults are the Windows program's, and the end-to-end tests run against each
under Wine, its server started with the test hooks as tests/run_all.sh
starts it.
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
    ("hold-with-glibc-mask", "src/cli/os/system_posix.cc",
     "syscall(SYS_rt_sigprocmask, SIG_BLOCK, all.data(), before.data(), kernel_mask_size);",
     "sigset_t set; sigfillset(&set); sigprocmask(SIG_BLOCK, &set, nullptr); static_cast<void>(before);"),
    ("link-and-rename-unheld", "src/cli/os/system_posix.cc",
     "const SignalsHeld held;\n  const Refusal linked", "const Refusal linked"),
    ("refused-rename-leaves-link", "src/cli/os/system_posix.cc",
     "const bool removed = unlinkat(folder.handle, temporary.c_str(), 0) == 0;",
     "const bool removed = true;"),
    ("eperm-not-the-folders", "src/cli/os/system_posix.cc", "    case EPERM:\n", ""),
    ("taken-link-name-not-retried", "src/cli/os/system_posix.cc",
     "return error == EEXIST ? Refusal::name_taken : Refusal::not_supported;",
     "return error == EEXIST && false ? Refusal::name_taken : Refusal::not_supported;"),
    ("no-tmpfile-not-taken-for-unsupported", "src/cli/os/system_posix.cc",
     "error == EISDIR || error == EOPNOTSUPP || error == EINVAL", "error == EISDIR || error == EINVAL"),
    ("bits-not-given-accepted", "src/cli/os/system_posix.cc",
     "return fstat(file, &status) == 0 && (status.st_mode & wanted) == wanted;", "return true;"),
    ("unlisted-attributes-accepted", "src/cli/os/system_posix.cc", "return errno == ENOTSUP;", "return true;"),
    ("attribute-not-given-accepted", "src/cli/os/system_posix.cc",
     "static_cast<std::size_t>(size), 0) != 0) {", "static_cast<std::size_t>(size), 0) != 0 && false) {"),
    ("write-in-place-unlocked", "src/cli/os/system_posix.cc",
     "if (fcntl(file, F_OFD_SETLK, &lock) == 0) {", "if (true) {"),
    ("any-lock-error-accepted", "src/cli/os/system_posix.cc",
     "if (error != EINTR && error != EAGAIN && error != EACCES) {\n      return Lock::failed;",
     "if (error != EINTR && error != EAGAIN && error != EACCES) {\n      return Lock::taken;"),
    ("lock-waited-for-ever", "src/cli/os/system_posix.cc", "if (waited_ms >= in_use_wait_ms) {",
     "if (false) {"),
    ("lock-not-waited-for", "src/cli/os/system_posix.cc",
     "if (error != EINTR) {\n      if (waited_ms >= in_use_wait_ms) {",
     "if (error != EINTR) {\n      if (true) {"),
    ("copy-on-write-written-in-place", "src/cli/os/system_posix.cc", "    default:\n      return false;\n  }",
     "    default:\n      return true;\n  }"),
    ("set-id-kept-in-place", "src/cli/os/system_posix.cc", "((status.st_mode & set_id_bits) == 0 ||",
     "(true ||"),
    ("unsupported-reservation-refused", "src/cli/os/system_posix.cc",
     "errno == EOPNOTSUPP || errno == ENOSYS;", "errno == ENOSYS;"),
    ("old-bytes-not-put-back", "src/cli/write_in_place.cc",
     "    put_back(calls, opened.file, old, std::min(changed, old.size()));\n", ""),
    ("old-tail-not-put-back", "src/cli/write_in_place.cc",
     "put_back(calls, opened.file, old, std::min(changed, old.size()));",
     "put_back(calls, opened.file, old, std::min(changed, old.size()) / 2);"),
    ("old-length-not-put-back", "src/cli/write_in_place.cc", " &&\n      calls.cut(file, old.size())", ""),
    ("failed-cut-taken-for-no-cut", "src/cli/write_in_place.cc",
     "    changed = old.size();\n    written = calls.cut(opened.file, bytes.size());",
     "    written = calls.cut(opened.file, bytes.size());\n    changed = written ? old.size() : changed;"),
    ("write-in-place-unflushed", "src/cli/write_in_place.cc",
     "written = written && calls.flush(opened.file);", "written = written && true;"),
    ("write-in-place-unheld", "src/cli/write_in_place.cc", "  calls.hold_signals();\n", ""),
    ("in-use-not-told", "src/cli/write_in_place.cc",
     "return opened.in_use ? Rewrite::in_use : Rewrite::not_opened;", "return Rewrite::not_opened;"),
    ("flushed-write-in-place-failed-by-close", "src/cli/write_in_place.cc",
     "  static_cast<void>(calls.close(opened.file));\n  calls.release_signals();\n  return written ?",
     "  written = calls.close(opened.file) && written;\n  calls.release_signals();\n  return written ?"),
    ("too-big-old-file-written", "src/cli/os/system_posix.cc",
     "static_cast<std::size_t>(status.st_size) <= largest_kept_file &&", "true &&"),
    ("room-not-reserved", "src/cli/write_in_place.cc",
     "if (bytes.size() > old.size() && !calls.reserve(opened.file, bytes.size())) {",
     "if (bytes.size() > old.size() && !calls.reserve(opened.file, bytes.size()) && false) {"),
    ("write-in-place-uncut", "src/cli/write_in_place.cc",
     "written = calls.cut(opened.file, bytes.size());", "written = true;"),
    ("default-access-list-mask-ignored", "src/cli/os/system_posix.cc",
     "tag == (has_mask ? acl_mask : acl_group_obj)", "tag == acl_group_obj"),
    ("unknown-file-system-written-in-place", "src/cli/os/system_posix.cc",
     "if (fstatfs(file, &system) != 0) {\n    return false;", "if (fstatfs(file, &system) != 0) {\n    return true;"),
    ("in-use-told-as-refused", "src/cli/os/system_posix.cc", "return {no_file, lock == Lock::in_use};",
     "return {no_file, false};"),
    ("swapped-file-written-in-place", "src/cli/os/system_posix.cc",
     "id_from(status) == existing && overwrites_in_place(file);", "overwrites_in_place(file);"),
    ("largest-kept-file-refused", "src/cli/os/system_posix.cc",
     "static_cast<std::size_t>(status.st_size) <= largest_kept_file &&",
     "static_cast<std::size_t>(status.st_size) < largest_kept_file &&"),
    ("no-lock-file-system-refused", "src/cli/os/system_posix.cc",
     "if (error == ENOLCK) {\n      return Lock::taken;", "if (error == ENOLCK) {\n      return Lock::failed;"),
    ("put-back-unflushed", "src/cli/write_in_place.cc", "    static_cast<void>(calls.flush(file));\n", ""),
    ("refused-reservation-left-open", "src/cli/write_in_place.cc",
     "    static_cast<void>(calls.close(opened.file));\n    return Rewrite::failed;", "    return Rewrite::failed;"),
    ("default-access-list-ignored", "src/cli/os/system_posix.cc",
     "const int given = give_default_access(folder, file);", "const int given = 0;"),
    ("default-access-list-unmasked", "src/cli/os/system_posix.cc", "      keep_read_write(entry);\n", ""),
    ("attributes-read-by-path", "src/cli/os/system_posix.cc",
     "old.file = openat(folder.handle, name.c_str(), O_RDONLY | flags);",
     "old.file = open(name.c_str(), O_RDONLY | flags);"),
    ("unreadable-old-output-not-reached", "src/cli/os/system_posix.cc",
     "if (old.file == no_file && errno == EACCES) {", "if (old.file == no_file && false) {"),
    ("unnamed-way-left-name-untold", "src/cli/os/system_posix.cc",
     "return {refusal_of_rename(error), !removed};", "return {refusal_of_rename(error), false};"),
    ("unnamed-way-left-name-dropped", "src/cli/output_file.cc",
     "result.left_behind = naming.left_behind;", "result.left_behind = false;"),
    ("read-not-retried", "src/cli/os/system_posix.cc", "    if (errno != EINTR) {\n      return {0,",
     "    if (true) {\n      return {0,"),
    ("write-not-retried", "src/cli/os/system_posix.cc", "if (written < 0 && errno == EINTR) {", "if (false) {"),
    ("folder-not-flushed", "src/cli/os/system_posix.cc",
     "return fsync(folder.handle) == 0 || errno == EINVAL;", "return true;"),
    ("file-not-flushed", "src/cli/os/system_posix.cc", "bool flush_file(Fd file) { return fsync(file) == 0; }",
     "bool flush_file(Fd /*file*/) { return true; }"),
    ("no-handlers", "src/cli/os/system_posix.cc", "  install_handlers();\n  const SignalsHeld held;", "  const SignalsHeld held;"),
    ("renamed-file-still-recorded", "src/cli/os/system_posix.cc",
     "output_name.data()) != 0) {\n    return refusal_of_rename(errno);\n  }\n  has_temporary = 0;",
     "output_name.data()) != 0) {\n    return refusal_of_rename(errno);\n  }"),
    ("utf8-c1-shown", "src/cli/os/system_posix.cc", "return character.size() == 2 && first == c1_lead &&",
     "return false && first == c1_lead &&"),
    ("byte-c1-shown", "src/cli/os/system_posix.cc", "(first >= 0x80 && first <= c1_last)", "false"),
    ("long-path-reached-through-folder", "src/cli/os/system_posix.cc",
     "bool path_fits(std::string_view path) { return path.size() < PATH_MAX; }",
     "bool path_fits(std::string_view /*path*/) { return true; }"),
    ("path-fits-one-byte-over", "src/cli/os/system_posix.cc",
     "bool path_fits(std::string_view path) { return path.size() < PATH_MAX; }",
     "bool path_fits(std::string_view path) { return path.size() <= PATH_MAX; }"),
    ("folder-flush-einval-refused", "src/cli/os/system_posix.cc",
     "return fsync(folder.handle) == 0 || errno == EINVAL;", "return fsync(folder.handle) == 0;"),
    ("temporary-close-ignored", "src/cli/output_file.cc", "if (written && closed) {", "if (written) {"),
    # Survives, as an equivalent change: O_CREAT with O_EXCL never follows
    # a link at the name (it fails with EEXIST), O_NOFOLLOW or not.
    ("temporary-follows-links", "src/cli/os/system_posix.cc", "O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC",
     "O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC"),
    ("new-output-taken-meanwhile-not-replaced", "src/cli/output_file.cc",
     "    replacing = sys::Replacing::other_entry;\n", ""),
    ("refused-folder-not-written-in-place", "src/cli/output_file.cc",
     "return refusal == sys::Refusal::by_folder && replaces_file(target)",
     "return false && replaces_file(target)"),
    ("refused-rename-not-written-in-place", "src/cli/output_file.cc",
     "if (renamed == sys::Refusal::by_folder && replaces_file(target)) {", "if (false) {"),
    ("temporary-left-by-in-place-unreported", "src/cli/output_file.cc",
     "in_place.left_behind = !removed;", "in_place.left_behind = false;"),
    ("taken-names-not-retried", "src/cli/output_file.cc",
     "tries < name_attempts && refusal == sys::Refusal::name_taken", "tries < 1"),
    ("folder-not-opened-first", "src/cli/output_file.cc",
     "if (!sys::open_folder(target.folder)) {", "if (!sys::open_folder(target.folder) && false) {"),
    ("unnamed-way-skipped", "src/cli/output_file.cc",
     "if (unnamed.refusal == sys::Refusal::not_supported) {", "if (true) {"),
    ("control-characters-shown", "src/cli/run.cc",
     "if (sys::is_control(name.substr(at, length))) {", "if (false) {"),
    ("invisible-characters-kept", "src/ti89/charset.cc",
     'is_invisible(point) ? "" : replacement(character, forms, codes)',
     "replacement(character, forms, codes)"),
    ("no-plain-forms", "src/ti89/charset.cc", "codes_of(plain_form(point_of(character)), codes)",
     "codes_of(std::string_view(), codes)"),
    ("marks-not-composed", "src/ti89/charset.cc",
     "compose && !forms.empty() ? cluster_length(text) : length;", "length;"),
    ("huge-file-looked-into", "web/core/convert_page.cc",
     "if (from_file && input.whole_size > largest_text_file) {", "if (false) {"),
    ("file-size-not-said", "web/core/convert_page.cc",
     "with_commas(result.size_at_least ? input.whole_size : result.size)", "with_commas(result.size)"),
    ("every-clash-not-named", "web/core/group_page.cc",
     "for (std::size_t j = i + 1; j < variables.size(); ++j) {",
     "for (std::size_t j = i + 1; j < variables.size() && result.problems.empty(); ++j) {"),
    ("damaged-group-text-silent-on-open", "web/core/convert_page.cc",
     "if (!read.checksum_ok && file->group) {", "if (false) {"),
    ("backup-not-named", "web/core/convert_page.cc",
     "if (file.variables.size() == 1 && type == ti89::backup_type) {", "if (false) {"),
    ("ti92p-signature-kept-under-89-name", "src/ti89/models.cc",
     "for (const Model named : {Model::v200, Model::ti89}) {", "for (const Model named : {Model::v200}) {"),
    ("split-part-overfull", "web/core/split_note.cc", "if (open && used + line_cost <= room) {",
     "if (open && used + line_cost <= room + 2) {"),
    ("calculator-comment-lost", "web/core/convert_page.cc",
     "if (calculator && same_but_comment(", "if (false && same_but_comment("),
    ("refused-name-not-suggested", "web/core/convert_page.cc",
     "suggestion = suggested_name(encoded.codes, fallback);", "suggestion = \"\";"),
    ("group-data-past-the-end-read", "src/ti89/file_reader.cc",
     "if (start < table_end || end > bytes.size() || end < start + variable_frame_size) {",
     "if (start < table_end || end < start + variable_frame_size) {"),
    ("zero-length-packet-dropped", "src/ti89/link/dusb.cc", "    step.out.emplace_back();\n", ""),
    ("contents-size-by-the-wrong-parity", "src/ti89/link/scripts.cc",
     "variable.data.size() % 2 == 0;", "variable.data.size() % 2 == 1;"),
    ("any-calculator-taken", "src/ti89/link/dbus.cc",
     "if (id != calculator_id(sending.model)) {\n    const std::string_view answered",
     "if (false) {\n    const std::string_view answered"),
    ("checksum-error-not-resent", "src/ti89/link/dbus.cc", "if (code == command::err) {",
     "if (false) {"),
    ("delay-ignored", "src/ti89/link/dusb.cc", "got == virtual_type::delay_ack && data.size() == 4",
     "false"),
    ("progress-never-moves", "src/ti89/link/dbus.cc",
     "sending.acknowledged = sent_before(sending, action.variable + 1);", ""),
    ("wait-of-0-ms", "src/ti89/link/link.h",
     "answer_wait_ms = 2000;", "answer_wait_ms = 0;"),
    ("retries-one-more", "src/ti89/link/dbus.cc",
     "if (sending.retries == largest_retries) {", "if (sending.retries == largest_retries + 1) {"),
    ("retries-one-fewer", "src/ti89/link/dbus.cc",
     "if (sending.retries == largest_retries) {", "if (sending.retries + 1 == largest_retries) {"),
    ("retries-not-reset-per-packet", "src/ti89/link/scripts.cc",
     "        sending.retries = 0;\n", ""),
    ("grant-below-7-taken", "src/ti89/link/dusb.cc",
     "granted < raw::smallest_grant", "granted < 1"),
    ("grant-not-capped", "src/ti89/link/dusb.cc",
     "sending.granted = std::min(granted, raw::largest_payload);", "sending.granted = granted;"),
    ("grant-over-asked-refused", "src/ti89/link/dusb.cc",
     "if (type != raw::size_granted || granted < raw::smallest_grant) {", "if (type != raw::size_granted || granted < raw::smallest_grant || granted > get_long_be(action.bytes, 0)) {"),
    ("size-field-unchecked", "src/ti89/link/dusb.cc",
     "get_long_be(packet, 0) != packet.size() - 6", "false"),
    ("size-request-uncapped", "src/ti89/link/dusb.cc",
     "& ~1U, 58, 1024);", "& ~1U, 58, 4096);"),
    ("zero-length-by-packet-size", "src/ti89/link/dusb.cc",
     "packet.size() - 6 > raw::needs_zero_length_after", "packet.size() > raw::needs_zero_length_after"),
    ("full-last-part", "src/ti89/link/dusb.cc",
     "left < sending.granted;", "left <= sending.granted;"),
    ("empty-folder-with-zero", "src/ti89/link/dusb.cc",
     "    if (!field->empty()) {\n", "    if (true) {\n"),
    ("delay-uncapped", "src/ti89/link/dusb.cc",
     "std::min(get_long_be(data, 0) / 1000, longest_delay_ms)", "get_long_be(data, 0) / 1000"),
    ("no-pause", "src/ti89/link/scripts.cc",
     "step.pause_ms = between_variables_ms;", ""),
    ("not-ready-ignored", "src/ti89/link/dbus.cc",
     "if ((status & 1U) != 0) {", "if ((status & 0U) != 0) {"),
    ("skp-for-ack-not-a-refusal", "src/ti89/link/dbus.cc",
     "(action.kind == Kind::send_packet || action.kind == Kind::expect_cts)", "(action.kind == Kind::expect_cts)"),
    ("locked-code-unexplained", "src/ti89/link/dusb.cc",
     "    case 0x0012:\n", "    case 0x0013:\n"),
    ("cable-limit-off-by-one", "src/ti89/link/scripts.cc",
     "variable.data.size() > cable_largest_data", "variable.data.size() > cable_largest_data + 1"),
    ("cable-limit-too-strict", "src/ti89/link/scripts.cc",
     "variable.data.size() > cable_largest_data", "variable.data.size() >= cable_largest_data"),
    ("size-request-unanswered", "src/ti89/link/dusb.cc",
     "if (type == raw::size_request && payload.size() == 4) {", "if (false) {"),
    ("voyage-entries-as-a-ti92-plus", "src/ti89/link/dbus.cc",
     "model == Model::v200 ? 22 : 14", "14"),
    ("archived-unread", "src/ti89/link/dusb.cc", "entry.archived = value[0] != '\\0';", ""),
    ("received-data-dropped", "src/ti89/link/dusb.cc",
     "sending.variables.at(action.variable).data = std::string(data);", ""),
    ("ti92-continue-ignored", "src/ti89/link/dbus.cc",
     "if (code == command::cnt && action.type == holds::entry) {", "if (false) {"),
    ("gone-variable-taken", "src/ti89/link/dbus.cc",
     "(action.kind == Kind::send_packet && code == command::ack && status != 0)", "false"),
    ("cable-pause-after-receiving-skipped", "src/ti89/link/scripts.cc",
     "    asks.push_back({Kind::pause, static_cast<std::uint16_t>(after_receiving_ms), {}, i});\n",
     ""),
    ("send-not-listed-first", "src/ti89/link/scripts.cc",
     "    sending.script.push_back({Kind::send_virtual, virtual_type::dir_request, dir_request()});\n"
     "    sending.script.push_back({Kind::expect_listing, 0, {}});",
     "    if (sending.receiving) {\n"
     "    sending.script.push_back({Kind::send_virtual, virtual_type::dir_request, dir_request()});\n"
     "    sending.script.push_back({Kind::expect_listing, 0, {}});\n    }"),
    ("clash-sent-unasked", "src/ti89/link/scripts.cc",
     "if (!sending.clashes.empty() && !sending.replace) {", "if (false) {"),
    ("clash-only-in-the-same-case", "src/ti89/link/scripts.cc",
     "same_name(entry.folder, folder) &&\n               same_name(entry.name, variable.name)",
     "entry.folder == folder && entry.name == variable.name"),
    ("unfoldered-clash-missed", "src/ti89/link/scripts.cc",
     "variable.folder.empty() ? current_folder : variable.folder", "variable.folder"),
    ("locked-replaced", "src/ti89/link/scripts.cc",
     "return !clash.listed.locked && !clash.listed.archived;", "return !clash.listed.archived;"),
    ("archived-replaced", "src/ti89/link/scripts.cc",
     "return !clash.listed.locked && !clash.listed.archived;", "return !clash.listed.locked;"),
    ("other-kind-unsaid", "src/ti89/link/scripts.cc", "if (clash.listed.type != text_type) {",
     "if (false) {"),
    ("not-replaced-unnamed", "src/ti89/link/scripts.cc",
     "return sending.clashes.empty() ? \"\" : \". Not sent: \" + not_replaced(sending);",
     "return sending.clashes.empty() ? \"\" : \"\";"),
    ("listing-error-in-a-send-unsaid", "src/ti89/link/dusb.cc",
     "return fail(sending, sending.receiving || action.kind == Kind::expect_listing",
     "return fail(sending, sending.receiving"),
    ("cable-listing-in-a-send-as-sending", "src/ti89/link/dbus.cc",
     "  const bool listing = sending.receiving || !sending.listed;\n",
     "  const bool listing = sending.receiving;\n"),
    ("damaged-received-packet-taken", "src/ti89/link/dbus.cc",
     "if (listing && carries_data(code) && !checksum_agrees(packet, data)) {",
     "if (false && !checksum_agrees(packet, data)) {"),
    ("damaged-received-packet-asked-for-ever", "src/ti89/link/dbus.cc",
     "  if (sending.retries == largest_retries) {\n    return fail(sending, damaged(sending, current(sending)));",
     "  if (false) {\n    return fail(sending, damaged(sending, current(sending)));"),
    ("received-progress-by-whole-packets", "src/ti89/link/dbus.cc",
     "      if (sending.receiving && action.kind == Kind::expect_data &&",
     "      if (false && action.kind == Kind::expect_data &&"),
    ("receiving-says-send", "src/ti89/link/common.cc",
     "sending.receiving ? in_receiving_words(std::move(problem)) : std::move(problem)",
     "false ? in_receiving_words(std::move(problem)) : std::move(problem)"),
    ("shared-id-not-told-by-the-listing", "src/ti89/link/dbus.cc", "      sending.guess_layout = true;\n", ""),
    ("layout-names-unread", "src/ti89/link/dbus.cc", "    if (!printable || !known_kind",
     "    if ((!printable && false) || !known_kind"),
]

# The Windows program's: each caught by the end-to-end tests under Wine.
WINE_MUTANTS = [
    ("windows-lock-not-waited-for", "src/cli/os/system_windows.cc",
     "if (!is_held(GetLastError()) || waited_ms >= in_use_wait_ms) {", "if (true) {"),
    ("windows-lock-waited-for-ever", "src/cli/os/system_windows.cc",
     "if (!is_held(GetLastError()) || waited_ms >= in_use_wait_ms) {", "if (!is_held(GetLastError())) {"),
    ("windows-in-use-not-told", "src/cli/os/system_windows.cc",
     "const bool in_use = same && !locked && is_held(GetLastError());", "const bool in_use = false;"),
    ("windows-write-in-place-unlocked", "src/cli/os/system_windows.cc",
     "return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,\n"
     "                          &at_start) != 0;",
     "static_cast<void>(at_start);\n        return true;"),
    ("windows-largest-kept-file-refused", "src/cli/os/system_windows.cc",
     "static_cast<std::uint64_t>(size.QuadPart) <= largest_kept_file;",
     "static_cast<std::uint64_t>(size.QuadPart) < largest_kept_file;"),
    ("windows-lock-conflict-not-waited-for", "src/cli/os/system_windows.cc",
     "return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;",
     "return error == ERROR_SHARING_VIOLATION;"),
]

# The page's script: each caught by the browser tests.
WEB_MUTANTS = [
    ("files-replace-the-list", "web/page/store.js", "store.notes.push(...made);", "store.notes = [...made];"),
    ("name-carried-over", "web/page/actions.js", "variable: text ? text.variable : variable,",
     "variable: text ? text.variable : currentNote() ? currentNote().variable : variable,"),
    ("early-keys-wait-for-the-worker", "web/page/view.js",
     "  $('text').addEventListener('input', showEarlyKeys);\n", ""),
    ("early-keys-preview-drawn-again", "web/page/view.js", "  redraw(early);", "  redraw();"),
    ("late-read-takes-the-box", "web/page/store.js",
     "if (first && (!overtaken || !currentNote()))", "if (first)"),
    ("notes-not-kept", "web/page/keeping.js",
     "else if (keeper.timer === null) keeper.timer = setTimeout(save, 300);",
     "else if (keeper.timer === null) keeper.timer = 0;"),
    ("leaving-not-kept", "web/page/keeping.js", "  transaction.commit();\n  keeper.left = mark;",
     "  transaction.abort();\n  keeper.left = mark;"),
    ("leaving-waits-for-the-save-under-way", "web/page/keeping.js", "  if (!keeper.leaving) {",
     "  if (true) {"),
    ("leaving-not-read-back", "web/page/keeping.js",
     "  if (!left || !left.left || left.left.mark <= (held || 0)) return written;",
     "  return written;"),
    ("leaving-read-over-later-writes", "web/page/keeping.js",
     "  if (left.left.mark <= (held || 0)) return", "  if (false) return"),
    ("leaving-not-marked-held", "web/page/keeping.js",
     "  if (left) transaction.objectStore('state').put(left, 'left');\n", ""),
    ("leaving-before-reading", "web/page/keeping.js",
     "  if (store.keeping !== 'yes' || !keeper.read || keeper.leftAt",
     "  if (store.keeping !== 'yes' || keeper.leftAt"),
    ("refused-storage-silent", "web/page/keeping.js",
     "    store.keeping = 'none';\n    return { back: 0, refused: false };\n  }\n  const own",
     "    return { back: 0, refused: false };\n  }\n  const own"),
    ("leaving-never-asks", "web/page/events.js", "      event.preventDefault();\n      event.returnValue",
     "      event.returnValue"),
    ("second-tab-keeps", "web/page/keeping.js", "  if (!own) store.keeping = 'other-tab';\n", ""),
    ("unreadable-notes-overwritten", "web/page/keeping.js",
     "    store.keeping = 'unreadable';\n    return { back: 0", "    return { back: 0"),
    ("everything-rewritten", "web/page/keeping.js", "const differs = (note, kept) => !kept ||",
     "const differs = (note, kept) => true ||"),
    ("room-refused-silent", "web/page/keeping.js", "  store.notKept = notKept;", "  store.notKept = [];"),
    ("notes-written-together", "web/page/keeping.js",
     "    if (size + bytes(note) > batchBytes) {", "    if (size === Infinity) {"),
    ("orphans-left", "web/page/keeping.js", "  if (own && (pending()[1].length > 0 ||",
     "  if (false && (pending()[1].length > 0 ||"),
    ("old-notes-not-moved", "web/page/keeping.js",
     "if (old && own && readable) return moveOld(old, kept);", ""),
    ("old-keys-left", "web/page/keeping.js", "    localStorage.setItem(oldKey, movedMarker);\n", ""),
    ("later-old-notes-replace", "web/page/keeping.js",
     "const moved = kept.state ? renumbered(old, kept) : old;", "const moved = old;"),
    ("removed-dropped-before-undo", "web/page/keeping.js",
     "    for (const note of store.removed.notes) ids.add(note.id);\n", ""),
    ("persistence-refusal-silent", "web/page/keeping.js",
     "const refused = own && await persistRefused() && !keeper.persistTold;", "const refused = false;"),
    ("persistence-refusal-said-each-visit", "web/page/keeping.js",
     "    keeper.persistTold = true;\n    keepSoon();", "    keepSoon();"),
    ("refused-locks-stop-the-page", "web/page/tabs.js",
     "    }).catch(() => askOtherTabs(gained).then(resolve));", "    });"),
    ("other-tabs-not-answered", "web/page/tabs.js",
     "if (data.kind === 'ask' && keeps) channel.postMessage({ kind: 'held' });",
     "if (false) channel.postMessage({ kind: 'held' });"),
    ("second-tab-never-gains", "web/page/tabs.js",
     "navigator.locks.request(lockName, () => gained().then(() => new Promise(() => {})))",
     "Promise.resolve()"),
    ("gained-without-reading", "web/page/tabs.js",
     "  take(kept.state ? kept : { state: stateRecord([]), notes: [], files: [] });\n", ""),
    ("calculator-model-lost", "web/page/actions.js", "model: opened.calculator ? opened.model : null,",
     "model: null,"),
    ("model-change-is-the-choice", "web/page/events.js", "if (note && note.model) {", "if (false) {"),
    ("one-problem-at-a-time", "web/page/rules.js", "  lines.push(...group.problems);",
     "  lines.push(...group.problems.slice(0, 1));"),
    ("remove-drops-focus", "web/page/actions.js",
     "if (next) focusButton(next.id, 'Open'); else $('new-note').focus();", ""),
    ("undo-puts-back-at-the-end", "web/page/store.js",
     "store.notes.splice(Math.min(removed.at, store.notes.length), 0, ...removed.notes);",
     "store.notes.push(...removed.notes);"),
    ("split-names-clash", "web/page/store.js",
     "while (nameTaken(name, folder, [note]) || made.some(", "while (made.some("),
    ("group-name-ignored", "web/page/schedule.js", "name: store.groupName,", "name: '',"),
    ("empty-note-kept", "web/page/store.js", "store.notes = store.notes.filter((note) => !untouched(note));",
     ""),
    ("edited-note-read-again", "web/page/store.js", "same.every((note) => !isEdited(note))", "true"),
    ("box-lost-as-its-note-is-read-again", "web/page/store.js",
     "if (same.some((note) => note.id === store.current)) store.current = made[0].id;", ""),
    ("link-hands-over-midway", "web/page/actions.js", "const file = upToDate() ? linkFiles[id]() : null;",
     "const file = linkFiles[id]();"),
    ("link-used-midway-lost", "web/page/actions.js",
     "prepareLink(link.id)) link.click();", "prepareLink(link.id)) link.focus();"),
    ("show-all-drops-focus", "web/page/events.js", "    if (first) first.focus();\n", ""),
    ("refused-file-becomes-a-note", "web/page/actions.js", "if (file.bytes.length < file.size) {",
     "if (false) {"),
    ("removed-notes-file-dropped", "web/page/store.js",
     "const notes = [...store.notes, ...(store.removed ? store.removed.notes : [])];",
     "const notes = store.notes;"),
    ("language-ignored", "web/page/requests.js", "    fallback: languageCodePage(),",
     "    fallback: 'windows-1252',"),
    ("language-by-first-part-only", "web/page/requests.js",
     "[tag.toLowerCase(), tag.toLowerCase().split('-')[0]]", "[tag.toLowerCase().split('-')[0]]"),
    ("code-page-read-past-ctrl-z", "web/page/core.js",
     "decode(end < 0 ? bytes : bytes.subarray(0, end))", "decode(bytes)"),
    ("open-leaves-focus", "web/page/actions.js", "  redraw();\n  $('text').focus();\n}",
     "  redraw();\n}"),
    ("preview-ignores-its-scroll", "web/page/preview.js", " - box.scrollTop;", ";"),
    ("preview-ignores-the-window", "web/page/preview.js", "const origin = first.top + box.clientTop",
     "const origin = box.clientTop"),
    ("preview-rows-never-redrawn", "web/page/preview.js", "if (!one || one.line !== lines[index]) {",
     "if (!one) {"),
    ("printed-preview-cut", "web/page/events.js",
     "  window.addEventListener('beforeprint', () => printing(true));\n", ""),
    ("emulated-print-cut", "web/page/events.js",
     "  matchMedia('print').addEventListener('change', (event) => printing(event.matches));\n", ""),
    ("send-never-times-out", "web/page/usb.js",
     "timer = setTimeout(() => resolve({ action: 'timed_out' }), wait);", "timer = 0;"),
    ("cancel-ignored", "web/page/usb.js",
     "  $('send-cancel').addEventListener('click', () => endSending('cancelled'));\n", ""),
    ("no-device-said-as-in-use", "web/page/usb.js", "if (failure.name === 'NotFoundError' && !opening) {",
     "if (false) {"),
    ("permission-said-as-in-use", "web/page/usb.js",
     "if (failure.name === 'SecurityError' || /access denied/i.test(failure.message)) {",
     "if (false) {"),
    ("picker-every-time", "web/page/usb.js",
     "return known.find((device) => device === sending.chosen) || known[0] ||", "return"),
    ("configuration-kept-when-selected", "web/page/usb.js",
     "  await device.selectConfiguration(facts.configuration);",
     "  if (!device.configuration) await device.selectConfiguration(facts.configuration);"),
    ("in-halt-not-cleared", "web/page/usb.js", "  await device.clearHalt('in', facts.in);\n", ""),
    ("out-halt-not-cleared", "web/page/usb.js", "  await device.clearHalt('out', facts.out);\n", ""),
    ("pause-not-waited", "web/page/usb.js",
     "await new Promise((resolve) => { setTimeout(resolve, step.pause); });", ""),
    ("out-not-raced", "web/page/usb.js", "return Promise.race([made(true), late, stopped])",
     "return made(true)"),
    ("stall-not-retried", "web/page/usb.js", "result.status === 'stall' && again ? made(false) : result",
     "result"),
    ("every-failure-unplugged", "web/page/usb.js",
     "result.failure.name === 'NotFoundError' ? 'disconnected'", "true ? 'disconnected'"),
    ("windows-driver-not-said", "web/page/usb.js", "    if (windows()) {", "    if (false) {"),
    ("plain-http-not-said", "web/page/usb.js", "  if (!window.isSecureContext) {", "  if (false) {"),
    ("out-not-logged", "web/page/usb.js",
     "  logTransfer('OUT', bytes, said.action === 'received' ? 'ok' : said.action);\n", ""),
    ("another-calculator-ignored", "web/page/usb.js",
     "  $('send-choose').addEventListener('click', chooseAnother);\n", ""),
    ("cable-size-not-said", "web/page/usb.js", "return sending.known === 'cable' && size",
     "return false && size"),
    ("buttons-on-while-sending", "web/page/usb.js", "const usable = !!navigator.usb && !sending.running;",
     "const usable = !!navigator.usb;"),
    ("failure-not-marked", "web/page/usb.js",
     "    : step.problem, step.state !== 'sent' && sending.ended !== 'cancelled');",
     "    : step.problem, false);"),
    ("unconvertible-note-sent", "web/page/actions.js", "if (!note || !note.report || !note.report.file) {",
     "if (!note) {"),
    ("preview-not-redrawn-on-scroll", "web/page/events.js",
     "  $('preview').addEventListener('scroll', schedulePreview, { passive: true });\n", ""),
    ("texts-got-not-noted", "web/page/receive.js", "  if (got.length > 0) addFiles(got);\n", ""),
    ("edited-note-not-said", "web/page/receive.js",
     "const kept = got.filter(editedHere)", "const kept = got.filter(() => false)"),
    ("folders-not-grouped", "web/page/receive.js", "    if (group) group.append(item);",
     "    list.append(item);"),
    ("backup-as-single-files", "web/page/receive.js",
     "readCalculator([], true, true)", "readCalculator([], true, false)"),
    ("replace-sends-unreplaced", "web/page/usb.js", "sending.asked.notSent, true);",
     "sending.asked.notSent);"),
    ("replace-not-given-to-the-core", "web/page/core.js", "name: names,\n      replace, bytes });",
     "name: names,\n      bytes });"),
    ("question-without-buttons", "web/page/usb.js", "    sending.asked = { files, model, notSent };",
     "    sending.asked = null;"),
    ("dont-send-replaces", "web/page/usb.js",
     "$('send-keep').addEventListener('click', keepAsked);",
     "$('send-keep').addEventListener('click', replaceAsked);"),
    ("question-marked-as-failure", "web/page/usb.js", "    sendStatus(step.problem);\n",
     "    sendStatus(step.problem, true);\n"),
    ("question-left-after-answer", "web/page/usb.js",
     "  sending.log = null;\n  sending.asked = null;", "  sending.log = null;"),
    ("receiving-device-problem-says-send", "web/page/usb.js",
     "      say(deviceProblem(failure, true, op), true);", "      say(deviceProblem(failure, true), true);"),
    ("received-file-for-the-model-chosen", "web/page/receive.js",
     "calculatorFile(bytes, wanted[index], step.model)", "calculatorFile(bytes, wanted[index], model)"),
    ("progress-not-full-after-a-listing", "web/page/usb.js",
     "    if (step.state === 'sent') progress.value = progress.max;\n", ""),
    ("receive-progress-not-moved", "web/page/usb.js",
     "      progress.value = step.acknowledged;", "      progress.value = step.state === 'running' ? 0 : step.acknowledged;"),
    ("receive-cancel-ignored", "web/page/receive.js",
     "  $('receive-cancel').addEventListener('click', () => endSending('cancelled'));\n", ""),
]


def run(command, cwd, log):
    return subprocess.run(command, cwd=cwd, stdout=log, stderr=subprocess.STDOUT).returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--web", action="store_true")
    parser.add_argument("--wine", action="store_true")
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
            sys.exit(apply_each(WEB_MUTANTS, args.only, tree, log,
                                ["cmake", "--build", "--preset", "web"],
                                ["/usr/bin/python3", tree / "tests" / "web" / "web_keeping_test.py", "-f"],
                                ["/usr/bin/python3", tree / "tests" / "web" / "web_test.py", "-f"]))
        if args.wine:
            sys.exit(wine_mutants(args.only, tree, log, log_path))
        if run(["cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DWEXAL_STATIC=ON",
                "-DBUILD_TESTING=ON"], tree, log) != 0 or \
                run(["cmake", "--build", build, "-j2"], tree, log) != 0:
            sys.exit(f"the unchanged tree does not build; see {log_path}")
        os.environ["WEXAL_TEST_MOUNT"] = "1"
        sys.exit(apply_each(MUTANTS, args.only, tree, log, ["cmake", "--build", build, "-j2"],
                            ["ctest", "--test-dir", build, "-j2", "--stop-on-failure", "--timeout",
                             "600"]))


def wine_mutants(only, tree, log, log_path):
    """The Windows program's faults, with one Wine server for every run."""
    for preset in ("release", "windows"):
        if run(["cmake", "--preset", preset], tree, log) != 0 or \
                run(["cmake", "--build", "--preset", preset], tree, log) != 0:
            sys.exit(f"the unchanged tree does not build; see {log_path}")
    for folder in ("home", "tmp"):
        (tree / "build" / folder).mkdir(exist_ok=True)
    os.environ.update(HOME=str(tree / "build" / "home"), TMPDIR=str(tree / "build" / "tmp"),
                      WINEPREFIX=str(tree / "build" / "wine-prefix"))
    wine_run = str(tree / "tests" / "wine-run")
    hooks = str(tree / "build" / "release" / "tests" / "libwexal_run_hooks.so")
    if run([wine_run, "cmd", "/c", "exit"], tree, log) != 0 or \
            run([wine_run, "--server", "-w"], tree, log) != 0 or \
            run(["env", "LD_PRELOAD=" + hooks, wine_run, "--server", "-p"], tree, log) != 0:
        sys.exit(f"Wine's server could not be started; see {log_path}")
    os.environ["WEXAL_WINE_SERVER_HOOKED"] = "1"
    try:
        return apply_each(WINE_MUTANTS, only, tree, log, ["cmake", "--build", "--preset", "windows"],
                   ["ctest", "--preset", "wine", "--stop-on-failure"])
    finally:
        run([wine_run, "--server", "-k"], tree, log)


def apply_each(mutants, only, tree, log, build, *tests):
    """Builds and tests the tree with each fault in turn, and says which
    were caught (by the first of `tests` that fails). Gives 1 when a fault's
    text is no longer in its file."""
    survivors = []
    missing = []
    for name, file, text, replacement in mutants:
        if only and name not in only:
            continue
        path = tree / file
        original = path.read_text() if path.exists() else ""
        if text not in original:
            # The code changed under the list: said, and the rest still run.
            print(f"{name}: its text is no longer in {file}", flush=True)
            missing.append(name)
            continue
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
    if missing:
        print(f"{len(missing)} no longer apply: {' '.join(missing)}")
    return 1 if missing else 0


if __name__ == "__main__":
    main()
