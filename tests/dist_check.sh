#!/bin/sh
# Fails when the page just built differs from the one kept in
# dist/wexal.html although the toolchain is the one that made that (the
# build is reproducible, so dist/ is stale: tools/refresh_dist.sh refreshes
# it). With another toolchain the bytes may differ: it says so and passes.
#
#   tests/dist_check.sh [BUILD_DIR]     (default: build/web)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/web}
[ -f "$build/wexal.html" ] || { echo "$build/wexal.html is missing: build the web preset first" >&2; exit 1; }
if cmp -s "$build/wexal.html" "$root/dist/wexal.html"; then
  echo "dist/wexal.html is the page just built"
  exit 0
fi
now=$("$root/tools/web_toolchain.sh" "$build")
if [ "$now" = "$(cat "$root/dist/wexal.html.toolchain")" ]; then
  echo "dist/wexal.html differs from $build/wexal.html, built with the same toolchain:" \
    "run tools/refresh_dist.sh and commit dist/" >&2
  exit 1
fi
echo "dist/wexal.html differs from $build/wexal.html, but it was made with another toolchain" \
  "(not a failure):"
printf '%s\n' "$now" | diff "$root/dist/wexal.html.toolchain" - || true
