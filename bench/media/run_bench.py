#!/usr/bin/python3
"""Preview player benchmark.

Serves loopback RTSP streams (H.264 over RTSP/TCP) and plays each with the
console's player (orvix_media_bench, started as the console starts: no GL
integration) and with a peer, in interleaved pairs (A B, B A, A B, ...; at
least 5), and prints per pair and as min / median / max the processor time
per decoded frame of each side and their ratio player/peer, with the
machine's load.

The figure is the marginal cost: each side's processor time between two of
its own frame counts (once every stream of the side has decoded a second of
frames, and at its end), divided by the frames decoded in between, so that
neither side's start-up (exec, libraries, RTSP set-up, probing) weighs in it
and the round length does not change the verdict. The whole-process figure
(processor time of the process over all the frames it decoded) is printed
beside it. Both sides decode with the same number of decoder threads
(--threads, 1 by default) and do the same work per frame: the player, whose
tiles are on a (possibly offscreen) screen, converts every frame to its
tile's size in RGB32, so ffmpeg scales every frame to that size and pixel
format (fast bilinear, as the player's fastest quality) and gst-launch scales
and converts for its X sink.

Both sides stop on the same frame count: every stream is played until
seconds x 25 frames are decoded (shown, for gst-launch); the player's time
limit counts from each player's first frame. A side that gets under 90 % of
the frames the source offered while it played (25 a second from its first
frame to its last), falls more than a second behind the source's pace at
any time (a picture that stood still, even when the frames came later in a
burst) or does not reach the count within the time limit is starved: the
pair fails, in every run.

A pair that breaks or starves is reported and the pairs and runs after it
still run; the summary lists what broke and the exit status says so.

Every run is made on both streams of the loopback source, each freshly
started: "bars" (static SMPTE colour bars, several slices per frame) and
"ball" (camera-like: a moving ball, one slice per frame).
  1. 1080p25 offscreen, against ffmpeg (scaled to the tile): once with the
     tiles painting every picture they take, as on the console's screen, and
     once with their paints held back (orvix_media_bench --no-present: every
     picture still converted for the tiles, none drawn);
  2. 1080p25 with the player on an X server (Xvfb), against ffmpeg, then
     against gst-launch-1.0 showing the same stream on the same X server:
     FFmpeg's H.264 decoder (avdec_h264, same thread count), scaled to the
     player's tile size and shown by ximagesink, frames shown as decoded
     (sync off), counted by fpsdisplaysink (needs Xvfb, gstreamer1.0-libav and
     gstreamer1.0-x: scripts/setup --bench; when they are missing only this
     run is skipped);
  3. N x 720p25, one path per player, against N ffmpeg processes at once
     (--multi 0 skips it).
First frames are timed from the same point: from the launch of the process
to its first frame, ffmpeg with the player's own probe options (2 KB probe,
40 ms analysis, direct I/O); the player's part from play() is shown beside.

Putting a picture on the screen (painting the tile) is work ffmpeg does not
do, and gst-launch does (its sink draws every frame). Against ffmpeg the
player is therefore allowed up to 5 % more for presenting, in proportion to
the share of its decoded pictures it painted (counted by orvix_media_bench):
1.05 x when every picture is presented, 1.00 x when none is.

Exit 1 on a broken or starved pair or run, else 2 when a goal is missed
(median of the marginal ratios: 1080p offscreen and N x 720p at most 1.0 x
ffmpeg plus the presenting allowance, so 1.05 x presenting every picture and
1.00 x presenting none; under X below gst-launch).

Usage: bench/media/run_bench.py [--build DIR] [--seconds 20] [--pairs 5]
                                [--multi 16] [--streams bars,ball]
                                [--threads 1] [--no-x] [--no-offscreen]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
import framecpu  # noqa: E402

PYTHON = "/usr/bin/python3"
FPS = 25
FLOOR = 0.9  # share of the offered frames a side must get
MAX_BEHIND = 1.0  # seconds a side may fall behind the source's pace at any time
WARM = FPS  # frames a stream decodes before its cost is counted
PROBE = ["-avioflags", "direct", "-probesize", "2048", "-analyzeduration", "40000"]
GOAL_SINGLE = 1.0
GOAL_MULTI = 1.0
# Allowance against ffmpeg (which shows nothing) for a player that paints
# every picture it decodes; in proportion to the share it paints.
PRESENTING_ALLOWANCE = 0.05
GOAL_X_GST = 1.0  # below gst-launch
TILE = (200, 110)  # a preview tile's picture on the console's screen
GST_ELEMENTS = ("rtspsrc", "rtph264depay", "h264parse", "avdec_h264", "identity",
                "videoscale", "videoconvert", "ximagesink", "fpsdisplaysink")
STREAMS = {"bars": [], "ball": ["--camera", "--pattern", "ball"]}


class Broken(Exception):
    pass


def start_source(width, height, stream, channels=0):
    cmd = [PYTHON, os.path.join(ROOT, "tools", "rtsp-source", "rtsp_source.py"), "--port", "0",
           "--width", str(width), "--height", str(height), "--fps", str(FPS),
           "--exit-with-stdin"] + STREAMS[stream]
    if channels:
        cmd += ["--channels", str(channels)]
    proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    if not line.startswith("READY "):
        proc.kill()
        proc.wait()
        raise Broken("RTSP source did not start: %r" % line)
    time.sleep(1.0)
    return proc, line.split()[2:]


def stop_source(proc):
    """Closing its input ends the source; it is terminated only when it
    does not end by itself."""
    proc.stdin.close()
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.terminate()
        proc.wait()


def tail(text, size=300):
    """The end of a program's output, on one line."""
    return " | ".join(line.strip() for line in text[-size:].splitlines() if line.strip())


