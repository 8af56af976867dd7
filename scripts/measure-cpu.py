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
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CAPTURES = os.path.join(ROOT, "..", "shared", "data", "nmea-real")
RATE = 92160            # bytes per second and receiver: 921,600 baud, 10 bits a byte
TICK = 0.01             # the feeders write every 10 ms
NMEA_RECEIVERS = 4
TBP_RECEIVERS = 4

VIEWERS = [
    ("FixTable.dll", """<Property Index="0" Name="Protocol" Value_0="0"/>""", 1),
    ("CarrierBars.dll", """<Property Index="0" Name="ShowAllPRNs" Value_0="1"/>
        <Property Index="1" Name="ScaleMin" Value_0="10"/>
        <Property Index="2" Name="ScaleMax" Value_0="60"/>""", 3),
    ("SatDome.dll", """<Property Index="0" Name="ElevationMask" Value_0="5"/>""", 1),
    ("TrackMap.dll", """<Property Index="5" Name="ShowGrid" Value_0="1"/>
        <Property Index="7" Name="MapMode" Value_0="1"/>""", 2),
    ("TrendChart.dll", """<Property Index="0" Name="UsedDataItem" Value_0="2"/>
        <Property Index="2" Name="RangeAutoScale" Value_0="1"/>
        <Property Index="4" Name="TimeAutoScale" Value_0="1"/>""", 3),
]


def configuration(receivers):
    """A state file of the receivers (name, protocol, port) and the default configuration's viewers."""
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<Sarlo_Workbench_State_File>", "  <Settings>",
           '    <Logging DebugMode="1"/>', "  </Settings>",
           '  <Output_Console Visible="1" Docked="1" NavConTimeInUTC="0"/>',
           '  <GUI_Bars Toolbar_Visible="1" Statusbar_Visible="1"/>',
           '  <Receiver_List Count="%d">' % len(receivers)]
    for index, (name, protocol, port) in enumerate(receivers, 1):
        out += ['    <Receiver Name="%s" DLL="ComLink.dll" Index="%d">' % (name, index),
                '      <Property_List PropertyCount="3">',
                '        <Property Index="0" Name="DeviceNumber" Value_0="%d"/>' % index,
                # The fastest rate the device offers; a pseudo-terminal goes at the feeder's pace anyway.
                '        <Property Index="1" Name="Baudrate" Value_0="460800"/>',
                '        <Property Index="2" Name="DevicePath" Value_0="%s"/>' % port,
                "      </Property_List>",
                '      <Protocol_List ProtocolCount="1"><Protocol Name="%s"/></Protocol_List>' % protocol,
                "    </Receiver>"]
    out.append("  </Receiver_List>")
    out.append('  <Viewer_List Count="%d">' % len(VIEWERS))
    names = "".join('<Receiver Name="%s"/>' % r[0] for r in receivers)
    for dll, properties, count in VIEWERS:
        out += ['    <Viewer DLL="%s">' % dll,
                '      <Receiver_List ReceiverCount="%d">%s</Receiver_List>' % (len(receivers), names),
                '      <Property_List PropertyCount="%d">' % count, "        " + properties,
                "      </Property_List>", "    </Viewer>"]
    out += ["  </Viewer_List>", "</Sarlo_Workbench_State_File>", ""]
    return "\n".join(out)


def nmea_stream():
    data = b""
    for path in sorted(glob.glob(os.path.join(CAPTURES, "*.log"))):
        if "fuzzy" not in os.path.basename(path):
            with open(path, "rb") as f:
                data += f.read()
    if not data:
        raise SystemExit("no captures in %s" % CAPTURES)
    return data


def tbp_stream(generator, variant):
    return subprocess.run([generator, "--all", "--variant", str(variant)], check=True,
                          stdout=subprocess.PIPE).stdout


