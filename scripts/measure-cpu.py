#!/usr/bin/env python3
"""Measures the workbench's CPU use at a real load: 8 receivers on pseudo-terminals (4 NMEA fed real
captures, 4 TBP fed generated frames of both variants), each at 92 KB/s (a 921,600-baud line), the
offscreen window with the default configuration's viewers (each showing all 8 receivers) and debug
logging on (each receiver's automatic raw log and its console log: 16 recordings). Prints the CPU use
in percent of one core over the measured interval (utime + stime of /proc/<pid>/stat).

usage: measure-cpu.py [build folder] [--seconds N] [--warmup N] [--runs N] [--perf FILE] [--keep]
  --runs N      measures N times, each with a fresh program, and prints the median and the range too:
                on a virtual machine one run can be half a point off the next
  --perf FILE   also records a call-graph profile of the (first) measured interval with perf into FILE
  --keep        keeps the run's folder (configuration, logs) and prints where it is
"""
import argparse
import os
import signal
import subprocess
import time

from receiver_load import ROOT, Workbench

NMEA_RECEIVERS = 4
TBP_RECEIVERS = 4


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15 of the line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--warmup", type=float, default=5.0)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--perf")
    parser.add_argument("--keep", action="store_true", help="keep the run's folder (logs, configuration)")
    args = parser.parse_args()
    figures = []
    for run in range(max(1, args.runs)):
        figures.append(measure(args, args.perf if run == 0 else None))
    if len(figures) > 1:
        ordered = sorted(figures)
        middle = len(ordered) // 2
        median = ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2
        print("CPU over %d runs: median %.1f%% of one core (%.1f to %.1f)" %
              (len(figures), median, ordered[0], ordered[-1]))


def measure(args, perf_file):
    """One run with a fresh program; prints and returns its figure in percent of one core."""
    bench = Workbench(args.build, NMEA_RECEIVERS, TBP_RECEIVERS, prefix="sarlo-cpu-")
    perf = None
    with bench:
        time.sleep(args.warmup)
        if not bench.running():
            raise SystemExit("the workbench ended early (exit code %s)" % bench.app.returncode)
        if perf_file:
            perf = subprocess.Popen(["perf", "record", "--call-graph", "dwarf,32768", "-F", "997", "-o", perf_file, "-p", str(bench.pid)],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sent0 = bench.bytes_sent()
        ticks0, start = cpu_ticks(bench.pid), time.monotonic()
        time.sleep(args.seconds)
        ticks1, end = cpu_ticks(bench.pid), time.monotonic()
        sent = bench.bytes_sent() - sent0
        if perf is not None:
            perf.send_signal(signal.SIGINT)
            perf.wait()

    logs = bench.log_files()
    elapsed = end - start
    cpu = 100.0 * (ticks1 - ticks0) / os.sysconf("SC_CLK_TCK") / elapsed
    print("fed %.1f KB/s per receiver to %d receivers; %d log files, %.1f MB written" %
          (sent / elapsed / len(bench.feeders) / 1000.0, len(bench.feeders), len(logs),
           sum(os.path.getsize(p) for p in logs) / 1e6))
    print("CPU: %.1f%% of one core over %.1f s" % (cpu, elapsed))
    if args.keep:
        print("kept", bench.work)
    else:
        bench.remove()
    return cpu


if __name__ == "__main__":
    main()
