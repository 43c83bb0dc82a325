#!/usr/bin/env python3
"""Restore on several cores against one, for bench/run-threads --restore.

For each packed file: interleaved pairs of `-T1 -dc` pinned to one core and `-TN -dc` pinned to
N cores (output to /dev/null), several rounds, and the medians: wall seconds, the speed-up, the
threads' CPU time against one thread's, and the peak resident set. With a timeline build
(cmake -DALZW_TIMELINE=ON), one more run each way is marked: the -T1 run gives each block's own
restore time, and those times handed in order to N workers give the bound the blocks set; the
-TN run gives, per block, when its payload was gathered, when a worker took it and ended it, and
when the reading thread waited for it and wrote it.

  restore_scaling.py --alzw BIN [--against OLD] [--timeline TBIN] [--rounds 7]
                     [--one 7] [--cores 7-14] [--threads 8] FILE.alzw...
"""
import argparse
import heapq
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(cmd, env=None):
    """Wall seconds, CPU seconds (user + system) and peak MiB of one run, output dropped."""
    start = time.perf_counter()
    child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("restore_scaling: %s failed" % " ".join(cmd))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def restore(binary, threads, cores, packed):
    return ["taskset", "-c", cores, binary, "-q", "-T%d" % threads, "-dc", packed]


def pairs(args, packed):
    binaries = [args.alzw] + ([args.against] if args.against else [])
    runs = {b: ([], []) for b in binaries}
    for _ in range(args.rounds):
        for b in binaries:
            runs[b][0].append(run(restore(b, 1, args.one, packed)))
            runs[b][1].append(run(restore(b, args.threads, args.cores, packed)))
    for b in binaries:
        one, many = runs[b]
        ratios = [a[0] / m[0] for a, m in zip(one, many)]
        spread = (max(ratios) - min(ratios)) / statistics.median(ratios)
        print("| %s | %s | %.3f | %.3f | %.2f × (%.2f–%.2f%s) | %.2f | %.0f / %.0f |" % (
            os.path.basename(packed), b, statistics.median(x[0] for x in one),
            statistics.median(x[0] for x in many), statistics.median(ratios), min(ratios),
            max(ratios), ", spread %.0f %%" % (100 * spread) if spread > 0.1 else "",
            statistics.median(m[1] / a[1] for a, m in zip(one, many)),
            max(x[2] for x in one), max(x[2] for x in many)))
    if args.against:
        new, old = runs[args.alzw][1], runs[args.against][1]
        ratios = sorted(n[0] / o[0] for n, o in zip(new, old))
        print("| %s | -T%d: --alzw in %.2f × the time of --against (pairs in turn, %.2f–%.2f) |"
              " | | | | |" % (os.path.basename(packed), args.threads, statistics.median(ratios),
                              ratios[0], ratios[-1]))


def marks(binary, threads, cores, packed):
    """The marks of one timeline run: (ms, thread, what, a, b) in the order they were made."""
    with tempfile.NamedTemporaryFile("r", suffix=".marks") as f:
        env = dict(os.environ, ALZW_TIMELINE_FILE=f.name)
        run(restore(binary, threads, cores, packed), env)
        rows = [line.split() for line in f]
    return sorted((int(ns) / 1e6, t, what, int(a), int(b)) for ns, t, what, a, b in rows)


def own_times(rows):
    """Each block's one-thread restore time: from its payload's start to its submit."""
    begun, times = {}, []
    for ms, _, what, a, _ in rows:
        if what == "gather":
            begun[a] = ms
        elif what == "submit":
            times.append(ms - begun[a])
    return times


def in_order(times, workers):
    """The end of the last block when the blocks are handed in order to `workers` workers."""
    free = [0.0] * workers
    end = 0.0
    for t in times:
        at = heapq.heappop(free)
        heapq.heappush(free, at + t)
        end = max(end, at + t)
    return end


