#!/usr/bin/python3
"""Processor cost of the console's previews on its main window.

Starts the real console (build/bin/orvix) on an Xvfb server against
matrix-sim (16 x 16, a preview card in the last output slot, its address
127.0.0.1) and the loopback RTSP source serving 4 x 720p25 streams, logs in
as the administrator through the login dialog and waits for the end of the
start-up sequence. The previews log their frame counts once a second
(QT_LOGGING_RULES orvix.preview.stats), which gives the frames per second of
every tile.

Then, in interleaved rounds (A H B, B H A, ...; at least 5), each of the
same length:
  A  the previews on screen (the Switch page shown): the console's processor
     time (all its threads) per decoded frame;
  H  the previews hidden (another page shown): the same;
  B  4 single-threaded ffmpeg processes (-threads 1 -f null) decoding the
     same four streams, stopped on the same frame count: processor time per
     decoded frame (the floor the previews are measured against).
A/B and H/B per round, as min / median / max, and the console's CPU as % of a
core with the previews on screen. All of it for both streams of the source:
"bars" (SMPTE colour bars, several slices a frame) and "ball" (camera-like).

A run is starved, and fails (exit 1), when a tile shows (A) or decodes (H)
under 90 % of the source's 25 frames a second, or an ffmpeg process gets
under 90 % of the frames offered while it ran; it is broken when the tiles
do not all show a moving picture. Exit 2 when a goal is missed (median: A/B
<= 1.0, H/B <= 0.85).

    bench/console/run_previews.py [--build build] [--rounds 5] [--seconds 20]
                                  [--streams bars,ball]
"""

import argparse
import collections
import os
import re
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import consolerun  # noqa: E402
from consolerun import Broken  # noqa: E402

FPS = 25
FLOOR = 0.9
GOAL_SHOWN = 1.0   # previews on screen, per frame, against single-threaded ffmpeg
GOAL_HIDDEN = 0.85  # previews hidden, the same
# The preview strip's band on a 1920x1080 screen (below the output screens).
STRIP = (210, 905, 1500, 120)
# Page tabs of the main window (1920x1080): the Switch page and another one.
SWITCH_TAB = (79, 46)
OTHER_TAB = (179, 46)


def tile_columns(rgb, w, h):
    """Column ranges of the preview tiles: runs of columns whose pixels
    differ from the strip's background (its most frequent colour), at least
    60 pixels wide."""
    bg = collections.Counter(rgb[i:i + 3] for i in range(0, len(rgb), 3 * 7)).most_common(1)[0][0]
    cols = []
    for x in range(w):
        n = 0
        for y in range(h):
            i = (y * w + x) * 3
            if abs(rgb[i] - bg[0]) + abs(rgb[i + 1] - bg[1]) + abs(rgb[i + 2] - bg[2]) > 60:
                n += 1
        cols.append(n >= h * 0.6)
    runs, start = [], None
    for x, d in enumerate(cols + [False]):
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
    for _ in range(10):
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


def console_round(console, pid, seconds, shown):
    """The console's CPU per decoded frame over one window, and each tile's
    rate (shown frames on screen, decoded frames hidden)."""
    console.xdotool("mousemove", *map(str, SWITCH_TAB if shown else OTHER_TAB), "click", "1")
    time.sleep(1.0)
    c0, t0 = consolerun.cpu_seconds(pid), time.monotonic()
    n0 = console.next_preview_counts()
    time.sleep(seconds)
    n1 = console.next_preview_counts()
    c1, t1 = consolerun.cpu_seconds(pid), time.monotonic()
    if sorted(n0) != sorted(n1) or len(n1) != 4:
        raise Broken("preview counts of %d players, 4 expected" % len(n1))
    decoded = sum(n1[p][1] - n0[p][1] for p in n1)
    converted = sum(n1[p][2] - n0[p][2] for p in n1)
    rates = {}
    for p in n1:
        span = n1[p][0] - n0[p][0]
        frames = (n1[p][3] - n0[p][3]) if shown else (n1[p][1] - n0[p][1])
        rates[p] = frames / span if span > 0 else 0.0
    worst = min(rates.values())
    if worst < FLOOR * FPS or decoded <= 0:
        raise Broken("starved run: a tile %s %.1f frames/s, under %.0f %% of the source's %d "
                     "(%s)" % ("showed" if shown else "decoded", worst, FLOOR * 100, FPS,
                               ", ".join("%.1f" % rates[p] for p in sorted(rates))))
    cpu = c1 - c0
    return cpu / decoded, cpu / (t1 - t0) * 100.0, rates, converted, decoded


