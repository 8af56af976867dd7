#!/usr/bin/env python3
"""Measures the workbench's memory over a long run at full speed: 3 NMEA receivers fed the real
captures and 1 TBP receiver fed generated frames, each at 92 KB/s on a pseudo-terminal, the offscreen
window with the default configuration's viewers and debug logging on (as measure-cpu.py). Prints the
resident set size (VmRSS of /proc/<pid>/status) once a minute, then the spread of the figures after
the first minutes, where a bounded program is flat.

usage: measure-memory.py [build folder] [--minutes N] [--settle N] [--keep]
  --minutes N   how long the receivers are fed (default 60)
  --settle N    the minutes at the start that the spread leaves out: the histories, pools and
                consoles fill up to their bounds there (default 5)
  --keep        keeps the run's folder (configuration, logs) and prints where it is
"""
import argparse
import os
import time

from receiver_load import ROOT, Workbench

NMEA_RECEIVERS = 3
TBP_RECEIVERS = 1


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--minutes", type=float, default=60.0)
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--keep", action="store_true", help="keep the run's folder (logs, configuration)")
    args = parser.parse_args()

    bench = Workbench(args.build, NMEA_RECEIVERS, TBP_RECEIVERS, prefix="sarlo-memory-")
    figures = []  # (minute, RSS in MB)
    with bench:
        start = time.monotonic()
        minute = 0
        print("minute  RSS MB  fed MB", flush=True)
        while minute < args.minutes:
            minute = min(minute + 1, args.minutes)
            delay = start + minute * 60.0 - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            if not bench.running():
                raise SystemExit("the workbench ended early (exit code %s)" % bench.app.returncode)
            rss = status_kb(bench.pid, "VmRSS") / 1024.0
            figures.append((minute, rss))
            print("%6g  %6.1f  %6.0f" % (minute, rss, bench.bytes_sent() / 1e6), flush=True)
        elapsed = time.monotonic() - start
        sent = bench.bytes_sent()

    print("fed %.1f KB/s per receiver to %d receivers (%d NMEA, %d TBP)" %
          (sent / elapsed / len(bench.feeders) / 1000.0, len(bench.feeders), NMEA_RECEIVERS, TBP_RECEIVERS))
    settled = [rss for m, rss in figures if m > args.settle]
    if settled:
        low, high = min(settled), max(settled)
        print("after minute %g: RSS %.1f to %.1f MB, the highest %.1f%% above the lowest" %
              (args.settle, low, high, 100.0 * (high - low) / low))
    if args.keep:
        print("kept", bench.work)
    else:
        bench.remove()


if __name__ == "__main__":
    main()