def timeline(args, packed):
    one = marks(args.timeline, 1, args.one, packed)
    times = own_times(one)
    one_end = max(ms for ms, _, what, _, _ in one if what == "written")
    bound = in_order(times, args.threads)
    print("\n%s: %d blocks, one thread's restore times (ms): %s; sum %.0f of %.0f ms" % (
        os.path.basename(packed), len(times), " ".join("%.0f" % t for t in times), sum(times),
        one_end))
    print("handed in order to %d workers they end at %.0f ms: the bound is %.2f × (of the -T1 run)"
          % (args.threads, bound, one_end / bound))
    rows = marks(args.timeline, args.threads, args.cores, packed)
    block_of_slot, blocks, reader = {}, {}, None
    for ms, thread, what, a, b in rows:
        if what == "submit":
            block_of_slot[b] = a
            reader = thread
        if what in ("job", "done"):
            blocks.setdefault(block_of_slot[a], {})[what] = ms
            blocks[block_of_slot[a]]["thread"] = thread
        elif what in ("gather", "submit", "wait", "got", "written"):
            blocks.setdefault(a, {})[what] = ms
    end = max(d.get("written", 0) for d in blocks.values())
    print("\n-T%d, ms from the first mark: %.0f in all (%.2f × the -T1 run)" % (
        args.threads, end, one_end / end))
    print("\n| block | gathered | taken | ended | own | at -T1 | waited for | written | worker |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for k in sorted(blocks):
        d = blocks[k]
        own = d["done"] - d["job"] if "job" in d else 0
        print("| %d | %.1f–%.1f | %.1f | %.1f | %.1f | %.1f | %.1f–%.1f | %.1f | %s |" % (
            k, d.get("gather", 0), d.get("submit", 0), d.get("job", 0), d.get("done", 0), own,
            times[k - 1] if k <= len(times) else 0, d.get("wait", 0), d.get("got", 0),
            d.get("written", 0), d.get("thread", "-")))
    # The reading thread: waiting for the oldest block, and outside the decoder
    # (the program reading and writing); workers: restoring, and idle while a block was gathered
    # but not yet taken.
    waited = sum(d["got"] - d["wait"] for d in blocks.values() if "got" in d)
    outside, last_return = 0.0, None
    for ms, thread, what, _, _ in rows:
        if thread != reader:
            continue
        if what == "return":
            last_return = ms
        elif what == "call" and last_return is not None:
            outside += ms - last_return
    teardown = [ms for ms, _, what, _, _ in rows if what in ("teardown", "torn_down")]
    busy = sum(d["done"] - d["job"] for d in blocks.values() if "job" in d)
    pending = sum(d["job"] - d["submit"] for d in blocks.values() if "job" in d)
    print("\nreading thread: %.0f ms waiting for the oldest block, %.0f in the program's reads and"
          " writes, the rest gathering payloads and summing and copying out blocks" % (waited, outside))
    print("workers: %.0f ms restoring of %d × %.0f; blocks waited %.0f ms in all from their submit"
          " to a worker" % (busy, args.threads, end, pending))
    # The blocks' own times in this run, handed in order to the workers with nothing else to
    # wait for: what the run would take if the pipeline cost nothing, whatever the load.
    own = [blocks[k]["done"] - blocks[k]["job"] for k in sorted(blocks) if "job" in blocks[k]]
    ideal = in_order(own, args.threads)
    print("the blocks' own times of this run, handed in order to %d workers, end at %.0f ms: the"
          " pipeline takes %.2f × that" % (args.threads, ideal, end / ideal))
    if len(teardown) == 2:
        print("the decoder's teardown (its rooms, tables and threads): %.1f ms after the last write"
              % (teardown[1] - teardown[0]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--alzw", required=True)
    parser.add_argument("--against", help="a build to pair with, run in turn with --alzw")
    parser.add_argument("--timeline", help="a timeline build (ALZW_TIMELINE) to mark a run each way")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--one", default="7", help="the core of -T1")
    parser.add_argument("--cores", default="7-14", help="the cores of -TN")
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("packed", nargs="+")
    args = parser.parse_args()
    if args.rounds > 0:
        print("| input | build | -T1 s | -T%d s | speed-up (range) | CPU × | peak MiB -T1 / -T%d |"
              % (args.threads, args.threads))
        print("|---|---|---:|---:|---:|---:|---:|")
        for packed in args.packed:
            pairs(args, packed)
    if args.timeline:
        for packed in args.packed:
            timeline(args, packed)


if __name__ == "__main__":
    main()
