#!/bin/sh
# clang-tidy (.clang-tidy's checks) on every source file of the Linux
# release build, its tests too; fails on any finding, each listed. The
# Windows-only and WebAssembly-only files are not in that build, and not
# checked here.
#
#   tests/tidy.sh [BUILD_DIR]     (default: build/release, configured by its preset)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
[ -f "$build/compile_commands.json" ] ||
  { echo "$build/compile_commands.json is missing: configure the release preset first" >&2; exit 1; }
status=0
run-clang-tidy-14 -p "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" -quiet \
  "^$root/(src|web|tests)/" >"$build/tidy.log" 2>&1 || status=$?
# Its own exit status counts compiler errors only; a finding is a warning.
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$build/tidy.log" | grep -E '^/.*: (warning|error):' | sort -u || true)
if [ "$status" != 0 ] || [ -n "$findings" ]; then
  printf '%s\n' "$findings" >&2
  echo "clang-tidy has findings (exit status $status): $build/tidy.log" >&2
  exit 1
fi
echo "clang-tidy: no findings in $(grep -c '"file"' "$build/compile_commands.json") files"
