"""A pseudo-terminal that stands in for a serial NMEA receiver: a real capture from ../shared/data is
written into it line by line, over and over, and whatever the workbench sends back can be read.
Used by screenshot.py and try-without-receiver.py."""
import os
import select
import threading
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CAPTURE = os.path.join(ROOT, "..", "shared", "data", "nmea-real", "GPSmap-76S.log")
# A sentence with a wrong checksum: the event console reports it as an NMEA error.
BAD_SENTENCE = "$GPGLL,4916.45,N,12311.12,W,225444,A*00"


def sentences(capture):
    """The capture's NMEA sentences (its comment lines left out)."""
    with open(capture, encoding="ascii", errors="replace") as f:
        lines = [line.rstrip("\r\n") for line in f if line.startswith("$")]
    if not lines:
        raise SystemExit("no NMEA sentence in %s" % capture)
    return lines


class FakeReceiver:
    """The pseudo-terminal (path: its serial-port side) and a thread that feeds it blocks of lines of
    the capture every interval seconds, with a bad sentence now and then when asked; with on_sent,
    each line the workbench writes to the port is handed to it."""

    def __init__(self, capture=CAPTURE, lines_per_block=8, interval=0.2, bad_sentences=False, on_sent=None):
        self.lines = sentences(capture)
        self.lines_per_block = lines_per_block
        self.interval = interval
        self.bad_sentences = bad_sentences
        self.on_sent = on_sent
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join(timeout=2)
        os.close(self.master)
        os.close(self.slave)

    def _run(self):
        i = 0
        pending = b""
        while not self.stop.is_set():
            start = i % len(self.lines)
            block = self.lines[start:start + self.lines_per_block]
            if self.bad_sentences and i % (5 * self.lines_per_block) == 2 * self.lines_per_block:
                block.append(BAD_SENTENCE)
            try:
                os.write(self.master, ("\r\n".join(block) + "\r\n").encode("ascii"))
            except OSError:
                return
            i += self.lines_per_block
            # Waits out the interval, reading what the workbench sends meanwhile.
            deadline = time.monotonic() + self.interval
            while not self.stop.is_set():
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                ready, _, _ = select.select([self.master], [], [], left)
                if not ready:
                    continue
                try:
                    pending += os.read(self.master, 4096)
                except OSError:
                    return
                *done, pending = pending.split(b"\n")
                for line in done:
                    if self.on_sent is not None:
                        self.on_sent(line.rstrip(b"\r").decode("ascii", errors="replace"))
