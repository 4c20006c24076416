#!/bin/sh
# clang-tidy (.clang-tidy's checks) on every source file of the Linux
# release build, its tests too, and of the web page's WebAssembly build;
# fails on any finding, each listed. The Windows-only files are not checked:
# clang-tidy does not find mingw-w64's C++ headers.
#
#   tests/tidy.sh [BUILD_DIR...]     (default: build/release build/web, each configured by its preset)
set -eu
root=$(cd "$(dirname "$0")/.."; pwd)
[ $# -gt 0 ] || set -- "$root/build/release" "$root/build/web"
for build in "$@"; do
  [ -f "$build/compile_commands.json" ] ||
    { echo "$build/compile_commands.json is missing: configure its preset first" >&2; exit 1; }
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
  echo "clang-tidy: no findings in the $(grep -c '"file"' "$build/compile_commands.json") files of $build"
done
