#!/usr/bin/env bash
# Compares a whole run of wexal, which flushes its file and folder, against
# the floor for a durable replacement (bench/durable_floor.c: the same open,
# write, fsync, rename and folder fsync, in C, and nothing else), side by
# side on the real disk under build/ rather than in a memory file system,
# where a flush costs nothing. Also times the floor without its flushes
# and, when given, a wexal that does not flush (an older build), so that
# what durability itself costs each shows apart from what the rest costs.
# The duty floor (bench/duty_floor.c) adds, in C, what any run owes its user
# besides: signal handlers, the text's body, the checks of the input and the
# output, a file private until complete with the old one's owner and bits.
#
#   bench/durable.sh [path/to/wexal [path/to/wexal-without-flushes]]
#
# Needs cc and hyperfine. Prints Markdown table rows.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
wexal=$(realpath "${1:-$root/build/release/wexal}")
unflushed=${2:+$(realpath "$2")}
mkdir -p "$root/build"
work=$(mktemp -d -p "$root/build" durable-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

cc -O2 -o floor "$root/bench/durable_floor.c"
cc -O2 -o duty_floor "$root/bench/duty_floor.c"
awk 'BEGIN { for (i = 0; i < 3200; i++) printf "%018d\r\n", i }' > lines.txt
"$wexal" lines.txt
cp main.lines.89t image

commands=("$wexal lines.txt" "./floor image main.lines.89t" "./floor image main.lines.89t --no-flush"
  "./duty_floor lines.txt main.lines.89t")
[[ -n $unflushed ]] && commands+=("$unflushed lines.txt")
hyperfine -N --warmup 10 --min-runs 300 --export-json times.json "${commands[@]}" >/dev/null 2>&1
python3 - <<'PY'
import json
m = [r["median"] * 1000 for r in json.load(open("times.json"))["results"]]
print("| wexal | floor | ratio | duty floor | its ratio | floor without flushes | floor's flushes |"
      + (" wexal without flushes | wexal's flushes |" if len(m) > 4 else ""))
print("|---:|---:|---:|---:|---:|---:|---:|" + ("---:|---:|" if len(m) > 4 else ""))
row = "| %.2f ms | %.2f ms | %.2f | %.2f ms | %.2f | %.2f ms | %.2f ms |" % (
    m[0], m[1], m[0] / m[1], m[3], m[3] / m[1], m[2], m[1] - m[2])
if len(m) > 4:
    row += " %.2f ms | %.2f ms |" % (m[4], m[0] - m[4])
print(row)
PY
