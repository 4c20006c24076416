#!/usr/bin/env bash
# The whole test suite, in every build: the Linux release build, the web
# page in headless Chromium, the Windows .exe under Wine, a big-endian s390x
# build under qemu-user, a sanitizer build, the fuzzers for a short while,
# the packages, and two builds compared byte for byte. Builds land under
# build/; nothing outside it changes, unless CI=true: then the .deb is also
# installed and removed again, and a small file system is mounted for the
# full-disk test.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEPREFIX=$PWD/build/wine-prefix
started=$SECONDS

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

step "Web page: built, then used in headless Chromium"
cmake --workflow --preset web
/usr/bin/python3 tests/web_test.py

step "Windows build, cross-compiled with mingw-w64"
cmake --workflow --preset windows

step "End-to-end tests against build/windows/wexal.exe, under Wine"
ctest --preset wine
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