def share(frames, first, last):
    """Frames got as a share of those offered from the first to the last."""
    offered = (last - first) * FPS + 1
    return frames / offered


def ffmpeg_cmd(url, frames, threads, scaled):
    """ffmpeg decoding url with threads decoder threads; scaled: every frame
    also scaled to the tile in the player's pixel format, as the player's
    conversion does."""
    return framecpu.ffmpeg_cmd(url, frames, threads, TILE if scaled else None)


def parse_ffmpeg(line):
    return framecpu.ffmpeg_count(line, WARM)


def ffmpeg_first_frame(url):
    """Launch to the first decoded frame, ffmpeg as a whole process, with
    the player's probe; None when it decodes none."""
    start = time.monotonic()
    try:
        r = subprocess.run(["ffmpeg", "-nostdin", "-v", "quiet", "-rtsp_transport", "tcp"]
                           + PROBE + ["-i", url, "-frames:v", "1", "-f", "null", "-"],
                           check=False, timeout=30)
    except subprocess.TimeoutExpired:
        return None
    if r.returncode != 0:
        return None
    return (time.monotonic() - start) * 1000.0


def gst_cmd(url, frames, threads):
    w, h = TILE
    return ["gst-launch-1.0", "-v", "rtspsrc", "location=" + url, "protocols=tcp", "latency=0",
            "!", "rtph264depay", "!", "h264parse", "!", "avdec_h264", "max-threads=%d" % threads,
            "!", "identity", "eos-after=%d" % frames, "!", "videoscale", "!",
            "video/x-raw,width=%d,height=%d" % (w, h), "!", "videoconvert", "!",
            "fpsdisplaysink", "video-sink=ximagesink", "text-overlay=false", "sync=false",
            "fps-update-interval=50"]


def parse_gst(line):
    counts = [int(m.group(1)) for m in re.finditer(r"rendered: (\d+), dropped: \d+", line)]
    return None if not counts else (counts[-1], counts[-1] >= WARM)


def gst_missing():
    if not shutil.which("gst-launch-1.0") or not shutil.which("gst-inspect-1.0"):
        return ["gst-launch-1.0"]
    return [e for e in GST_ELEMENTS
            if subprocess.call(["gst-inspect-1.0", "--exists", e]) != 0]


def stats(values, digits=2):
    f = "%%.%df" % digits
    return ("min " + f + " / median " + f + " / max " + f) % (
        min(values), statistics.median(values), max(values))


def check_share(who, frames, wanted, got_share, stopped):
    if frames < wanted or got_share < FLOOR:
        raise Broken("starved run: %s got %d of %d frames, %.0f %% of those offered while it "
                     "played%s (floor %.0f %%)" % (who, frames, wanted, got_share * 100,
                                                   ", stopped at the time limit" if stopped
                                                   else "", FLOOR * 100))


