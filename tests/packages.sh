#!/usr/bin/env bash
# Makes the .deb (build/release) and the .zip (build/windows), installs the
# .deb with dpkg, converts a file with the installed wexal found on PATH,
# checks the bytes it writes, and removes the package again; then unpacks the
# .zip and converts the same file with its wexal.exe under Wine.
#
# Needs root (dpkg -i), both builds, and Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
installed=no
cleanup() {
  if [[ $installed == yes ]]; then dpkg -r wexal >/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "packages: $*" >&2; exit 1; }

# The two lines "ab" and "c", in folder main as variable notes.
printf 'ab\nc' >"$work/notes.txt"
{
  printf '**TI89**\x01\x00main\x00\x00\x00\x00Created with Wexal'
  head -c 22 /dev/zero
  printf '\x01\x00\x52\x00\x00\x00notes\x00\x00\x00\x0b\x00\x00\x00\x64\x00\x00\x00\xa5\x5a'
  printf '\x00\x00\x00\x00\x00\x0a\x00\x01\x20\x61\x62\x0d\x20\x63\x00\xe0\x5e\x02'
} >"$work/expected.89t"
[[ $(stat -c %s "$work/expected.89t") == 100 ]] || fail "the expected file is not 100 bytes"

(cd "$root/build/release" && cpack -G DEB >/dev/null)
(cd "$root/build/windows" && cpack -G ZIP >/dev/null)
deb=$(ls "$root"/build/release/wexal_*.deb)
zip=$(ls "$root"/build/windows/wexal-*.zip)

echo "packages: installing $(basename "$deb")"
dpkg-deb -f "$deb" Package Architecture | tr '\n' ' '
echo
[[ $(dpkg-deb -f "$deb" Architecture) == $(dpkg --print-architecture) ]] || fail "wrong architecture"
installed=yes
dpkg -i "$deb" >/dev/null
[[ $(command -v wexal) == /usr/bin/wexal ]] || fail "wexal is not on PATH"
[[ -f /usr/share/man/man1/wexal.1 ]] || fail "no man page"
(cd "$work" && wexal notes.txt) || fail "the installed wexal failed"
cmp "$work/main.notes.89t" "$work/expected.89t" || fail "the installed wexal wrote other bytes"
dpkg -r wexal >/dev/null
installed=no
[[ ! -e /usr/bin/wexal && ! -e /usr/share/man/man1/wexal.1 ]] || fail "dpkg -r left files"
rm "$work/main.notes.89t"

echo "packages: unpacking $(basename "$zip")"
(cd "$work" && cmake -E tar xf "$zip")
unpacked=$work/$(basename "$zip" .zip)
[[ $(cd "$unpacked" && ls | tr '\n' ' ') == "LICENSE README.md wexal.exe " ]] ||
  fail "the .zip holds $(ls "$unpacked")"
(cd "$work" && "$root/tests/wine-run" "$unpacked/wexal.exe" notes.txt) || fail "wexal.exe failed"
cmp "$work/main.notes.89t" "$work/expected.89t" || fail "wexal.exe wrote other bytes"
echo "packages: both install and convert"
