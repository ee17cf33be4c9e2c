#!/usr/bin/python3
"""Processor cost of the console's previews on its main window.

Starts the real console (build/bin/orvix) on an Xvfb server against
matrix-sim (16 x 16, a preview card in the last output slot, its address
127.0.0.1) and the loopback RTSP source serving 4 x 720p25 streams, logs in
as the administrator through the login dialog and waits for the end of the
start-up sequence. The previews log their frame counts once a second
(QT_LOGGING_RULES orvix.preview.stats), which gives the frames per second of
every tile.

Every figure is a marginal cost: a side's processor time between two of its
own frame counts, divided by the frames decoded in between, so that no
side's start-up (for ffmpeg: exec, libraries, RTSP set-up, probing) weighs in
it and the round length does not change the verdict. Each side is compared
with ffmpeg doing the same work per frame with the same single decoder
thread a stream. In interleaved rounds (A S H N, N H S A, ...; at least 5),
each of the same length:
  A  the previews on screen (the Switch page shown): the console's processor
     time (all its threads) per decoded frame; every frame is decoded and
     converted to its tile's size in RGB32;
  S  4 ffmpeg processes (-threads 1) decoding the same four streams and
     scaling every frame to the tile's size in the same pixel format;
  H  the previews hidden (another page shown): decoded only;
  N  4 ffmpeg processes (-threads 1 -f null) decoding only.
The ffmpeg processes stop on the same frame count as a round. A/S and H/N
per round, as min / median / max, with ffmpeg's whole-process figure beside
(its processor time over all its frames), the console's CPU as % of a core
with the previews on screen, and the machine's load. All of it for both
streams of the source: "bars" (SMPTE colour bars, several slices a frame)
and "ball" (camera-like).

A round is starved, and fails, when a tile shows (A) or decodes (H) under
90 % of the source's 25 frames a second, or an ffmpeg process gets under
90 % of the frames offered while it ran, or when either falls more than a
second behind the source's pace at any time (a picture that stood still
while the source stopped, even when the frames came later in a burst); a stream is broken when the tiles
do not all show a moving picture. A broken or starved round is reported and
the rounds and streams after it still run; the exit status is then 1. Exit
2 when a goal is missed (median: A/S <= 1.2, H/N <= 1.0).

    bench/console/run_previews.py [--build build] [--rounds 5] [--seconds 20]
                                  [--streams bars,ball]
"""

import argparse
import collections
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import consolerun  # noqa: E402
import framecpu  # noqa: E402
from consolerun import Broken  # noqa: E402

FPS = 25
FLOOR = 0.9
MAX_BEHIND = 1.0  # seconds a side may fall behind the source's pace at any time
WARM = FPS  # frames an ffmpeg process decodes before its cost is counted
GOAL_SHOWN = 1.2   # previews on screen, per frame, against ffmpeg scaling to the tile
GOAL_HIDDEN = 1.0  # previews hidden, against ffmpeg decoding only
# A preview tile's picture: 200 wide (the tile's maximum), 150 of the strip
# less its margins (2 x 10) and the name label (20).
TILE = (200, 110)
# A band of the screen that holds the whole strip, to measure a tile's picture.
BAND = (210, 840, 1500, 240)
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


def picture_size(display):
    """The first tile's picture, measured on the screen: its columns (as
    tile_columns finds them) and the longest run of rows in which most of
    those columns differ from the strip's background. None when not found."""
    x, y, w, h = STRIP
    strip = consolerun.screen_rgb(display, x, y, w, h)
    bg = collections.Counter(strip[i:i + 3]
                             for i in range(0, len(strip), 3 * 7)).most_common(1)[0][0]
    tiles = tile_columns(strip, w, h)
    if not tiles:
        return None
    a, b = tiles[0]
    bx, by, bw, bh = BAND  # same columns as the strip's band
    band = consolerun.screen_rgb(display, bx, by, bw, bh)
    rows = []
    for row in range(bh):
        n = 0
        for col in range(a, b):
            i = (row * bw + col) * 3
            if abs(band[i] - bg[0]) + abs(band[i + 1] - bg[1]) + abs(band[i + 2] - bg[2]) > 60:
                n += 1
        rows.append(n >= (b - a) * 0.6)
    runs, start = [], None
    for row, d in enumerate(rows + [False]):
        if d and start is None:
            start = row
        elif not d and start is not None:
            runs.append((row - start, start))
            start = None
    if not runs:
        return None
    height, top = max(runs)
    if top == 0 or top + height == bh:
        return None  # the band does not hold all of it
    return b - a, height