def check_steady_flow(who, points):
    """Starved also when the picture stood still and the frames came later
    in a burst (a source that stopped for a while)."""
    late, start, span = framecpu.behind(points, FPS)
    if late > MAX_BEHIND:
        raise Broken("starved run: %s fell %.1f s behind the source's pace in %.1f s from "
                     "%.1f s after its launch (at most %.1f s)"
                     % (who, late, span, start, MAX_BEHIND))


def count_points(side, parse):
    return [(when, got[0]) for when, got in ((w, parse(line)) for w, line in side.lines) if got]


def frame_counts(side, parse):
    """Frames counted (the highest count), and the arrival times of the
    first count above 0 and of the highest count."""
    first = last = None
    frames = 0
    for when, count in count_points(side, parse):
        if count > 0 and first is None:
            first = when
        if count > frames:
            frames, last = count, when
    return frames, first, last


def steady(who, side):
    m = side.margin()
    if m is None or m[1] < WARM:
        raise Broken("%s: no steady stretch to measure (frame counts %s)"
                     % (who, [s.count for s in side.samples][-5:]))
    return m


def parse_player(line):
    m = re.match(r"FRAMES decoded=(\d+) least=(\d+)", line)
    return None if not m else (int(m.group(1)), int(m.group(2)) >= WARM)


def presenting_goal(base):
    """The goal against ffmpeg for a player that painted the given share
    of its decoded pictures."""
    return lambda presented: base + PRESENTING_ALLOWANCE * min(1.0, max(0.0, presented))


def run_player(args, urls, env, frames, limit, present=True):
    """The player's side; its tiles are on a screen, so every frame must be
    converted (the peer scales every frame likewise). present False holds
    back the tiles' paints: nothing is drawn."""
    bench = os.path.join(args.build, "bench", "orvix_media_bench")
    n = len(urls)
    url_arg = urls[0] if n == 1 else urls[0].replace("channel=0_", "channel=%1_")
    launched = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
    side = framecpu.CountedProcess(
        [bench, url_arg, "--frames", str(frames), "--seconds", "%.1f" % limit,
         "--players", str(n), "--codec-threads", str(args.threads), "--launched", str(launched)]
        + ([] if present else ["--no-present"]),
        parse_player, env)
    # The player's own limit counts from each first frame: room for the start.
    cpu, mem, status, stopped = side.finish(side.launched + limit + 20)
    out = side.text()
    m = re.search(r"RESULT first_frame_ms=(-?\d+) launch_first_ms=(-?\d+) decoded=(\d+) "
                  r"converted=(\d+) shown=(\d+) players=(\d+) reached=(\d) cpu_ms=(\d+) "
                  r"stopped=(\d) presented=(\d+)", out)
    if not m:
        raise Broken("player printed no result (exit %s%s): %s"
                     % (status, ", interrupted at the deadline" if stopped else "", tail(out)))
    if status != 0 and not stopped:
        raise Broken("player exited with %s after its result" % status)
    if stopped:
        print("    note: the player was interrupted %.0f s after its launch"
              % (time.monotonic() - side.launched), flush=True)
    first, decoded = int(m.group(1)), int(m.group(3))
    converted, shown, presented = int(m.group(4)), int(m.group(5)), int(m.group(10))
    launch_first = int(m.group(2))
    if decoded == 0 or first < 0:
        raise Broken("player decoded nothing (first frame %d ms, decoded %d)" % (first, decoded))
    worst = 1.0
    for p in re.finditer(r"PLAYER (\d+) first_ms=(-?\d+) last_ms=(-?\d+) decoded=(\d+) "
                         r"converted=\d+ shown=\d+ reached=(\d)", out):
        f0, f1, d = int(p.group(2)), int(p.group(3)), int(p.group(4))
        got = share(min(d, frames), f0 / 1000.0, f1 / 1000.0) if f0 >= 0 else 0.0
        check_share("player %s" % p.group(1), d, frames, got, p.group(5) != "1")
        worst = min(worst, got)
    least = [(when, int(m.group(1))) for when, m in
             ((w, re.match(r"FRAMES decoded=\d+ least=(\d+)", line)) for w, line in side.lines)
             if m]
    check_steady_flow("the slowest player", [(t - side.launched, n) for t, n in least])
    if converted < decoded * FLOOR:
        raise Broken("player converted %d of %d decoded frames; the peer scales every frame"
                     % (converted, decoded))
    mcpu, mframes, _ = steady("player", side)
    return {"cpu": mcpu, "frames": mframes, "whole_cpu": cpu, "whole_frames": decoded,
            "mem": mem, "share": worst, "extra": "decoded %d, converted %d, shown %d, "
            "presented %d" % (decoded, converted, shown, presented),
            "first": (first, launch_first), "presented": presented / decoded}


