#!/usr/bin/python3
"""Drop to wire in the real console: the time from the release of the mouse
button that drops an input on an output screen to the command's first byte
on the wire, with the console's 4 previews playing at full rate.

Starts the console (build/bin/orvix) on an Xvfb server against matrix-sim
(16 x 16, a preview card in the last output slot at 127.0.0.1) through a TCP
proxy of its own, and the loopback RTSP source serving 4 x 720p25 camera-like
streams; logs in as the administrator and waits for the end of the start-up
sequence. Then it drags inputs onto output screens with the X server's test
extension (XTEST), one drop at a time: the release time is taken just before
the button release is sent to the X server, the wire time is the proxy's
receive time of the first chunk holding the switch command ("<in>V<out>.").
The previews' frame counts (logged once a second by the console) give every
tile's rate over the series; under 90 % of 25 frames a second is warned about,
since the figure is then not one with previews at full rate.

Exit 1 on a broken run (no command on the wire within 5 s of a drop), 2 when
the goal is missed (median <= 5 ms).

    bench/link/run_console.py [--build build] [--drops 60]
"""

import argparse
import ctypes
import os
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "console"))
import consolerun  # noqa: E402
from consolerun import Broken  # noqa: E402

GOAL_MEDIAN_MS = 5.0
FPS = 25
FLOOR = 0.9
# Where the input list's rows and the output screens sit on 1920x1080.
INPUT_ROW = (49, 137, 19)  # x, y of the first row, row height
SCREEN_COLUMNS = (414, 794, 1174, 1553)
SCREEN_ROWS = (171, 365, 558)  # the first three rows of output screens
COMMAND = re.compile(rb"\d+V\d+\.")


class Proxy(consolerun.Proxy):
    """The console's link to matrix-sim through a proxy that notes when each
    chunk of the console's arrived."""

    def command_after(self, t0, timeout=5.0):
        """Receive time of the first chunk after t0 that holds a command."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                for when, data in self.chunks:
                    if when >= t0 and COMMAND.search(data):
                        return when
            time.sleep(0.0005)
        return None


class Pointer:
    """The mouse, driven through XTEST."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for f in (self.x11.XFlush, self.x11.XCloseDisplay):
            f.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Broken("cannot open display %s" % display)

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, int(x), int(y), 0)
        self.x11.XSync(self.dpy, 0)

    def button(self, down):
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1 if down else 0, 0)
        self.x11.XSync(self.dpy, 0)

    def drag(self, start, end):
        """Drags from start to end; returns the time just before the release."""
        self.move(*start)
        time.sleep(0.05)
        self.button(True)
        time.sleep(0.05)
        steps = 12
        for k in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * k / steps,
                      start[1] + (end[1] - start[1]) * k / steps)
            time.sleep(0.02)
        time.sleep(0.15)
        t0 = time.monotonic()
        self.button(False)
        return t0

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(consolerun.ROOT, "build"))
    ap.add_argument("--drops", type=int, default=60)
    ap.add_argument("--settle", type=float, default=3.0,
                    help="seconds after the start-up sequence")
    args = ap.parse_args()
    if args.drops < 10:
        ap.error("--drops must be at least 10")
    args.build = consolerun.prepare(args.build, "Xvfb", "xdotool")

    xvfb, display = consolerun.start_xvfb()
    source = consolerun.start_rtsp_source(1280, 720, 4, stream="ball")
    console = consolerun.Console(args.build, display, 16, "azfb", "abze", "127.0.0.1")
    proxy = Proxy(console.sim_port)
    console.connect_through(proxy.port)
    pointer = None
    times = []
    try:
        console.start_and_login(preview_stats=True)
        console.wait_startup_done()
        time.sleep(args.settle)
        pointer = Pointer(display)
        before = console.next_preview_counts()
        for i in range(args.drops):
            source_row = i % 12
            start = (INPUT_ROW[0], INPUT_ROW[1] + INPUT_ROW[2] * source_row)
            end = (SCREEN_COLUMNS[i % 4], SCREEN_ROWS[(i // 4) % 3])
            t0 = pointer.drag(start, end)
            wire = proxy.command_after(t0)
            if wire is None:
                raise Broken("drop %d: no command on the wire within 5 s" % (i + 1))
            times.append((wire - t0) * 1000.0)
            time.sleep(0.3)
        after = console.next_preview_counts()
    finally:
        if pointer:
            pointer.close()
        console.close()
        proxy.close()
        consolerun.stop(source)
        consolerun.stop(xvfb)

    rates = []
    for p in sorted(after):
        span = after[p][0] - before.get(p, after[p])[0]
        rates.append((after[p][3] - before.get(p, after[p])[3]) / span if span > 0 else 0.0)
    times.sort()
    median = statistics.median(times)
    p90 = times[min(len(times) - 1, int(len(times) * 0.9))]
    print("drop to wire in the console (%d drops, X button release to the proxy's receive "
          "time): median %.2f ms, p90 %.2f ms, max %.2f ms (goal: median <= %.0f)"
          % (len(times), median, p90, times[-1], GOAL_MEDIAN_MS))
    print("previews during the drops: %s frames/s shown per tile"
          % "/".join("%.1f" % r for r in rates))
    if len(rates) != 4 or min(rates) < FLOOR * FPS:
        print("WARNING: the previews did not all play at full rate (%d tiles, floor %.1f "
              "frames/s): this is not the figure with previews at full rate"
              % (len(rates), FLOOR * FPS))
    if median > GOAL_MEDIAN_MS:
        print("goal missed")
        return 2
    print("goal met")
    return 0


if __name__ == "__main__":
    consolerun.run(main)