def moving_tiles(display):
    """How many preview tiles show a moving picture, and the tiles' widths."""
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
    return len(moving), [b - a for a, b in tiles]


def console_round(console, pid, seconds, shown):
    """The console's CPU per decoded frame over one window (from one logged
    count to a later one, the processor time read as each is seen), and each
    tile's rate (shown frames on screen, decoded frames hidden)."""
    console.xdotool("mousemove", *map(str, SWITCH_TAB if shown else OTHER_TAB), "click", "1")
    time.sleep(1.0)
    n0 = console.next_preview_counts()
    s0 = framecpu.sample(pid, 0)
    time.sleep(max(0.0, seconds - 1.0))
    n1 = console.next_preview_counts()
    s1 = framecpu.sample(pid, 0)
    if s0 is None or s1 is None:
        raise Broken("the console ended")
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
    for p in n1:
        column = 3 if shown else 1
        points = [(e[0], e[column]) for e in console.count_history[p]
                  if n0[p][0] <= e[0] <= n1[p][0]]
        late = framecpu.behind(points, FPS)
        if late[0] > MAX_BEHIND:
            raise Broken("starved run: tile of port %d fell %.1f s behind the source's pace "
                         "(frames %s) in %.1f s" % (p, late[0], "shown" if shown else "decoded",
                                                    late[2]))
    s0.count, s1.count = 0, decoded
    cpu, _, span = framecpu.margin([s0, s1])
    return {"ms": cpu / decoded * 1000.0, "percent": cpu / span * 100.0, "rates": rates,
            "converted": converted, "decoded": decoded}


def ffmpeg_cmd(url, frames, scaled, size=TILE):
    return framecpu.ffmpeg_cmd(url, frames, size=size if scaled else None, period=0.05)


def parse_ffmpeg(line):
    return framecpu.ffmpeg_count(line, WARM)


def ffmpeg_round(urls, seconds, scaled, size):
    """4 single-threaded ffmpeg processes on the same count: CPU per frame
    at the margin, and over their whole processes."""
    frames = int(seconds * FPS)
    procs = [framecpu.CountedProcess(ffmpeg_cmd(u, frames, scaled, size), parse_ffmpeg)
             for u in urls]
    deadline = time.monotonic() + seconds / FLOOR + 15
    cpu, total, whole_cpu, whole_total = 0.0, 0, 0.0, 0
    problem = None
    for k, p in enumerate(procs):
        c, _, status, stopped = p.finish(deadline)  # every process is reaped
        first = last = None
        n = 0
        for when, line in p.lines:
            got = parse_ffmpeg(line)
            if got and got[0] > 0:
                first = first or when
                if got[0] > n:
                    n, last = got[0], when
        offered = ((last - first) * FPS + 1) if first else 1
        if problem:
            continue
        if n < frames or n / offered < FLOOR:
            problem = Broken("starved run: ffmpeg %d decoded %d of %d frames (%.0f %% of those "
                             "offered)%s" % (k, n, frames, n / offered * 100,
                                             ", stopped at the time limit" if stopped else ""))
            continue
        late = framecpu.behind([(w, g[0]) for w, g in ((w, parse_ffmpeg(line))
                                                       for w, line in p.lines) if g], FPS)
        if late[0] > MAX_BEHIND:
            problem = Broken("starved run: ffmpeg %d fell %.1f s behind the source's pace in "
                             "%.1f s" % (k, late[0], late[2]))
            continue
        if status != 0 and not stopped:
            problem = Broken("ffmpeg %d exited with %s" % (k, status))
            continue
        m = p.margin()
        if m is None or m[1] < WARM:
            problem = Broken("ffmpeg %d: no steady stretch to measure" % k)
            continue
        cpu, total = cpu + m[0], total + m[1]
        whole_cpu, whole_total = whole_cpu + c, whole_total + n
    if problem:
        raise problem
    return {"ms": cpu / total * 1000.0, "whole_ms": whole_cpu / whole_total * 1000.0}


def stats(values, digits=3):
    f = "%%.%df" % digits
    return ("min " + f + " / median " + f + " / max " + f) % (
        min(values), statistics.median(values), max(values))