def run_ffmpeg(args, urls, frames, limit):
    sides = [framecpu.CountedProcess(ffmpeg_cmd(u, frames, args.threads, True), parse_ffmpeg)
             for u in urls]
    deadline = time.monotonic() + limit + 15
    res = {"cpu": 0.0, "frames": 0, "whole_cpu": 0.0, "whole_frames": 0, "mem": 0.0,
           "share": 1.0}
    problem = None
    for k, side in enumerate(sides):
        c, m, status, stopped = side.finish(deadline)  # every process is reaped
        if problem:
            continue
        try:
            if status != 0 and not stopped:
                raise Broken("ffmpeg %d exited with %s" % (k, status))
            got, first, last = frame_counts(side, parse_ffmpeg)
            if got == 0:
                raise Broken("ffmpeg %d decoded nothing" % k)
            s = share(got, first, last)
            check_share("ffmpeg %d" % k, got, frames, s, stopped)
            check_steady_flow("ffmpeg %d" % k, [(t - side.launched, n) for t, n in
                                                count_points(side, parse_ffmpeg)])
            mcpu, mframes, _ = steady("ffmpeg %d" % k, side)
        except Broken as e:
            problem = e
            continue
        res["cpu"] += mcpu
        res["frames"] += mframes
        res["whole_cpu"] += c
        res["whole_frames"] += got
        res["mem"] = max(res["mem"], m)
        res["share"] = min(res["share"], s)
    if problem:
        raise problem
    res["extra"] = "decoded %d" % res["whole_frames"]
    return res


def run_gst(args, url, frames, limit, env):
    side = framecpu.CountedProcess(gst_cmd(url, frames, args.threads), parse_gst, env,
                                   merge=True)
    cpu, mem, status, stopped = side.finish(side.launched + limit + 15)
    got, first, last = frame_counts(side, parse_gst)
    if got == 0:
        raise Broken("gst-launch showed nothing (exit %d%s): %s"
                     % (status, ", interrupted at the deadline" if stopped else "",
                        tail(side.text())))
    ended = "Got EOS from element" in side.text()
    if status != 0 and not stopped:
        if not ended:
            raise Broken("gst-launch failed (exit %d) after showing %d frames: %s"
                         % (status, got, tail(side.text())))
        # The stream was played to its end; closing the session failed.
        print("    note: gst-launch exited with %d after the end of its stream: %s"
              % (status, tail(side.text(), 160)), flush=True)
    if not stopped:
        # Ended by the end of stream after its count; the sink's last report
        # may come before the last frames.
        got = frames
    s = share(got, first, last)
    check_share("gst-launch", got, frames, s, stopped)
    check_steady_flow("gst-launch", [(t - side.launched, n) for t, n in
                                     count_points(side, parse_gst)])
    mcpu, mframes, _ = steady("gst-launch", side)
    return {"cpu": mcpu, "frames": mframes, "whole_cpu": cpu, "whole_frames": got, "mem": mem,
            "share": s, "extra": "shown %d" % got}


def per_frame_ms(side, whole=False):
    if whole:
        return side["whole_cpu"] / side["whole_frames"] * 1000.0
    return side["cpu"] / side["frames"] * 1000.0


