#!/usr/bin/env python3
"""Starts the workbench under Xvfb with one NMEA receiver on a pseudo-terminal that is fed a real
capture, waits, and saves a screenshot of the whole screen as <build>/screenshot.png."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from ptyfeed import FakeReceiver

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
WIDTH, HEIGHT = 1280, 800

CONFIG = """<?xml version="1.0" encoding="utf-8"?>
<Sarlo_Workbench_State_File>
  <GUI_Bars Toolbar_Visible="1" Statusbar_Visible="1"/>
  <Receiver_List Count="1">
    <Receiver Name="NMEA 1" DLL="ComLink.dll" Index="1">
      <Property_List PropertyCount="3">
        <Property Index="0" Name="DeviceNumber" Value_0="1"/>
        <Property Index="1" Name="Baudrate" Value_0="4800"/>
        <Property Index="2" Name="DevicePath" Value_0="{port}"/>
      </Property_List>
      <Protocol_List ProtocolCount="1">
        <Protocol Name="NMEA"/>
      </Protocol_List>
    </Receiver>
  </Receiver_List>
</Sarlo_Workbench_State_File>
"""


def xwd_to_png(xwd_path, png_path):
    """Converts the 32-bit TrueColor frame buffer that Xvfb keeps as an XWD file into a PNG."""
    with open(xwd_path, "rb") as f:
        data = f.read()
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits_per_pixel, bytes_per_line, ncolors = header[11], header[12], header[19]
    byte_order = header[7]
    if bits_per_pixel != 32:
        raise SystemExit("unexpected frame buffer depth %d" % bits_per_pixel)
    pixels = header_size + ncolors * 12
    rows = []
    for y in range(height):
        line = data[pixels + y * bytes_per_line: pixels + y * bytes_per_line + width * 4]
        row = bytearray(b"\x00")
        if byte_order == 0:  # LSB first: B G R X
            for x in range(0, len(line), 4):
                row += bytes((line[x + 2], line[x + 1], line[x]))
        else:
            for x in range(0, len(line), 4):
                row += bytes((line[x + 1], line[x + 2], line[x + 3]))
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
    with open(png_path, "wb") as f:
        f.write(png)


def start_xvfb(work):
    """Xvfb on a display no other X server holds (it picks the number itself and tells it once it
    takes connections); the process and the display name (":N")."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (WIDTH, HEIGHT),
                             "-fbdir", work, "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as told:
        number = told.readline().strip()
    if not number.isdigit():
        xvfb.kill()
        xvfb.wait()
        raise SystemExit("Xvfb did not start (is the package xvfb installed?)")
    return xvfb, ":" + number


def click(display_name, x, y):
    """A left click at the screen point through the XTEST extension."""
    import ctypes
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    display = x11.XOpenDisplay(display_name.encode("ascii"))
    if not display:
        return
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def main():
    program = os.path.join(BUILD, "app", "sarlo-workbench")
    if not os.path.exists(program):
        raise SystemExit("build the workbench first: %s is missing" % program)

    # SIGTERM and SIGHUP (kill, timeout, a closed terminal) end the script as Ctrl+C does: the
    # workbench and Xvfb are ended and the run's folder is removed.
    def stop(signum, _frame):
        raise SystemExit(128 + signum)

    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop)
    work = tempfile.mkdtemp(prefix="sarlo-shot-")
    try:
        shoot(program, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def shoot(program, work):
    """Runs the workbench under Xvfb with work as its folder and saves the screenshot."""
    with FakeReceiver(bad_sentences=True) as receiver:
        config = os.path.join(work, "screenshot.xml")
        with open(config, "w", encoding="utf-8") as f:
            f.write(CONFIG.format(port=receiver.path))
        xvfb, display = start_xvfb(work)
        app = None
        try:
            # The pseudo-terminal is offered as the machine's only serial port.
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                       XDG_CONFIG_HOME=os.path.join(work, "config"), ASAN_OPTIONS="detect_leaks=0",
                       SARLO_TEST_SERIAL_PORTS=receiver.path)
            app = subprocess.Popen([program, "-qwindowgeometry", "%dx%d+0+0" % (WIDTH, HEIGHT), config], env=env,
                                   cwd=work)
            time.sleep(4.0)
            # The receiver's message console: the second tab of the console bar at this window size.
            click(display, 94, 746)
            time.sleep(4.0)
            out = os.path.join(BUILD, "screenshot.png")
            xwd_to_png(os.path.join(work, "Xvfb_screen0"), out)
            print(out)
        finally:
            if app is not None:
                app.send_signal(signal.SIGTERM)
                try:
                    app.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    app.kill()
                    app.wait()
            xvfb.terminate()
            xvfb.wait()


if __name__ == "__main__":
    main()