class Feeder(threading.Thread):
    """Writes the stream over and over into the terminal at RATE bytes per second."""

    def __init__(self, master, stream, stop, offset):
        super().__init__(daemon=True)
        self.master, self.stream, self.stop, self.position, self.sent = master, stream, stop, offset, 0

    def run(self):
        per_tick = int(RATE * TICK)
        next_tick = time.monotonic()
        doubled = self.stream * 2  # a chunk may run over the end into the start again
        while not self.stop.is_set():
            chunk = doubled[self.position: self.position + per_tick]
            self.position = (self.position + per_tick) % len(self.stream)
            try:
                os.write(self.master, chunk)
            except OSError:
                return
            self.sent += len(chunk)
            next_tick += TICK
            delay = next_tick - time.monotonic()
            if delay > 0:
                time.sleep(delay)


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
    build = os.path.abspath(args.build)
    program = os.path.join(build, "app", "sarlo-workbench")
    generator = os.path.join(build, "tools", "tbpgen", "sarlo-tbpgen")
    for needed in (program, generator):
        if not os.path.exists(needed):
            raise SystemExit("build the workbench first: %s is missing" % needed)
    figures = []
    for run in range(max(1, args.runs)):
        figures.append(measure(args, build, program, generator, args.perf if run == 0 else None))
    if len(figures) > 1:
        ordered = sorted(figures)
        middle = len(ordered) // 2
        median = ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2
        print("CPU over %d runs: median %.1f%% of one core (%.1f to %.1f)" %
              (len(figures), median, ordered[0], ordered[-1]))


def measure(args, build, program, generator, perf_file):
    """One run with a fresh program; prints and returns its figure in percent of one core."""

    # A program folder of its own, so that the logs of the run stay out of the build.
    work = tempfile.mkdtemp(prefix="sarlo-cpu-")
    folder = os.path.join(work, "program")
    os.makedirs(folder)
    shutil.copy2(program, folder)
    os.symlink(os.path.join(build, "app", "plugins"), os.path.join(folder, "plugins"))

    terminals, receivers, streams = [], [], []
    nmea = nmea_stream()
    tbp = {1: tbp_stream(generator, 1), 2: tbp_stream(generator, 2)}
    for i in range(NMEA_RECEIVERS + TBP_RECEIVERS):
        master, slave = os.openpty()
        tty.setraw(master)
        terminals.append((master, slave))
        if i < NMEA_RECEIVERS:
            receivers.append(("NMEA %d" % (i + 1), "NMEA", os.ttyname(slave)))
            streams.append((nmea, (len(nmea) * i) // NMEA_RECEIVERS))
        else:
            receivers.append(("TBP %d" % (i - NMEA_RECEIVERS + 1), "TBP", os.ttyname(slave)))
            streams.append((tbp[1 + i % 2], 0))
    config = os.path.join(work, "measure.xml")
    with open(config, "w", encoding="utf-8") as f:
        f.write(configuration(receivers))

    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=os.path.join(work, "config"),
               SARLO_TEST_SERIAL_PORTS=":".join(r[2] for r in receivers))
    app = subprocess.Popen([os.path.join(folder, "sarlo-workbench"), config], env=env, cwd=work,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    stop = threading.Event()
    feeders = [Feeder(t[0], s[0], stop, s[1]) for t, s in zip(terminals, streams)]
    for feeder in feeders:
        feeder.start()
    perf = None
    try:
        time.sleep(args.warmup)
        if app.poll() is not None:
            raise SystemExit("the workbench ended early (exit code %s)" % app.returncode)
        if perf_file:
            perf = subprocess.Popen(["perf", "record", "--call-graph", "dwarf,32768", "-F", "997", "-o", perf_file, "-p", str(app.pid)],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sent0 = sum(f.sent for f in feeders)
        ticks0, start = cpu_ticks(app.pid), time.monotonic()
        time.sleep(args.seconds)
        ticks1, end = cpu_ticks(app.pid), time.monotonic()
        sent = sum(f.sent for f in feeders) - sent0
        if perf is not None:
            perf.send_signal(signal.SIGINT)
            perf.wait()
    finally:
        stop.set()
        for feeder in feeders:
            feeder.join(timeout=2)
        app.send_signal(signal.SIGTERM)
        try:
            app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()
        for master, slave in terminals:
            os.close(master)
            os.close(slave)

    logs = glob.glob(os.path.join(folder, "logs", "*"))
    elapsed = end - start
    cpu = 100.0 * (ticks1 - ticks0) / os.sysconf("SC_CLK_TCK") / elapsed
    print("fed %.1f KB/s per receiver to %d receivers; %d log files, %.1f MB written" %
          (sent / elapsed / len(feeders) / 1000.0, len(feeders), len(logs),
           sum(os.path.getsize(p) for p in logs) / 1e6))
    print("CPU: %.1f%% of one core over %.1f s" % (cpu, elapsed))
    if args.keep:
        print("kept", work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return cpu


if __name__ == "__main__":
    main()
