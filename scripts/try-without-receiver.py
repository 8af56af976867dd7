#!/usr/bin/env python3
"""Runs the workbench on this display as on a first day, with a stand-in for a receiver: a
pseudo-terminal, fed a real NMEA capture at about the pace of a 4800-baud line, is the machine's only
serial port for this run. A fresh profile makes the workbench open its default configuration, whose
receiver "NMEA 1" takes the first serial port: the pseudo-terminal. What the workbench sends to the port
is printed here. Ends when the window is closed (or with Ctrl+C).

usage: try-without-receiver.py [build folder] [capture]
  build folder  where the program was built (default: build-app, as scripts/start.sh builds it)
  capture       an NMEA capture (default: ../shared/data/nmea-real/GPSmap-76S.log)
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from ptyfeed import CAPTURE, ROOT, FakeReceiver


def main():
    args = sys.argv[1:]
    if args and args[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    build = os.path.abspath(args[0] if args else os.path.join(ROOT, "build-app"))
    capture = os.path.abspath(args[1]) if len(args) > 1 else CAPTURE
    program = os.path.join(build, "app", "sarlo-workbench")
    if not os.path.exists(program):
        raise SystemExit("%s is missing: build it first (bash scripts/start.sh builds build-app)" % program)
    if not os.path.exists(capture):
        raise SystemExit("%s is missing: the real captures live in ../shared/data beside the clone" % capture)
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        raise SystemExit("no display: run this in a desktop session (bash scripts/screenshot.sh takes a "
                         "picture under Xvfb instead)")
    profile = tempfile.mkdtemp(prefix="sarlo-try-")

    def sent(line):
        print("workbench -> receiver: %s" % line, flush=True)

    # About 480 bytes a second: the pace of a 4800-baud line.
    with FakeReceiver(capture, lines_per_block=2, interval=0.2, on_sent=sent) as receiver:
        print("serial port for this run: %s (fed %s)" % (receiver.path, os.path.relpath(capture)), flush=True)
        env = dict(os.environ, XDG_CONFIG_HOME=profile, SARLO_TEST_SERIAL_PORTS=receiver.path)
        app = subprocess.Popen([program], env=env)

        # SIGTERM and SIGHUP (kill, timeout, a closed terminal) go on to the workbench, which ends as
        # File > Exit does; this script waits for it and then removes its profile.
        def forward(signum, _frame):
            app.send_signal(signum)

        for signum in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(signum, forward)
        try:
            while True:
                try:
                    status = app.wait()
                    return 128 - status if status < 0 else status
                except KeyboardInterrupt:
                    # Ctrl+C in the terminal reaches the workbench as well: wait for its exit.
                    continue
        finally:
            shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
