#!/usr/bin/env python3
"""Measures the game and prints one table; bench/run builds what it needs and calls it.

Headless: the median time of one frame's work (Google Benchmark) and its instructions
(callgrind). Under a private Xvfb: the real game and bench/bare side by side, started
twice: under strace for the frame period and the time to the first picture, then
alone for the peak resident memory and the CPU time, so that tracing costs nothing
there.
"""
import argparse
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

FRAME_S = 0.050
TRACED = "execve,select,pselect6,nanosleep,clock_nanosleep"
CLK_TCK = os.sysconf("SC_CLK_TCK")


def frame_costs(bench, repetitions):
    """Median wall time in ns of each benchmark in frame_bench."""
    out = subprocess.run(
        [bench, f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    return {b["run_name"]: b["real_time"] * scale[b["time_unit"]]
            for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"}


def instructions_per_frame(bench, frames):
    """Instructions inside game::run_frame() over a run of frames, per frame."""
    with tempfile.TemporaryDirectory() as tmp:
        err = subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={tmp}/out",
             "--toggle-collect=game::run_frame()", bench, "--frames", str(frames)],
            check=True, capture_output=True, text=True).stderr
    collected = int(re.search(r"Collected : (\d+)", err).group(1))
    return collected / frames


def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number:
        sys.exit("bench: Xvfb did not start")
    return xvfb, ":" + number


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def start_traced(program, env, workdir):
    trace = os.path.join(workdir, os.path.basename(program) + ".strace")
    proc = subprocess.Popen(["strace", "-f", "-ttt", "-e", f"trace={TRACED}", "-o", trace, program],
                            env=env, cwd=workdir, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    return proc, trace


def stop_traced(proc, trace):
    # The first line strace wrote is the program's exec, under the program's pid;
    # ending the program ends strace.
    with open(trace) as f:
        child = int(f.readline().split()[0])
    os.kill(child, signal.SIGTERM)
    proc.wait(timeout=10)


def read_trace(trace):
    """The time of the program's exec, and the start of every 50 ms pause of its main
    thread, from strace's clock."""
    exec_at, main, pauses = None, None, []
    line_re = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(\w+)\((.*)")
    timeout_re = re.compile(r"\{tv_sec=(\d+), tv_(n|u)sec=(\d+)\}")
    for line in open(trace):
        m = line_re.match(line)
        if not m:
            continue
        tid, at, call, args = int(m.group(1)), float(m.group(2)), m.group(3), m.group(4)
        if call == "execve" and exec_at is None:
            exec_at, main = at, tid
        elif tid == main:
            t = timeout_re.search(args)
            unit = 1e9 if t and t.group(2) == "n" else 1e6
            if t and int(t.group(1)) + int(t.group(3)) / unit == FRAME_S:
                pauses.append(at)
    return exec_at, pauses


def cpu_seconds(stat_path):
    fields = open(stat_path).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK   # utime and stime


def cpu_sample(pid):
    """CPU seconds of the whole process (every thread, the ended ones too) and of its
    main thread, which runs the game's code."""
    return cpu_seconds(f"/proc/{pid}/stat"), cpu_seconds(f"/proc/{pid}/task/{pid}/stat")


def measure_windows(programs, env, args, workdir):
    """Runs the programs side by side, so that whatever else the machine does falls
    on all of them alike: first under strace for the frame period and the time to the
    first picture, then alone for the peak resident set and the CPU time."""
    traced = [start_traced(p, env, workdir) for p in programs]
    time.sleep(args.trace_seconds)
    for proc, trace in traced:
        stop_traced(proc, trace)
    results = []
    for program, (_, trace) in zip(programs, traced):
        exec_at, pauses = read_trace(trace)
        periods = [b - a for a, b in zip(pauses, pauses[1:])]
        if len(periods) < args.min_frames:
            sys.exit(f"bench: only {len(periods)} frame periods of {program} were seen")
        results.append({
            "frames": len(periods),
            "period": statistics.median(periods),
            "mean_period": statistics.mean(periods),
            "slowest": max(periods),
            "first": pauses[0] - exec_at,
        })

    procs = [subprocess.Popen([p], env=env, cwd=workdir, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL) for p in programs]
    time.sleep(args.settle)
    t0, before = time.monotonic(), [cpu_sample(p.pid) for p in procs]
    time.sleep(args.cpu_seconds)
    t1, after = time.monotonic(), [cpu_sample(p.pid) for p in procs]
    for r, proc, b, a in zip(results, procs, before, after):
        status = open(f"/proc/{proc.pid}/status").read()
        r["peak_kib"] = int(re.search(r"VmHWM:\s+(\d+) kB", status).group(1))
        r["cpu_per_s"] = (a[0] - b[0]) / (t1 - t0)
        r["main_per_s"] = (a[1] - b[1]) / (t1 - t0)
        r["cpu_per_frame"] = r["cpu_per_s"] * r["mean_period"]
        r["main_per_frame"] = r["main_per_s"] * r["mean_period"]
        stop(proc)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("build", help="the directory bench/run built into")
    parser.add_argument("--repetitions", type=int, default=15)
    parser.add_argument("--callgrind-frames", type=int, default=1000)
    parser.add_argument("--trace-seconds", type=float, default=16)
    parser.add_argument("--min-frames", type=int, default=200)
    parser.add_argument("--settle", type=float, default=3)
    parser.add_argument("--cpu-seconds", type=float, default=40)
    args = parser.parse_args()

    bench = os.path.join(args.build, "bench", "frame_bench")
    game = os.path.abspath(os.path.join(args.build, "game", "blocks"))
    bare = os.path.abspath(os.path.join(args.build, "bench", "bare"))

    print("timing one frame's work headless ...", file=sys.stderr)
    costs = frame_costs(bench, args.repetitions)
    print("counting its instructions under callgrind ...", file=sys.stderr)
    per_frame = instructions_per_frame(bench, args.callgrind_frames)

    xvfb, display = start_xvfb()
    try:
        env = dict(os.environ, DISPLAY=display)
        with tempfile.TemporaryDirectory() as workdir:
            print(f"running the game and the bare window under Xvfb {display} ...",
                  file=sys.stderr)
            g, b = measure_windows([game, bare], env, args, workdir)
    finally:
        stop(xvfb)

    frame_ns, picture_ns, fall_ns, bare_ns = (
        costs["BM_frame"], costs["BM_picture"], costs["BM_fall_frame"], costs["BM_bare_frame"])
    budget_ns = FRAME_S * 1e9
    rows = [
        ("one frame's work, headless (median of %d)" % args.repetitions,
         "%.1f µs = %.3f%% of 50 ms" % (frame_ns / 1e3, 100 * frame_ns / budget_ns),
         "%.1f µs" % (bare_ns / 1e3), "%.2f" % (frame_ns / bare_ns), "< 1% of 50 ms"),
        ("  a fall frame", "%.1f µs" % (fall_ns / 1e3), "", "", ""),
        ("  the picture alone (clear, cells, text, copy)", "%.1f µs" % (picture_ns / 1e3),
         "", "", ""),
        ("instructions per frame (callgrind, %d frames)" % args.callgrind_frames,
         "{:,.0f}".format(per_frame), "", "", ""),
        ("frame period under Xvfb (median of %d / %d)" % (g["frames"], b["frames"]),
         "%.2f ms = %.4f x 50 ms" % (g["period"] * 1e3, g["period"] / FRAME_S),
         "%.2f ms = %.4f x 50 ms" % (b["period"] * 1e3, b["period"] / FRAME_S),
         "%.4f" % (g["period"] / b["period"]), "game <= 1.02 x 50 ms"),
        ("  slowest frame period", "%.2f ms" % (g["slowest"] * 1e3),
         "%.2f ms" % (b["slowest"] * 1e3), "", ""),
        ("time from exec to the first picture", "%.0f ms" % (g["first"] * 1e3),
         "%.0f ms" % (b["first"] * 1e3), "%.2f" % (g["first"] / b["first"]), ""),
        ("peak resident memory (VmHWM)", "%.1f MiB" % (g["peak_kib"] / 1024),
         "%.1f MiB" % (b["peak_kib"] / 1024), "%.2f" % (g["peak_kib"] / b["peak_kib"]), ""),
        ("CPU time per second of play (utime + stime)", "%.1f ms" % (g["cpu_per_s"] * 1e3),
         "%.1f ms" % (b["cpu_per_s"] * 1e3), "%.2f" % (g["cpu_per_s"] / b["cpu_per_s"]), ""),
        ("CPU time per frame", "%.3f ms" % (g["cpu_per_frame"] * 1e3),
         "%.3f ms" % (b["cpu_per_frame"] * 1e3),
         "%.2f" % (g["cpu_per_frame"] / b["cpu_per_frame"]), "game / bare <= 1.2"),
        ("  of it on the main thread, which runs the frames",
         "%.3f ms" % (g["main_per_frame"] * 1e3), "%.3f ms" % (b["main_per_frame"] * 1e3),
         "%.2f" % (g["main_per_frame"] / b["main_per_frame"]), ""),
    ]
    header = ("measure", "game", "bare window", "game / bare", "target")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(5)]
    for r in [header, tuple("-" * w for w in widths)] + rows:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")


if __name__ == "__main__":
    main()
