#!/usr/bin/env bash
# Compares a whole run of wexal, which flushes its file and folder, against
# the floor for a durable replacement (bench/durable_floor.c: the same open,
# write, fsync, rename and folder fsync, in C), side by side on the real
# disk under build/ rather than in a memory file system, where a flush
# costs nothing.
#
#   bench/durable.sh [path/to/wexal]     (default: build/release/wexal)
#
# Needs cc and hyperfine. Prints a Markdown table row.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
wexal=$(realpath "${1:-$root/build/release/wexal}")
mkdir -p "$root/build"
work=$(mktemp -d -p "$root/build" durable-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

cc -O2 -o floor "$root/bench/durable_floor.c"
awk 'BEGIN { for (i = 0; i < 3200; i++) printf "%018d\r\n", i }' > lines.txt
"$wexal" lines.txt
cp main.lines.89t image

hyperfine -N --warmup 10 --min-runs 200 --export-json times.json \
  "$wexal lines.txt" "./floor image main.lines.89t" >/dev/null 2>&1
python3 - <<'PY'
import json
results = json.load(open("times.json"))["results"]
wexal, floor = (r["median"] * 1000 for r in results)
print("| 64,000 bytes, durable | %.2f ms | %.2f ms | %.2f |" % (wexal, floor, wexal / floor))
PY
