#!/usr/bin/env python3
"""Times whole runs of two or more commands side by side, alternating one run
of each in turn so that drift in the machine's speed falls on all alike, and
prints each command's median wall time, its ratio to the first's median,
and the median of its pairs: of the ratios of each of its runs to the first
command's run in the same round.

    bench/alternate.py [--runs N] [--cwd DIR] 'command A' 'command B' ...

Each command is split on blanks and started directly (no shell); its output
is discarded.
"""
import argparse
import os
import statistics
import time


def run_once(argv, cwd):
    started = time.perf_counter_ns()
    pid = os.posix_spawnp(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                                        (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
    os.waitpid(pid, 0)
    return time.perf_counter_ns() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=500)
    parser.add_argument("--cwd", default=".")
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    os.chdir(args.cwd)
    commands = [command.split() for command in args.commands]
    times = [[] for _ in commands]
    for _ in range(20):  # warm-up
        for argv in commands:
            run_once(argv, args.cwd)
    for _ in range(args.runs):
        for argv, taken in zip(commands, times):
            taken.append(run_once(argv, args.cwd))
    first = statistics.median(times[0])
    print("  median  ratio  pairs  command")
    for command, taken in zip(args.commands, times):
        median = statistics.median(taken)
        pairs = statistics.median(t / f for t, f in zip(taken, times[0]))
        print(f"{median / 1e6:8.3f} ms  {median / first:5.2f}  {pairs:5.2f}  {command}")


if __name__ == "__main__":
    main()