def compare(title, urls, args, env, goal, peer="ffmpeg", present=True):
    """Interleaved pairs: player (A) and peer (B, ffmpeg or gst-launch under
    env's display) on the same source, both stopping on the same count.
    goal is None, a figure, or a function of the share of its decoded
    pictures the player presented (median over the pairs) giving the figure.
    Returns (median marginal ratio or None, the player's first frames, the
    pairs that broke, the goal's figure)."""
    frames = args.seconds * FPS
    limit = args.seconds / FLOOR
    ratios, wholes, a_ms, b_ms, a_mem, b_mem, firsts, loads = [], [], [], [], [], [], [], []
    presented = []
    broken = []
    print("%s, %d frames a stream per side, %d pairs, %d decoder thread(s) a stream; %s"
          % (title, frames, args.pairs, args.threads, framecpu.load_text()), flush=True)
    for i in range(args.pairs):
        order = ("A", "B") if i % 2 == 0 else ("B", "A")
        got = {}
        try:
            for side in order:
                if side == "A":
                    got["A"] = run_player(args, urls, env, frames, limit, present)
                elif peer == "gst":
                    got["B"] = run_gst(args, urls[0], frames, limit, env)
                else:
                    got["B"] = run_ffmpeg(args, urls, frames, limit)
        except Broken as e:
            broken.append("%s, pair %d: %s" % (title, i + 1, e))
            print("  pair %d (%s) BROKEN: %s; %s" % (i + 1, "".join(order), e,
                                                   framecpu.load_text()), flush=True)
            continue
        a, b = got["A"], got["B"]
        ratio = per_frame_ms(a) / per_frame_ms(b)
        whole = per_frame_ms(a, True) / per_frame_ms(b, True)
        ratios.append(ratio)
        wholes.append(whole)
        a_ms.append(per_frame_ms(a)), b_ms.append(per_frame_ms(b))
        a_mem.append(a["mem"]), b_mem.append(b["mem"])
        firsts.append(a["first"])
        presented.append(a["presented"])
        loads.append(os.getloadavg()[0])
        print("  pair %d (%s): player %.3f ms/frame (whole process %.3f; %s, >= %.0f %% "
              "offered), %s %.3f ms/frame (whole process %.3f; %s, >= %.0f %% offered), "
              "ratio %.3f (whole process %.3f), load %.2f"
              % (i + 1, "".join(order), per_frame_ms(a), per_frame_ms(a, True), a["extra"],
                 a["share"] * 100, "gst-launch" if peer == "gst" else "ffmpeg",
                 per_frame_ms(b), per_frame_ms(b, True), b["extra"], b["share"] * 100, ratio,
                 whole, loads[-1]), flush=True)
    if not ratios:
        print("  no pair finished", flush=True)
        return None, firsts, broken, None
    if len(ratios) < 5:
        print("  only %d pairs finished; figures below from those" % len(ratios))
    print("  player ms/frame : %s" % stats(a_ms, 3))
    print("  peer ms/frame   : %s" % stats(b_ms, 3))
    print("  peak RSS MiB    : player %s; peer %s" % (stats(a_mem, 1), stats(b_mem, 1)))
    print("  load (1 min)    : %s on %d cores" % (stats(loads), os.cpu_count() or 0))
    if callable(goal):
        share = statistics.median(presented)
        goal = goal(share)
        goal_text = ("goal <= %.3f: %.0f %% of the decoded pictures presented"
                     % (goal, share * 100))
    elif goal is None:
        goal_text = "no goal"
    else:
        goal_text = "goal %s %.2f" % ("<" if peer == "gst" else "<=", goal)
    print("  whole process, player/peer: %s" % stats(wholes, 3))
    print("  CPU per frame at the margin, player/peer: %s (%s)" % (stats(ratios, 3), goal_text),
          flush=True)
    return statistics.median(ratios), firsts, broken, goal


def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        return xvfb, ":" + f.readline().strip()


