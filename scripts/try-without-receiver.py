#!/usr/bin/env python3
"""Runs the workbench on this display as on a first day, with a stand-in for a receiver: a
pseudo-terminal, fed a real NMEA capture at about the pace of a 4800-baud line, is the machine's only
serial port for this run. A fresh profile makes the workbench open its default configuration, whose
receiver "NMEA 1" takes the first serial port: the pseudo-terminal. What the workbench sends to the port
is printed here. Ends when the window is closed (or with Ctrl+C).

The program runs from a folder of this run's own, never from the build folder: the workbench writes
"defaults.xml" and "logs" beside its program file, and a run from the build folder would write over the
configuration the user's own runs open. The run's folder holds a copy (or a hard link) of the program,
its flashing helper and its plug-ins, and the run's profile; it is removed at the end. Whatever the run
wrote into its "logs" folder (the event log, recordings made there) is kept: it is moved to
<build folder>/try-logs/<date and time> at the end.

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
import time

from ptyfeed import CAPTURE, ROOT, FakeReceiver


# What the program needs beside it: its flashing helper and the folders of its plug-ins and of the
# flashing library (those that exist).
HELPER = "sarlo-flash-runner"
FOLDERS = ("plugins", "VSFlash")


def place(source, target):
    """target as a hard link of source, or a copy where the two folders are on different file systems.
    Never a symbolic link: the workbench takes its folder from its resolved program file, and loads
    only plug-ins that resolve into that folder."""
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


def program_folder(build_app, run):
    """The program's folder for this run inside run: the program, its helper and the files of its
    plug-in and library folders from build_app, and nothing else (no configuration, no logs)."""
    folder = os.path.join(run, "app")
    os.mkdir(folder)
    for name in ("sarlo-workbench", HELPER):
        if os.path.isfile(os.path.join(build_app, name)):
            place(os.path.join(build_app, name), os.path.join(folder, name))
    for sub in FOLDERS:
        source = os.path.join(build_app, sub)
        if not os.path.isdir(source):
            continue
        os.mkdir(os.path.join(folder, sub))
        for name in sorted(os.listdir(source)):
            if os.path.isfile(os.path.join(source, name)):
                place(os.path.join(source, name), os.path.join(folder, sub, name))
    return folder


def keep_logs(folder, build):
    """Moves what the run wrote into its "logs" folder to <build>/try-logs/<date and time>; the kept
    folder, or None when the run logged nothing."""
    logs = os.path.join(folder, "logs")
    if not os.path.isdir(logs) or not os.listdir(logs):
        return None
    kept = os.path.join(build, "try-logs", time.strftime("%Y-%m-%d_%H-%M-%S"))
    suffix = 1
    while os.path.exists(kept + ("" if suffix == 1 else "_%d" % suffix)):
        suffix += 1
    kept += "" if suffix == 1 else "_%d" % suffix
    os.makedirs(os.path.dirname(kept), exist_ok=True)
    shutil.move(logs, kept)
    return kept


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
    if not any(os.environ.get(name) for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")):
        raise SystemExit("no display: run this in a desktop session (bash scripts/screenshot.sh takes a "
                         "picture under Xvfb instead)")
    # SIGTERM and SIGHUP (kill, timeout, a closed terminal) go on to the workbench, which ends as
    # File > Exit does; this script waits for it, keeps its logs and then removes the run's folder. One
    # that comes before the workbench runs ends the script before it starts the workbench.
    running = {}
    ended = []

    def forward(signum, _frame):
        if "app" in running:
            running["app"].send_signal(signum)
        else:
            ended.append(signum)

    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, forward)
    run = tempfile.mkdtemp(prefix="sarlo-try-")
    try:
        return try_in(build, capture, run, running, ended)
    finally:
        shutil.rmtree(run, ignore_errors=True)


def try_in(build, capture, run, running, ended):
    """Runs the workbench from a program folder inside run, with its profile there too; the exit status.
    The workbench's process goes into running; it is not started when ended holds a signal."""
    folder = program_folder(os.path.join(build, "app"), run)
    program = os.path.join(folder, "sarlo-workbench")
    profile = os.path.join(run, "config")
    print("program folder for this run: %s" % folder, flush=True)

    def sent(line):
        print("workbench -> receiver: %s" % line, flush=True)

    # About 480 bytes a second: the pace of a 4800-baud line.
    with FakeReceiver(capture, lines_per_block=2, interval=0.2, on_sent=sent) as receiver:
        print("serial port for this run: %s (fed %s)" % (receiver.path, os.path.relpath(capture)), flush=True)
        env = dict(os.environ, XDG_CONFIG_HOME=profile, SARLO_TEST_SERIAL_PORTS=receiver.path)
        if ended:
            return 128 + ended[0]
        app = running["app"] = subprocess.Popen([program], env=env)
        if ended:
            # Came while the workbench was being started.
            app.send_signal(ended[0])
        while True:
            try:
                status = app.wait()
                break
            except KeyboardInterrupt:
                # Ctrl+C in the terminal reaches the workbench as well: wait for its exit.
                continue
    kept = keep_logs(folder, build)
    if kept is not None:
        print("the run's logs are kept in %s" % kept, flush=True)
    return 128 - status if status < 0 else status


if __name__ == "__main__":
    sys.exit(main())
