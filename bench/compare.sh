#!/usr/bin/env bash
# Compares a whole run of wexal against its floor, copying the same bytes,
# side by side on this machine: instructions (callgrind), wall time
# (hyperfine) and peak memory (GNU time).
#
#   bench/compare.sh [path/to/wexal]     (default: build/release/wexal)
#
# Needs valgrind, hyperfine and GNU time (Debian's packages valgrind,
# hyperfine and time). Prints a Markdown table.
set -euo pipefail

# Each tool, and the package it comes in: without one, a column would be
# empty, not measured.
missing=()
for tool in valgrind:valgrind hyperfine:hyperfine /usr/bin/time:time; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool##*:}")
done
if ((${#missing[@]} > 0)); then
  echo "bench/compare.sh needs: apt-get install -y ${missing[*]}" >&2
  exit 1
fi

root=$(cd "$(dirname "$0")/.." && pwd)
wexal=$(realpath "${1:-$root/build/release/wexal}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The inputs: 4 bytes, and 64,000 bytes of short CR LF lines (0 to 20
# bytes of text each, from a fixed pseudo-random sequence).
printf 'abcd' > tiny.txt
awk 'BEGIN {
  seed = 1; total = 0
  while (total < 64000) {
    seed = (seed * 1103515245 + 12345) % 2147483648
    n = seed % 21; line = ""
    for (i = 0; i < n; i++) line = line sprintf("%c", 97 + (seed + i * 7) % 26)
    if (total + n + 2 > 64000) line = substr("xxxxxxxxxxxxxxxxxxxxx", 1, 64000 - total - 2)
    printf "%s\r\n", line; total += length(line) + 2
  }
}' > lines.txt
[[ $(stat -c %s lines.txt) == 64000 ]] || { echo "lines.txt is not 64,000 bytes" >&2; exit 1; }

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

median_ms() {  # hyperfine's median of one command, in milliseconds
  python3 -c 'import json,sys; print("%.2f" % (json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["median"] * 1000))' "$@"
}

peak_kb() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$@"; }

row() {  # name, floor name, wexal command, floor command (as strings)
  local name=$1 floor_name=$2 w=$3 f=$4
  local wi fi
  wi=$(instructions $w || true)
  fi=$(instructions $f || true)
  hyperfine -N -i --warmup 20 --min-runs 300 --export-json times.json "$w" "$f" >/dev/null 2>&1 || true
  local wt ft
  wt=$(median_ms times.json 0)
  ft=$(median_ms times.json 1)
  local wm fm
  wm=$(peak_kb $w || true)
  fm=$(peak_kb $f || true)
  printf '| %s | %s | %s | %s | %s | %s ms | %s ms | %s | %s KB | %s KB |\n' \
    "$name" "$floor_name" "$wi" "$fi" "$(ratio "$wi" "$fi")" "$wt" "$ft" "$(ratio "$wt" "$ft")" "$wm" "$fm"
}

echo "| Input | Floor | wexal instr. | floor instr. | ratio | wexal median | floor median | ratio | wexal peak RSS | floor peak RSS |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
row "4 bytes" "cp" "$wexal tiny.txt" "cp tiny.txt tiny.copy"
row "64,000 bytes, CR LF lines" "cp" "$wexal lines.txt" "cp lines.txt lines.copy"
row "/dev/zero (refused)" "head -c 65536" "$wexal /dev/zero" "head -c 65536 /dev/zero"
