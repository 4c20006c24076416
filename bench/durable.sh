#!/usr/bin/env bash
# Compares a whole run of wexal, which flushes its file and folder, against
# the floor for a durable replacement (bench/durable_floor.c: the same open,
# write, fsync, rename and folder fsync, in C, and nothing else), side by
# side on the real disk under build/ rather than in a memory file system,
# where a flush costs nothing. Also times the floor without its flushes
# and, when given, another wexal (an older build), so that what durability
# itself costs shows apart from what the rest costs.
# The duty floor (bench/duty_floor.c) adds, in C, what a run on the named
# way owes its user besides: signal handlers, the text's body, the checks of
# the input and the output, a file private until complete with the old
# one's owner and bits.
#
#   [RUNS=1000] bench/durable.sh [path/to/wexal [path/to/other/wexal]]
#
# Needs cc and python3. Runs the commands in turn, one run of each a round
# (bench/alternate.py), and prints each one's median and the median of its
# pairs with the floor's run of the same round.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
wexal=$(realpath "${1:-$root/build/release/wexal}")
other=${2:+$(realpath "$2")}
runs=${RUNS:-1000}
mkdir -p "$root/build"
work=$(mktemp -d -p "$root/build" durable-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

cc -O2 -o floor "$root/bench/durable_floor.c"
cc -O2 -o duty_floor "$root/bench/duty_floor.c"
awk 'BEGIN { for (i = 0; i < 3200; i++) printf "%018d\r\n", i }' > lines.txt
"$wexal" lines.txt
cp main.lines.89t image

commands=("./floor image main.lines.89t" "./duty_floor lines.txt main.lines.89t" "$wexal lines.txt"
  "./floor image main.lines.89t --no-flush")
[[ -n $other ]] && commands+=("$other lines.txt")
python3 "$root/bench/alternate.py" --runs "$runs" "${commands[@]}"
