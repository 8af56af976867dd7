"""A real load for the measuring scripts: the built workbench in a folder of its own with the offscreen
window, receivers on pseudo-terminals fed at 92 KB/s each (a 921,600-baud line), NMEA ones with the
real captures and TBP ones with generated frames of both variants, the default configuration's
viewers showing every receiver, and debug logging on or off.

    with Workbench(build, nmea=4, tbp=4) as bench:
        time.sleep(10)
        print(bench.pid, bench.bytes_sent())
"""
import glob
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CAPTURES = os.path.join(ROOT, "..", "shared", "data", "nmea-real")
RATE = 92160            # bytes per second and receiver: 921,600 baud, 10 bits a byte
TICK = 0.01             # the feeders write every 10 ms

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


def configuration(receivers, viewers=True, debug_logging=True):
    """A state file of the receivers (name, protocol, port) and, with viewers, the default
    configuration's viewers showing all of them."""
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<Sarlo_Workbench_State_File>", "  <Settings>",
           '    <Logging DebugMode="%d"/>' % (1 if debug_logging else 0), "  </Settings>",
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
    shown = VIEWERS if viewers else []
    out.append('  <Viewer_List Count="%d">' % len(shown))
    names = "".join('<Receiver Name="%s"/>' % r[0] for r in receivers)
    for dll, properties, count in shown:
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


def program_paths(build):
    """The workbench and the TBP generator of a build folder; ends the script when one is missing."""
    program = os.path.join(build, "app", "sarlo-workbench")
    generator = os.path.join(build, "tools", "tbpgen", "sarlo-tbpgen")
    for needed in (program, generator):
        if not os.path.exists(needed):
            raise SystemExit("build the workbench first: %s is missing" % needed)
    return program, generator


class Workbench:
    """The workbench of a build with nmea + tbp receivers fed at full speed, from entering the
    with-block to leaving it (feeders stopped, SIGTERM, terminals closed). Each NMEA receiver starts
    at its own place in the captures; the TBP receivers alternate the frame variants."""

    def __init__(self, build, nmea, tbp, viewers=True, debug_logging=True, prefix="sarlo-load-"):
        self.build = os.path.abspath(build)
        self.program, self.generator = program_paths(self.build)
        self.nmea, self.tbp, self.viewers, self.debug_logging = nmea, tbp, viewers, debug_logging
        self.prefix = prefix
        self.work = None
        self.app = None
        self.feeders, self.terminals = [], []
        self.stop = threading.Event()

    @property
    def pid(self):
        return self.app.pid

    @property
    def folder(self):
        """The program's folder, where its logs go."""
        return os.path.join(self.work, "program")

    def bytes_sent(self):
        return sum(f.sent for f in self.feeders)

    def running(self):
        return self.app.poll() is None

    def log_files(self):
        return glob.glob(os.path.join(self.folder, "logs", "*"))

    def __enter__(self):
        # A program folder of its own, so that the logs of the run stay out of the build.
        self.work = tempfile.mkdtemp(prefix=self.prefix)
        os.makedirs(self.folder)
        shutil.copy2(self.program, self.folder)
        os.symlink(os.path.join(self.build, "app", "plugins"), os.path.join(self.folder, "plugins"))

        receivers, streams = [], []
        nmea = nmea_stream() if self.nmea else b""
        tbp = {1: tbp_stream(self.generator, 1), 2: tbp_stream(self.generator, 2)} if self.tbp else {}
        for i in range(self.nmea + self.tbp):
            master, slave = os.openpty()
            tty.setraw(master)
            self.terminals.append((master, slave))
            if i < self.nmea:
                receivers.append(("NMEA %d" % (i + 1), "NMEA", os.ttyname(slave)))
                streams.append((nmea, (len(nmea) * i) // self.nmea))
            else:
                receivers.append(("TBP %d" % (i - self.nmea + 1), "TBP", os.ttyname(slave)))
                streams.append((tbp[1 + i % 2], 0))
        config = os.path.join(self.work, "measure.xml")
        with open(config, "w", encoding="utf-8") as f:
            f.write(configuration(receivers, self.viewers, self.debug_logging))

        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                   SARLO_TEST_SERIAL_PORTS=":".join(r[2] for r in receivers))
        self.app = subprocess.Popen([os.path.join(self.folder, "sarlo-workbench"), config], env=env,
                                    cwd=self.work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.feeders = [Feeder(t[0], s[0], self.stop, s[1]) for t, s in zip(self.terminals, streams)]
        for feeder in self.feeders:
            feeder.start()
        return self

    def stop_feeding(self):
        self.stop.set()
        for feeder in self.feeders:
            feeder.join(timeout=2)

    def __exit__(self, *exc):
        self.stop_feeding()
        if self.app is not None:
            self.app.send_signal(signal.SIGTERM)
            try:
                self.app.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        for master, slave in self.terminals:
            os.close(master)
            os.close(slave)
        return False

    def remove(self):
        shutil.rmtree(self.work, ignore_errors=True)
