#!/usr/bin/env bash
# The whole test suite, in every build: the Linux release build, the Windows
# .exe under Wine, a sanitizer build, the fuzzers for a short while, and,
# as root, the .deb and .zip packages. Builds land under build/.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEPREFIX=$PWD/build/wine-prefix

step() { printf '\n=== %s\n\n' "$*"; }

# Names each skipped test of the last ctest run, with gtest's reason.
skip_reasons() {
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3 }
       skipped { sub(/^[ \t]*/, ""); print "skipped " name ": " $0; skipped = 0 }
       /: Skipped$/ { skipped = 1 }' "$1/Testing/Temporary/LastTest.log"
}

step "Linux release build: unit, end-to-end and fault-injection tests"
cmake --workflow --preset release
skip_reasons build/release

step "Windows build, cross-compiled with mingw-w64"
cmake --workflow --preset windows

step "End-to-end tests against build/windows/wexal.exe, under Wine"
ctest --preset wine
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
if ((EUID == 0)); then
  tests/packages.sh
else
  echo "skipped: installing the .deb needs root"
fi

step "All tests passed"
