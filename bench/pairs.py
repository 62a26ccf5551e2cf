#!/usr/bin/env python3
"""Runs two commands in turns and compares them fairly.

Each run is a whole process started and timed here the same way for both
sides (wall clock around spawn and reap, CPU time and peak memory from
wait4). The side that goes first alternates from pair to pair, so that a
change in the machine's load hits both. Before every run a preparation
command may run, after every run a check command: a run whose check fails
stops the comparison, since a fast wrong result must not count. The verdict
is the median of the pairs' ratios (A / B), with the smallest and largest.

  pairs.py --runs N --a NAME 'CMD' [--check-a 'SH'] --b NAME 'CMD' [--check-b 'SH']
           [--before 'SH'] [--cpus 0,1] [--until REGEX] [--limit X] [--title TEXT]

CMD is split like a shell line but run without a shell. SH runs in /bin/sh,
with SIDE set to a or b. With --until the time runs until a line of the
process's standard error matches REGEX; the process is then asked to end
(SIGTERM) and reaped, so its peak memory covers the whole run. With --cpus
both sides (and their children) run on those processors only.
Peak memory is what GNU time reports for the command: a process's peak
includes what its spawner held before the exec, and time(1) holds far less
than this script (about 2 MiB, the floor of every figure).
Exit status: 0 when the median ratio is within --limit (or none is given),
1 when it is not, 2 when a run failed or a check did not pass.
"""
import argparse
import os
import re
import shlex
import signal
import statistics
import subprocess
import sys
import time


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, default=7)
    p.add_argument("--a", nargs=2, metavar=("NAME", "CMD"), required=True)
    p.add_argument("--b", nargs=2, metavar=("NAME", "CMD"), required=True)
    p.add_argument("--check-a", default="")
    p.add_argument("--check-b", default="")
    p.add_argument("--before", default="")
    p.add_argument("--cpus", default="")
    p.add_argument("--until", default="")
    p.add_argument("--limit", type=float, default=None)
    p.add_argument("--title", default="")
    p.add_argument("--stdout", default=os.devnull, help="where both sides' standard output goes")
    return p.parse_args()


def shell(cmd, side):
    if not cmd:
        return True
    env = dict(os.environ, SIDE=side)
    return subprocess.run(["/bin/sh", "-c", cmd], env=env).returncode == 0


PEAK_FILE = f"/tmp/pairs-peak-{os.getpid()}"


def run_once(argv, until, stdout_path):
    """Returns (wall seconds, CPU seconds, peak KiB) of one whole run."""
    with open(stdout_path, "wb") as out:
        t0 = time.perf_counter()
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", PEAK_FILE] + argv, stdout=out,
                                stderr=subprocess.PIPE if until else None)
        t1 = None
        if until:
            pattern = re.compile(until.encode())
            tail = []
            for line in proc.stderr:
                tail = (tail + [line])[-20:]
                if pattern.search(line):
                    t1 = time.perf_counter()
                    break
            if t1 is None:
                proc.wait()
                sys.stderr.write(b"".join(tail).decode(errors="replace"))
                raise RuntimeError(f"{argv[0]}: no line matched {until!r}")
            # To the command itself: time(1) would just die of it.
            with open(f"/proc/{proc.pid}/task/{proc.pid}/children") as f:
                for child in f.read().split():
                    os.kill(int(child), signal.SIGTERM)
            # Keep draining, so that a process logging on its way out does not block on the pipe.
            for _ in proc.stderr:
                pass
        _, status, ru = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        if t1 is None:
            t1 = time.perf_counter()
    if not until and proc.returncode != 0:
        raise RuntimeError(f"{argv[0]}: exit status {proc.returncode}")
    with open(PEAK_FILE) as f:
        peak = int(f.read().split()[-1])
    os.remove(PEAK_FILE)
    return t1 - t0, ru.ru_utime + ru.ru_stime, peak


def spread(values):
    return f"{statistics.median(values):.3f} (min {min(values):.3f}, max {max(values):.3f})"


def main():
    args = parse()
    cpus = {int(c) for c in args.cpus.split(",")} if args.cpus else set()
    if cpus:
        os.sched_setaffinity(0, cpus)  # inherited by both sides and their children
    sides = {
        "a": (args.a[0], shlex.split(args.a[1]), args.check_a),
        "b": (args.b[0], shlex.split(args.b[1]), args.check_b),
    }
    got = {"a": [], "b": []}
    for i in range(args.runs):
        for side in ("a", "b") if i % 2 == 0 else ("b", "a"):
            name, argv, check = sides[side]
            if not shell(args.before, side):
                print(f"preparation before {name} failed", file=sys.stderr)
                return 2
            try:
                got[side].append(run_once(argv, args.until, args.stdout))
            except RuntimeError as e:
                print(f"{name}: {e}", file=sys.stderr)
                return 2
            if not shell(check, side):
                print(f"{name}: run {i + 1} produced a wrong result", file=sys.stderr)
                return 2

    wall = [a[0] / b[0] for a, b in zip(got["a"], got["b"])]
    cpu = [a[1] / b[1] if b[1] > 0 else float("nan") for a, b in zip(got["a"], got["b"])]
    where = f"{len(cpus)} of {os.cpu_count()} cores" if cpus else f"all {os.cpu_count()} cores"
    if args.title:
        print(args.title)
    print(f"  {args.runs} pairs, alternating, {where}, every run checked")
    for side in ("a", "b"):
        name = sides[side][0]
        runs = got[side]
        print(f"  {name:<16} wall {spread([r[0] for r in runs])} s   CPU {statistics.median([r[1] for r in runs]):.3f} s"
              f"   peak RSS {max(r[2] for r in runs) / 1024:.1f} MiB")
    limit = f"  (limit {args.limit:.2f})" if args.limit is not None else ""
    pair = f"{sides['a'][0]} / {sides['b'][0]}"
    print(f"  wall ratio {pair}: {spread(wall)}{limit}")
    print(f"  CPU ratio  {pair}: {spread(cpu)}")
    if args.limit is not None and statistics.median(wall) > args.limit:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