def run_stream(args, display, stream, broken):
    source = consolerun.start_rtsp_source(1280, 720, 4, stream=stream)
    urls = ["rtsp://127.0.0.1:8554/live/channel=%d_stream=0" % k for k in range(4)]
    console = None
    shown_ratio, hidden_ratio, shown_whole, hidden_whole = [], [], [], []
    percents, loads = [], []
    try:
        console = consolerun.Console(args.build, display, 16, "azfb", "abze", "127.0.0.1")
        pid = console.start_and_login(preview_stats=True)
        console.wait_startup_done()
        time.sleep(args.settle)
        moving, widths = moving_tiles(display)
        if len(widths) != 4 or moving != 4:
            raise Broken("previews not all playing: %d of %d tiles moving"
                         % (moving, len(widths)))
        # The tiles convert to their pictures' size, which the strip's layout
        # fixes; ffmpeg scales to that size. The screen is looked at as a
        # check only: a colour bar close to the strip's background shortens
        # what it finds.
        try:
            seen = picture_size(display)
        except Broken:
            seen = None
        if seen is None:
            print("  note: tile picture not measured on the screen", flush=True)
        elif abs(seen[0] - TILE[0]) > 2 or abs(seen[1] - TILE[1]) > 2:
            print("  warning: a tile's picture looks %d x %d on the screen (widths %s); ffmpeg "
                  "scales to %d x %d" % (seen + ("/".join(map(str, widths)),) + TILE),
                  flush=True)
        print("4 x 720p25 %s on the main window (Xvfb), %g s rounds; %s"
              % (stream, args.seconds, framecpu.load_text()), flush=True)
        for i in range(args.rounds):
            order = "ASHN" if i % 2 == 0 else "NHSA"
            got = {}
            try:
                for side in order:
                    if side in "SN":
                        got[side] = ffmpeg_round(urls, args.seconds, side == "S", TILE)
                    else:
                        got[side] = console_round(console, pid, args.seconds, side == "A")
            except Broken as e:
                broken.append("%s, round %d: %s" % (stream, i + 1, e))
                print("  round %d (%s) BROKEN: %s; %s" % (i + 1, order, e,
                                                        framecpu.load_text()), flush=True)
                continue
            a, h, sc, nu = got["A"], got["H"], got["S"], got["N"]
            shown_ratio.append(a["ms"] / sc["ms"])
            hidden_ratio.append(h["ms"] / nu["ms"])
            shown_whole.append(a["ms"] / sc["whole_ms"])
            hidden_whole.append(h["ms"] / nu["whole_ms"])
            percents.append(a["percent"])
            loads.append(os.getloadavg()[0])
            print("  round %d (%s): on screen %.3f ms/frame (%.1f %% of a core, tiles %s "
                  "frames/s shown), ffmpeg scaled %.3f ms/frame (whole process %.3f); "
                  "hidden %.3f ms/frame (tiles %s frames/s decoded, %d of %d converted), "
                  "ffmpeg -f null %.3f ms/frame (whole process %.3f); on screen/scaled %.3f, "
                  "hidden/null %.3f; load %.2f"
                  % (i + 1, order, a["ms"], a["percent"],
                     "/".join("%.1f" % a["rates"][p] for p in sorted(a["rates"])), sc["ms"],
                     sc["whole_ms"], h["ms"],
                     "/".join("%.1f" % h["rates"][p] for p in sorted(h["rates"])),
                     h["converted"], h["decoded"], nu["ms"], nu["whole_ms"], shown_ratio[-1],
                     hidden_ratio[-1], loads[-1]), flush=True)
    except Broken as e:
        broken.append("%s: %s" % (stream, e))
        print("%s BROKEN: %s" % (stream, e), flush=True)
    finally:
        if console:
            console.close()
        consolerun.stop(source)
    if not shown_ratio:
        return []
    if len(shown_ratio) < 5:
        print("  %s: only %d rounds finished; figures below from those"
              % (stream, len(shown_ratio)))
    print("  %s: CPU %% of a core on screen: %s" % (stream, stats(percents, 1)))
    print("  %s: load (1 min): %s on %d cores" % (stream, stats(loads, 2), os.cpu_count() or 0))
    print("  %s: against whole ffmpeg processes: on screen %s; hidden %s"
          % (stream, stats(shown_whole), stats(hidden_whole)))
    print("  %s: per frame at the margin, on screen / ffmpeg scaled: %s (goal <= %.2f)"
          % (stream, stats(shown_ratio), GOAL_SHOWN))
    print("  %s: per frame at the margin, hidden / ffmpeg -f null:   %s (goal <= %.2f)"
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
    args.build = consolerun.prepare(args.build, "Xvfb", "xdotool", "import", "ffmpeg")

    print("machine: %s" % framecpu.load_text(), flush=True)
    xvfb, display = consolerun.start_xvfb()
    missed, broken = [], []
    try:
        for stream in streams:
            missed += run_stream(args, display, stream, broken)
    finally:
        consolerun.stop(xvfb)
    return framecpu.verdict(missed, broken)


if __name__ == "__main__":
    consolerun.run(main)
