#!/usr/bin/env bash
# Makes the .deb (build/release) and the .zip (build/windows) and checks
# them as a user and as Debian would:
# - lintian reports no error or warning on the .deb;
# - its wexal is built hardened (hardening-check);
# - unpacked into a throwaway root, its wexal converts a file to the
#   expected bytes, and its man page and documentation are in place, with
#   every file the README links to;
# - the .zip's wexal.exe does the same under Wine, and the .zip holds what
#   its README links to.
# Nothing is installed on this machine unless CI=true or --install is given:
# then the .deb is also installed with dpkg, used from PATH, and removed.
#
# Needs both builds, lintian, devscripts (hardening-check) and Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
install=no
if [[ ${CI:-} == true || ${1:-} == --install ]]; then install=yes; fi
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

# Every file the README links to (a relative link, without its #part) is
# beside it where the package puts it.
links_resolve() {
  local folder=$1 target
  while read -r target; do
    [[ -f $folder/$target ]] || fail "$2: the README links to $target, which it does not hold"
  done < <(grep -oE '\]\([^)#:]+[)#]' "$folder/README.md" | sed -E 's/^\]\(//; s/[)#]$//' | sort -u)
}

# Converts notes.txt in a folder of its own with the given wexal command.
converts() {
  local dir
  dir=$(mktemp -d "$work/run-XXXXXX")
  cp "$work/notes.txt" "$dir/"
  (cd "$dir" && "$@" notes.txt) || fail "$* failed"
  cmp "$dir/main.notes.89t" "$work/expected.89t" || fail "$* wrote other bytes"
}

rm -f "$root"/build/release/wexal_*.deb "$root"/build/windows/wexal-*.zip
(cd "$root/build/release" && cpack -G DEB >/dev/null)
(cd "$root/build/windows" && cpack -G ZIP >/dev/null)
deb=$(ls "$root"/build/release/wexal_*.deb)
zip=$(ls "$root"/build/windows/wexal-*.zip)

echo "packages: checking $(basename "$deb")"
[[ $(dpkg-deb -f "$deb" Architecture) == $(dpkg --print-architecture) ]] || fail "wrong architecture"
lintian_report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
if grep -qE '^[EW]: ' <<<"$lintian_report"; then fail "lintian: $lintian_report"; fi
dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/wexal usr/share/man/man1/wexal.1.gz usr/share/doc/wexal/copyright \
  usr/share/doc/wexal/changelog.gz usr/share/doc/wexal/README.md; do
  [[ -f $work/root/$file ]] || fail "the .deb has no $file"
done
links_resolve "$work/root/usr/share/doc/wexal" "the .deb"
# hardening-check fails on the checks that do not apply here as well.
hardening=$(hardening-check "$work/root/usr/bin/wexal" || true)
for protection in "Position Independent Executable" "Stack protected" "Read-only relocations" \
  "Immediate binding"; do
  grep -q "$protection: yes" <<<"$hardening" || fail "not hardened: $hardening"
done
converts "$work/root/usr/bin/wexal"

if [[ $install == yes ]]; then
  if dpkg-query -W wexal >/dev/null 2>&1; then
    echo "packages: skipped installing: a wexal package is installed here already"
  else
    echo "packages: installing $(basename "$deb")"
    installed=yes
    dpkg -i "$deb" >/dev/null
    [[ $(command -v wexal) == /usr/bin/wexal ]] || fail "wexal is not on PATH"
    man -w wexal >/dev/null 2>&1 || [[ -f /usr/share/man/man1/wexal.1.gz ]] || fail "no man page"
    converts wexal
    dpkg -r wexal >/dev/null
    installed=no
    [[ ! -e /usr/bin/wexal && ! -e /usr/share/man/man1/wexal.1.gz ]] || fail "dpkg -r left files"
  fi
fi

echo "packages: checking $(basename "$zip")"
(cd "$work" && cmake -E tar xf "$zip")
unpacked=$work/$(basename "$zip" .zip)
[[ $(cd "$unpacked" && ls | tr '\n' ' ') == "LICENSE README.md dist docs wexal.exe " ]] ||
  fail "the .zip holds $(ls "$unpacked")"
links_resolve "$unpacked" "the .zip"
converts "$root/tests/wine-run" "$unpacked/wexal.exe"
echo "packages: both convert as they should"
