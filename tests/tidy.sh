#!/bin/sh
# clang-tidy (.clang-tidy's checks) on every source file of the Linux
# release build, its tests too, of the web page's WebAssembly build and of
# the Windows build; fails on any finding, each listed.
#
#   tests/tidy.sh [BUILD_DIR...]     (default: build/release build/web build/windows,
#                                     each configured by its preset)
set -eu
root=$(cd "$(dirname "$0")/.."; pwd)

tidy() {  # build folder
  build=$1
  [ -f "$build/compile_commands.json" ] ||
    { echo "$build/compile_commands.json is missing: configure its preset first" >&2; exit 1; }
  # clang finds mingw-w64's C library, not its g++'s C++ headers: those the
  # compiler itself names.
  compiler=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p' "$build/compile_commands.json" | head -n 1)
  set --
  case $compiler in
    *mingw32*)
      for folder in $("$compiler" -xc++ -E -v /dev/null 2>&1 | grep '^ .*/include/c++'); do
        set -- "$@" -extra-arg=-isystem"$folder"
      done ;;
  esac
  status=0
  run-clang-tidy-14 -p "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" -quiet "$@" \
    "^$root/(src|web|tests)/" >"$build/tidy.log" 2>&1 || status=$?
  # Its own exit status counts compiler errors only; a finding is a warning.
  findings=$(sed 's/\x1b\[[0-9;]*m//g' "$build/tidy.log" | grep -E '^/.*: (warning|error):' | sort -u || true)
  if [ "$status" != 0 ] || [ -n "$findings" ]; then
    printf '%s\n' "$findings" >&2
    echo "clang-tidy has findings (exit status $status): $build/tidy.log" >&2
    exit 1
  fi
  echo "clang-tidy: no findings in the $(grep -c '"file"' "$build/compile_commands.json") files of $build"
}

[ $# -gt 0 ] || set -- "$root/build/release" "$root/build/web" "$root/build/windows"
for build in "$@"; do
  tidy "$build"
done
