#!/usr/bin/python3
"""Processor cost of the console's previews on its main window.

Starts the real console (build/bin/orvix) on an Xvfb server against
matrix-sim (16 x 16, a preview card in the last output slot, its address
127.0.0.1) and the loopback RTSP source serving 4 x 720p25 camera-like
streams, logs in as the administrator through the login dialog, and measures
the console's processor time (all its threads) over a fixed window after a
settling time, as % of one core. Repeated over several launches; prints each
launch and min / median / max.

A launch counts only when all 4 preview tiles show a moving picture (two
screenshots of the preview strip differ in each tile) and the source has 4
clients; otherwise the run fails (exit 1). Exit 2 when the goal is missed.

    bench/console/run_previews.py [--build build] [--runs 3] [--settle 5]
                                  [--seconds 30]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import consolerun  # noqa: E402
from consolerun import Broken  # noqa: E402

GOAL_PERCENT = 12.0
# The preview strip's band on a 1920x1080 screen (below the output screens).
STRIP = (0, 905, 1920, 120)


def tile_columns(rgb, w, h):
    """Column ranges of the preview tiles: runs of columns that are mostly
    dark (the tiles play a ball on black) and at least 60 pixels wide."""
    dark = []
    for x in range(w):
        n = 0
        for y in range(h):
            i = (y * w + x) * 3
            if rgb[i] + rgb[i + 1] + rgb[i + 2] < 90:
                n += 1
        dark.append(n >= h * 0.6)
    runs, start = [], None
    for x, d in enumerate(dark + [False]):
        if d and start is None:
            start = x
        elif not d and start is not None:
            if x - start >= 60:
                runs.append((start, x))
            start = None
    return runs


def moving_tiles(display):
    """How many preview tiles show a moving picture, and how many tiles."""
    x, y, w, h = STRIP
    first = consolerun.screen_rgb(display, x, y, w, h)
    tiles = tile_columns(first, w, h)
    moving = set()
    for _ in range(5):
        time.sleep(0.3)
        shot = consolerun.screen_rgb(display, x, y, w, h)
        for k, (a, b) in enumerate(tiles):
            if k in moving:
                continue
            for row in range(h):
                lo, hi = (row * w + a) * 3, (row * w + b) * 3
                if first[lo:hi] != shot[lo:hi]:
                    moving.add(k)
                    break
        if len(moving) == len(tiles):
            break
    return len(moving), len(tiles)


def source_clients():
    out = subprocess.run(["ss", "-tnH", "state", "established", "( sport = :8554 )"],
                         stdout=subprocess.PIPE, text=True).stdout
    return len([line for line in out.splitlines() if line.strip()])


def one_launch(args, display):
    console = consolerun.Console(args.build, display, 16, "azfb", "abze", "127.0.0.1")
    try:
        pid = console.start_and_login()
        time.sleep(args.settle)
        c0, t0 = consolerun.cpu_seconds(pid), time.monotonic()
        time.sleep(args.seconds)
        c1, t1 = consolerun.cpu_seconds(pid), time.monotonic()
        percent = (c1 - c0) / (t1 - t0) * 100.0
        rss = consolerun.proc_status(pid, "VmRSS") / 1024.0
        threads = consolerun.proc_status(pid, "Threads")
        clients = source_clients()
        moving, tiles = moving_tiles(display)
    finally:
        console.close()
    if tiles != 4 or moving != 4 or clients != 4:
        raise Broken("previews not all playing: %d of %d tiles moving, %d source clients"
                     % (moving, tiles, clients))
    return percent, rss, threads


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(consolerun.ROOT, "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--settle", type=float, default=5.0, help="seconds after the main window")
    ap.add_argument("--seconds", type=float, default=30.0, help="measuring window")
    args = ap.parse_args()
    if args.runs < 1 or args.seconds < 5:
        ap.error("--runs must be at least 1 and --seconds at least 5")
    consolerun.private_namespaces()
    consolerun.require_tools("Xvfb", "xdotool", "import", "ss")
    args.build = os.path.abspath(args.build)
    if not os.access(os.path.join(args.build, "bin", "orvix"), os.X_OK):
        raise Broken("build the console first: %s/bin/orvix" % args.build)

    xvfb, display = consolerun.start_xvfb()
    source = consolerun.start_rtsp_source(1280, 720, 4)
    results = []
    try:
        print("4 x 720p25 camera-like previews on the main window (Xvfb), %g s after a %g s "
              "settle, %d launches" % (args.seconds, args.settle, args.runs), flush=True)
        for i in range(args.runs):
            percent, rss, threads = one_launch(args, display)
            results.append(percent)
            print("  launch %d: %.1f %% of a core, VmRSS %.1f MiB, %d threads, 4 of 4 tiles "
                  "moving" % (i + 1, percent, rss, threads), flush=True)
    finally:
        consolerun.stop(source)
        consolerun.stop(xvfb)
    print("  CPU %% of a core: min %.1f / median %.1f / max %.1f (goal <= %.0f)"
          % (min(results), statistics.median(results), max(results), GOAL_PERCENT))
    if statistics.median(results) > GOAL_PERCENT:
        print("goal missed")
        return 2
    print("goal met")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Broken as e:
        print("FAIL: %s" % e)
        sys.exit(1)
