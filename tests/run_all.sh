#!/usr/bin/env bash
# The whole test suite, in every build: the Linux release build, the web
# page in headless Chromium, the Windows .exe under Wine, a big-endian s390x
# build under qemu-user, a sanitizer build, the fuzzers for a short while,
# the packages, two builds compared byte for byte, and clang-tidy and ESLint
# on the sources. Builds land under build/; nothing outside it changes,
# unless CI=true: then the .deb is also installed and removed again, and a
# small file system is mounted for the full-disk test.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

# What the tools keep for themselves (the browser's profile, Wine's prefix,
# server socket and menus, lintian's scratch files) and the tests' own
# temporary folders all stay in build/. Nothing depends on the caller's
# locale: the suite passes under env -i with PATH alone.
mkdir -p build/home build/tmp
export HOME=$PWD/build/home
export TMPDIR=$PWD/build/tmp
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export WINEPREFIX=$PWD/build/wine-prefix

step() { printf '\n=== %s (%d s so far)\n\n' "$*" $((SECONDS - started)); }

# Names each skipped test of the last ctest run, with gtest's reason.
skip_reasons() {
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3 }
       skipped { sub(/^[ \t]*/, ""); print "skipped " name ": " $0; skipped = 0 }
       /: Skipped$/ { skipped = 1 }' "$1/Testing/Temporary/LastTest.log"
}

step "Linux release build: unit, end-to-end and fault-injection tests"
cmake --workflow --preset release
skip_reasons build/release

step "Web page: its JavaScript linted, its pure functions tested in node, built, compared with dist/, then used in headless Chromium"
tests/eslint.sh
node --test tests/web/rules_test.js
cmake --workflow --preset web
tests/dist_check.sh
/usr/bin/python3 tests/web/web_test.py
/usr/bin/python3 tests/web/web_keeping_test.py

step "Windows build, cross-compiled with mingw-w64"
cmake --workflow --preset windows

step "clang-tidy on the sources of the Linux, web and Windows builds"
tests/tidy.sh

step "End-to-end tests against build/windows/wexal.exe, under Wine"
# The prefix is made once, before the tests, and one Wine server serves
# every run of them, rather than one that quits and starts again between
# runs. The server creates the runs' files: it is started with the test
# hooks, which refuse a new file in a folder marked for a test of the
# write in place (Wine as root is refused no folder).
tests/wine-run cmd /c exit
tests/wine-run --server -w  # until the server that made it has quit
LD_PRELOAD=$PWD/build/release/tests/libwexal_run_hooks.so tests/wine-run --server -p
export WEXAL_WINE_SERVER_HOOKED=1
trap 'tests/wine-run --server -k 2>/dev/null || true' EXIT
ctest --preset wine
tests/wine-run --server -k
trap - EXIT
unset WEXAL_WINE_SERVER_HOOKED
skip_reasons build/release

step "Big-endian s390x build: unit tests and end-to-end tests, under qemu-user"
cmake --workflow --preset s390x
ctest --preset s390x-end-to-end
skip_reasons build/release

step "AddressSanitizer and UndefinedBehaviorSanitizer: unit, end-to-end and fault-injection tests"
cmake --workflow --preset asan

step "Fuzzing, each target for a short while"
cmake --workflow --preset fuzz

step "Microbenchmarks: built, and run once to see that they run (not timed)"
cmake --preset bench
cmake --build --preset bench
build/bench/wexal_benchmarks --benchmark_min_time=0.001 >/dev/null

step "Packages"
tests/packages.sh

step "Reproducible builds"
tests/reproducible.sh

step "All tests passed"
echo "build/ takes $(du -sh build | cut -f1)"