def x_run_missing():
    if not shutil.which("Xvfb"):
        return ["Xvfb"]
    return gst_missing()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--seconds", type=int, default=20, help="stream time a side plays")
    ap.add_argument("--pairs", type=int, default=5)
    ap.add_argument("--multi", type=int, default=16, help="players of the 720p run, 0 skips it")
    ap.add_argument("--streams", default="bars,ball", help="streams to run on, of bars,ball")
    ap.add_argument("--threads", type=int, default=1,
                    help="decoder threads a stream, the same on both sides")
    ap.add_argument("--no-x", action="store_true", help="skip the runs under Xvfb")
    ap.add_argument("--no-offscreen", action="store_true", help="skip the 1080p offscreen runs")
    args = ap.parse_args()
    if args.pairs < 5:
        ap.error("--pairs must be at least 5")
    if args.seconds < 5:
        ap.error("--seconds must be at least 5")
    if args.threads < 1:
        ap.error("--threads must be at least 1")
    streams = [s for s in args.streams.split(",") if s]
    if not streams or any(s not in STREAMS for s in streams):
        ap.error("--streams takes bars and/or ball")
    args.build = os.path.abspath(args.build)
    bench = os.path.join(args.build, "bench", "orvix_media_bench")
    if not os.access(bench, os.X_OK):
        raise Broken("build orvix_media_bench first: %s" % bench)
    offscreen = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    print("machine: %s" % framecpu.load_text(), flush=True)
    missed, broken = [], []

    def run(title, body):
        """One run; what breaks in it is reported and the next run goes on."""
        try:
            body()
        except Broken as e:
            broken.append("%s: %s" % (title, e))
            print("%s BROKEN: %s" % (title, e), flush=True)

    def offscreen_run(stream):
        title = "1080p25 %s, offscreen, against ffmpeg scaled to the tile" % stream
        bare = ("1080p25 %s, offscreen, nothing presented, against ffmpeg scaled to the tile"
                % stream)
        goal = presenting_goal(GOAL_SINGLE)
        source, urls = start_source(1920, 1080, stream)
        try:
            ff_first = [ffmpeg_first_frame(urls[0]) for _ in range(3)]
            ratio, firsts, bad, goal_at = compare(title, urls, args, offscreen, goal)
            broken.extend(bad)
            bare_ratio, _, bad, bare_goal = compare(bare, urls, args, offscreen, goal,
                                                    present=False)
            broken.extend(bad)
        finally:
            stop_source(source)
        ff_first = [f for f in ff_first if f is not None]
        if ff_first and firsts:
            print("  first frame ms, from the launch of the process: ffmpeg with the same probe "
                  "%s; player %s (of which play() to shown %s)"
                  % (stats(ff_first, 0), stats([f[1] for f in firsts], 0),
                     stats([f[0] for f in firsts], 0)), flush=True)
        if not ff_first:
            broken.append("%s: ffmpeg decoded no first frame with the player's probe" % title)
        if ratio is not None and ratio > goal_at:
            missed.append(title)
        if bare_ratio is not None and bare_ratio > bare_goal:
            missed.append(bare)

    def x_run(stream):
        xvfb, display = start_xvfb()
        try:
            source, urls = start_source(1920, 1080, stream)
            try:
                # The player's environment as the console's: no GL integration named.
                env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display)
                env.pop("QT_XCB_GL_INTEGRATION", None)
                _, _, bad, _ = compare("1080p25 %s, player on X (Xvfb), against ffmpeg scaled "
                                       "to the tile" % stream, urls, args, env, None)
                broken.extend(bad)
                print("  gst-launch-1.0 %s"
                      % " ".join(gst_cmd("URL", args.seconds * FPS, args.threads)[2:]),
                      flush=True)
                ratio, _, bad, _ = compare("1080p25 %s, player and gst-launch on X (Xvfb)"
                                           % stream, urls, args, env, GOAL_X_GST, peer="gst")
                broken.extend(bad)
            finally:
                stop_source(source)
        finally:
            xvfb.terminate()
            xvfb.wait()
        if ratio is not None and ratio >= GOAL_X_GST:
            missed.append("%s under X against gst-launch" % stream)

    def multi_run(stream):
        title = ("%d x 720p25 %s, one path each, offscreen, against %d ffmpeg processes scaled "
                 "to the tile" % (args.multi, stream, args.multi))
        source, urls = start_source(1280, 720, stream, channels=args.multi)
        try:
            ratio, _, bad, goal_at = compare(title, urls, args, offscreen,
                                             presenting_goal(GOAL_MULTI))
        finally:
            stop_source(source)
        broken.extend(bad)
        if ratio is not None and ratio > goal_at:
            missed.append("%d x 720p %s" % (args.multi, stream))

    for stream in () if args.no_offscreen else streams:
        run("1080p25 %s offscreen" % stream, lambda: offscreen_run(stream))
    missing = [] if args.no_x else x_run_missing()
    if missing:
        print("X run skipped: missing %s (bash scripts/setup --bench)" % ", ".join(missing),
              flush=True)
    for stream in () if args.no_x or missing else streams:
        run("1080p25 %s on X" % stream, lambda: x_run(stream))
    for stream in streams if args.multi > 0 else ():
        run("%d x 720p25 %s" % (args.multi, stream), lambda: multi_run(stream))

    return framecpu.verdict(missed, broken)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Broken as e:
        print("FAIL: %s" % e)
        sys.exit(1)