def ffmpeg_round(urls, seconds):
    """4 single-threaded ffmpeg processes on the same count: CPU per frame."""
    frames = int(seconds * FPS)
    procs, lines = [], []
    for u in urls:
        cmd = ["ffmpeg", "-nostdin", "-v", "error", "-nostats", "-stats_period", "0.05",
               "-progress", "pipe:1", "-threads", "1", "-rtsp_transport", "tcp", "-i", u,
               "-frames:v", str(frames), "-f", "null", "-"]
        p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        got = []
        threading.Thread(target=lambda p=p, got=got: [got.append((time.monotonic(), raw))
                                                      for raw in p.stdout],
                         daemon=True).start()
        procs.append(p)
        lines.append(got)
    deadline = time.monotonic() + seconds / FLOOR + 15
    cpu, total = 0.0, 0
    for k, p in enumerate(procs):
        killed = False
        while True:
            pid, status, usage = os.wait4(p.pid, os.WNOHANG)
            if pid:
                p.returncode = os.waitstatus_to_exitcode(status)
                break
            if time.monotonic() >= deadline and not killed:
                killed = True
                p.kill()
            time.sleep(0.02)
        time.sleep(0.1)
        cpu += usage.ru_utime + usage.ru_stime
        first = last = None
        n = 0
        for when, raw in lines[k]:
            m = re.match(rb"frame=(\d+)", raw)
            if m and int(m.group(1)) > 0:
                first = first or when
                if int(m.group(1)) > n:
                    n, last = int(m.group(1)), when
        offered = ((last - first) * FPS + 1) if first else 1
        if n < frames or n / offered < FLOOR:
            raise Broken("starved run: ffmpeg %d decoded %d of %d frames (%.0f %% of those "
                         "offered)%s" % (k, n, frames, n / offered * 100,
                                         ", stopped at the time limit" if killed else ""))
        total += n
    return cpu / total


def stats(values, digits=3):
    f = "%%.%df" % digits
    return ("min " + f + " / median " + f + " / max " + f) % (
        min(values), statistics.median(values), max(values))


def run_stream(args, display, stream):
    source = consolerun.start_rtsp_source(1280, 720, 4, stream=stream)
    urls = ["rtsp://127.0.0.1:8554/live/channel=%d_stream=0" % k for k in range(4)]
    console = consolerun.Console(args.build, display, 16, "azfb", "abze", "127.0.0.1")
    shown_ratio, hidden_ratio, percents, hidden_conv = [], [], [], []
    try:
        pid = console.start_and_login(preview_stats=True)
        console.wait_startup_done()
        time.sleep(args.settle)
        moving, tiles = moving_tiles(display)
        if tiles != 4 or moving != 4:
            raise Broken("previews not all playing: %d of %d tiles moving" % (moving, tiles))
        print("4 x 720p25 %s on the main window (Xvfb), %g s rounds" % (stream, args.seconds),
              flush=True)
        for i in range(args.rounds):
            order = "AHB" if i % 2 == 0 else "BHA"
            got = {}
            for side in order:
                if side == "B":
                    got["B"] = ffmpeg_round(urls, args.seconds)
                else:
                    got[side] = console_round(console, pid, args.seconds, side == "A")
            a, h, b = got["A"], got["H"], got["B"]
            shown_ratio.append(a[0] / b)
            hidden_ratio.append(h[0] / b)
            percents.append(a[1])
            hidden_conv.append(h[3] / h[4])
            print("  round %d (%s): on screen %.3f ms/frame (%.1f %% of a core, tiles %s "
                  "frames/s shown); hidden %.3f ms/frame (tiles %s frames/s decoded, %d of %d "
                  "converted); ffmpeg -threads 1 %.3f ms/frame; on screen/ffmpeg %.3f, "
                  "hidden/ffmpeg %.3f"
                  % (i + 1, order, a[0] * 1000, a[1],
                     "/".join("%.1f" % a[2][p] for p in sorted(a[2])), h[0] * 1000,
                     "/".join("%.1f" % h[2][p] for p in sorted(h[2])), h[3], h[4],
                     b * 1000, shown_ratio[-1], hidden_ratio[-1]), flush=True)
    finally:
        console.close()
        consolerun.stop(source)
    print("  %s: CPU %% of a core on screen: %s" % (stream, stats(percents, 1)))
    print("  %s: per frame, on screen / ffmpeg: %s (goal <= %.2f)"
          % (stream, stats(shown_ratio), GOAL_SHOWN))
    print("  %s: per frame, hidden / ffmpeg:    %s (goal <= %.2f)"
          % (stream, stats(hidden_ratio), GOAL_HIDDEN), flush=True)
    missed = []
    if statistics.median(shown_ratio) > GOAL_SHOWN:
        missed.append("%s on screen" % stream)
    if statistics.median(hidden_ratio) > GOAL_HIDDEN:
        missed.append("%s hidden" % stream)
    return missed


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(consolerun.ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--settle", type=float, default=3.0,
                    help="seconds after the start-up sequence")
    ap.add_argument("--seconds", type=float, default=20.0, help="length of a round")
    ap.add_argument("--streams", default="bars,ball", help="streams to run on, of bars,ball")
    args = ap.parse_args()
    streams = [s for s in args.streams.split(",") if s]
    if args.rounds < 5 or args.seconds < 5:
        ap.error("--rounds must be at least 5 and --seconds at least 5")
    if not streams or any(s not in consolerun.STREAMS for s in streams):
        ap.error("--streams takes bars and/or ball")
    consolerun.private_namespaces()
    consolerun.require_tools("Xvfb", "xdotool", "import", "ffmpeg")
    args.build = os.path.abspath(args.build)
    if not os.access(os.path.join(args.build, "bin", "orvix"), os.X_OK):
        raise Broken("build the console first: %s/bin/orvix" % args.build)

    xvfb, display = consolerun.start_xvfb()
    missed = []
    try:
        for stream in streams:
            missed += run_stream(args, display, stream)
    finally:
        consolerun.stop(xvfb)
    if missed:
        print("goals missed: %s" % "; ".join(missed))
        return 2
    print("all goals met")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Broken as e:
        print("FAIL: %s" % e)
        sys.exit(1)
