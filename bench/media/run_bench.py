#!/usr/bin/python3
"""Preview player benchmark.

Serves loopback RTSP streams (H.264 over RTSP/TCP) and plays each with the
console's player (orvix_media_bench, started as the console starts: no GL
integration) and with a peer, in interleaved pairs (A B, B A, A B, ...; at
least 5), and prints per pair and as min / median / max the processor
seconds of each side and their ratio player/peer per decoded frame.

Both sides stop on the same frame count: every stream is played until
seconds x 25 frames are decoded (shown, for gst-launch). A side that gets
under 90 % of the frames the source offered while it played (25 a second
from its first frame to its last) or does not reach the count within the
time limit is starved: the run fails (exit 1), in every run.

Every run is made on both streams of the loopback source, each freshly
started: "bars" (static SMPTE colour bars, several slices per frame) and
"ball" (camera-like: a moving ball, one slice per frame).
  1. 1080p25 offscreen, against `ffmpeg -f null` (its own thread count);
  2. 1080p25 with the player on an X server (Xvfb), against ffmpeg, then
     against gst-launch-1.0 showing the same stream on the same X server:
     FFmpeg's H.264 decoder (avdec_h264), scaled to the player's tile size and
     shown by ximagesink, frames shown as decoded (sync off), counted by
     fpsdisplaysink (needs Xvfb, gstreamer1.0-libav and gstreamer1.0-x:
     scripts/setup --bench; when they are missing only this run is skipped);
  3. N x 720p25, one path per player, against N ffmpeg processes at once
     (--multi 0 skips it).
First frames are timed from the same point: from the launch of the process
to its first frame, ffmpeg with the player's own probe options (2 KB probe,
40 ms analysis, direct I/O); the player's part from play() is shown beside.

Exit 1 on a broken or starved run, 2 when a goal is missed (median ratio:
1080p offscreen <= 1.05 x ffmpeg, under X below gst-launch, N x 720p <= 0.95
x N ffmpeg processes).

Usage: bench/media/run_bench.py [--build DIR] [--seconds 20] [--pairs 5]
                                [--multi 16] [--streams bars,ball]
                                [--no-x] [--no-offscreen]
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PYTHON = "/usr/bin/python3"
FPS = 25
FLOOR = 0.9  # share of the offered frames a side must get
PROBE = ["-avioflags", "direct", "-probesize", "2048", "-analyzeduration", "40000"]
GOAL_SINGLE = 1.05
GOAL_MULTI = 0.95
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
        raise Broken("RTSP source did not start: %r" % line)
    time.sleep(1.0)
    return proc, line.split()[2:]


def stop_source(proc):
    proc.stdin.close()
    proc.terminate()
    proc.wait()


class Side:
    """One process of a side, its output read as it comes, each line with
    its arrival time; killed at the deadline."""

    def __init__(self, cmd, env=None, merge=False):
        self.launched = time.monotonic()
        self.proc = subprocess.Popen(
            cmd, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT if merge else subprocess.DEVNULL, env=env)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.append((time.monotonic(), raw.decode(errors="replace")))

    def finish(self, deadline):
        """Waits until deadline (monotonic); a process still running then is
        interrupted (^C) and, if need be, killed. Returns (CPU s, peak RSS
        MiB, exit status, killed)."""
        killed = False
        result = reap(self.proc, deadline)
        if result is None:
            killed = True
            self.proc.send_signal(signal.SIGINT)
            result = reap(self.proc, time.monotonic() + 5)
            if result is None:
                self.proc.kill()
                result = reap(self.proc, None)
        status, usage = result
        self.reader.join(10)
        return (usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0,
                os.waitstatus_to_exitcode(status), killed)

    def text(self):
        return "".join(line for _, line in self.lines)


def reap(proc, deadline):
    """Waits for proc to end, until deadline (None: for good); returns its
    (wait status, resource usage), or None when it still runs."""
    while True:
        pid, status, usage = os.wait4(proc.pid, 0 if deadline is None else os.WNOHANG)
        if pid:
            proc.returncode = os.waitstatus_to_exitcode(status)
            return status, usage
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.02)


def share(frames, first, last):
    """Frames got as a share of those offered from the first to the last."""
    offered = (last - first) * FPS + 1
    return frames / offered


def ffmpeg_cmd(url, frames):
    return ["ffmpeg", "-nostdin", "-v", "error", "-nostats", "-stats_period", "0.05",
            "-progress", "pipe:1", "-rtsp_transport", "tcp", "-i", url,
            "-frames:v", str(frames), "-f", "null", "-"]


def ffmpeg_counts(side):
    """Frames decoded, and the arrival times of the first and last count."""
    first = last = None
    frames = 0
    for when, line in side.lines:
        m = re.match(r"frame=(\d+)", line)
        if not m:
            continue
        n = int(m.group(1))
        if n > 0 and first is None:
            first = when
        if n > frames:
            frames, last = n, when
    return frames, first, last


def ffmpeg_first_frame(url):
    """Launch to the first decoded frame, ffmpeg as a whole process, with
    the player's probe."""
    start = time.monotonic()
    r = subprocess.run(["ffmpeg", "-nostdin", "-v", "quiet", "-rtsp_transport", "tcp"] + PROBE
                       + ["-i", url, "-frames:v", "1", "-f", "null", "-"], check=False)
    if r.returncode != 0:
        raise Broken("ffmpeg could not decode a first frame of %s" % url)
    return (time.monotonic() - start) * 1000.0


def gst_cmd(url, frames):
    w, h = TILE
    return ["gst-launch-1.0", "-v", "rtspsrc", "location=" + url, "protocols=tcp", "latency=0",
            "!", "rtph264depay", "!", "h264parse", "!", "avdec_h264", "!",
            "identity", "eos-after=%d" % frames, "!", "videoscale", "!",
            "video/x-raw,width=%d,height=%d" % (w, h), "!", "videoconvert", "!",
            "fpsdisplaysink", "video-sink=ximagesink", "text-overlay=false", "sync=false",
            "fps-update-interval=50"]


def gst_counts(side):
    first = last = None
    frames = 0
    for when, line in side.lines:
        for m in re.finditer(r"rendered: (\d+), dropped: (\d+)", line):
            n = int(m.group(1))
            if n > 0 and first is None:
                first = when
            if n > frames:
                frames, last = n, when
    return frames, first, last


def gst_missing():
    if not shutil.which("gst-launch-1.0") or not shutil.which("gst-inspect-1.0"):
        return ["gst-launch-1.0"]
    return [e for e in GST_ELEMENTS
            if subprocess.call(["gst-inspect-1.0", "--exists", e]) != 0]


def stats(values, digits=2):
    f = "%%.%df" % digits
    return ("min " + f + " / median " + f + " / max " + f) % (
        min(values), statistics.median(values), max(values))


def check_share(who, frames, wanted, got_share, killed):
    if frames < wanted or got_share < FLOOR:
        raise Broken("starved run: %s got %d of %d frames, %.0f %% of those offered while it "
                     "played%s (floor %.0f %%)" % (who, frames, wanted, got_share * 100,
                                                   ", stopped at the time limit" if killed
                                                   else "", FLOOR * 100))


def run_player(args, urls, env, frames, limit):
    bench = os.path.join(args.build, "bench", "orvix_media_bench")
    n = len(urls)
    url_arg = urls[0] if n == 1 else urls[0].replace("channel=0_", "channel=%1_")
    launched = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
    side = Side([bench, url_arg, "--frames", str(frames), "--seconds", str(int(limit) + 1),
                 "--players", str(n), "--launched", str(launched)], env)
    cpu, mem, status, killed = side.finish(side.launched + limit + 15)
    out = side.text()
    m = re.search(r"RESULT first_frame_ms=(-?\d+) launch_first_ms=(-?\d+) decoded=(\d+) "
                  r"shown=(\d+) players=(\d+) reached=(\d)", out)
    if not m or status != 0:
        raise Broken("player printed no result (exit %s): %r" % (status, out[-400:]))
    first, decoded, shown = int(m.group(1)), int(m.group(3)), int(m.group(4))
    launch_first = int(m.group(2))
    if decoded == 0 or first < 0:
        raise Broken("player decoded nothing (first frame %d ms, decoded %d)" % (first, decoded))
    worst = 1.0
    for p in re.finditer(r"PLAYER (\d+) first_ms=(-?\d+) last_ms=(-?\d+) decoded=(\d+)", out):
        f0, f1, d = int(p.group(2)), int(p.group(3)), int(p.group(4))
        got = share(min(d, frames), f0 / 1000.0, f1 / 1000.0) if f0 >= 0 else 0.0
        check_share("player %s" % p.group(1), d, frames, got, m.group(6) != "1")
        worst = min(worst, got)
    return cpu, mem, decoded, shown, (first, launch_first), worst


def run_ffmpeg(urls, frames, limit):
    sides = [Side(ffmpeg_cmd(u, frames)) for u in urls]
    deadline = time.monotonic() + limit + 15
    cpu, mem, total, worst = 0.0, 0.0, 0, 1.0
    for k, side in enumerate(sides):
        c, m, status, killed = side.finish(deadline)
        if status != 0 and not killed:
            raise Broken("ffmpeg exited with %s" % status)
        got, first, last = ffmpeg_counts(side)
        if got == 0:
            raise Broken("an ffmpeg process decoded nothing")
        s = share(got, first, last)
        check_share("ffmpeg %d" % k, got, frames, s, killed)
        cpu, mem, total, worst = cpu + c, max(mem, m), total + got, min(worst, s)
    return cpu, mem, total, worst


def run_gst(url, frames, limit, env):
    side = Side(gst_cmd(url, frames), env, merge=True)
    cpu, mem, status, killed = side.finish(side.launched + limit + 15)
    got, first, last = gst_counts(side)
    if got == 0 or (status != 0 and not killed):
        raise Broken("gst-launch showed nothing (exit %d): %s" % (status, side.text()[-400:]))
    if not killed:
        # Ended by the end of stream after its count; the sink's last report
        # may come before the last frames.
        got = frames
    s = share(got, first, last)
    check_share("gst-launch", got, frames, s, killed)
    return cpu, mem, got, s


def compare(title, urls, args, env, goal, peer="ffmpeg"):
    """Interleaved pairs: player (A) and peer (B, ffmpeg or gst-launch under
    env's display) on the same source, both stopping on the same count."""
    frames = args.seconds * FPS
    limit = args.seconds / FLOOR
    ratios, a_cpu, b_cpu, a_mem, b_mem, firsts = [], [], [], [], [], []
    print("%s, %d frames a stream per side, %d pairs" % (title, frames, args.pairs), flush=True)
    for i in range(args.pairs):
        order = ("A", "B") if i % 2 == 0 else ("B", "A")
        got = {}
        for side in order:
            if side == "A":
                cpu, mem, decoded, shown, first, worst = run_player(args, urls, env, frames,
                                                                    limit)
                got["A"] = (cpu, mem, decoded, shown, worst)
                firsts.append(first)
            elif peer == "gst":
                got["B"] = run_gst(urls[0], frames, limit, env)
            else:
                got["B"] = run_ffmpeg(urls, frames, limit)
        ratio = (got["A"][0] / got["A"][2]) / (got["B"][0] / got["B"][2])
        ratios.append(ratio)
        a_cpu.append(got["A"][0]), b_cpu.append(got["B"][0])
        a_mem.append(got["A"][1]), b_mem.append(got["B"][1])
        print("  pair %d (%s): player CPU %.2f s (decoded %d, shown %d, >= %.0f %% offered), "
              "peer CPU %.2f s (%s %d, >= %.0f %% offered), ratio %.3f"
              % (i + 1, "".join(order), got["A"][0], got["A"][2], got["A"][3],
                 got["A"][4] * 100, got["B"][0], "shown" if peer == "gst" else "decoded",
                 got["B"][2], got["B"][3] * 100, ratio), flush=True)
    print("  player CPU s : %s" % stats(a_cpu))
    print("  peer CPU s   : %s" % stats(b_cpu))
    print("  peak RSS MiB : player %s; peer %s" % (stats(a_mem, 1), stats(b_mem, 1)))
    if goal is None:
        goal_text = "no goal"
    else:
        goal_text = "goal %s %.2f" % ("<" if peer == "gst" else "<=", goal)
    print("  CPU per frame, player/peer: %s (%s)" % (stats(ratios, 3), goal_text), flush=True)
    return statistics.median(ratios), firsts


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
    ap.add_argument("--no-x", action="store_true", help="skip the runs under Xvfb")
    ap.add_argument("--no-offscreen", action="store_true", help="skip the 1080p offscreen runs")
    args = ap.parse_args()
    if args.pairs < 5:
        ap.error("--pairs must be at least 5")
    if args.seconds < 5:
        ap.error("--seconds must be at least 5")
    streams = [s for s in args.streams.split(",") if s]
    if not streams or any(s not in STREAMS for s in streams):
        ap.error("--streams takes bars and/or ball")
    args.build = os.path.abspath(args.build)
    bench = os.path.join(args.build, "bench", "orvix_media_bench")
    if not os.access(bench, os.X_OK):
        raise Broken("build orvix_media_bench first: %s" % bench)
    offscreen = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    missed = []

    for stream in () if args.no_offscreen else streams:
        title = "1080p25 %s, offscreen, against ffmpeg -f null" % stream
        source, urls = start_source(1920, 1080, stream)
        try:
            ff_first = [ffmpeg_first_frame(urls[0]) for _ in range(3)]
            ratio, firsts = compare(title, urls, args, offscreen, GOAL_SINGLE)
        finally:
            stop_source(source)
        print("  first frame ms, from the launch of the process: ffmpeg with the same probe "
              "%s; player %s (of which play() to shown %s)"
              % (stats(ff_first, 0), stats([f[1] for f in firsts], 0),
                 stats([f[0] for f in firsts], 0)), flush=True)
        if ratio > GOAL_SINGLE:
            missed.append(title)

    missing = [] if args.no_x else x_run_missing()
    if missing:
        print("X run skipped: missing %s (bash scripts/setup --bench)" % ", ".join(missing),
              flush=True)
    for stream in () if args.no_x or missing else streams:
        xvfb, display = start_xvfb()
        source, urls = start_source(1920, 1080, stream)
        try:
            # The player's environment as the console's: no GL integration named.
            env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display)
            env.pop("QT_XCB_GL_INTEGRATION", None)
            compare("1080p25 %s, player on X (Xvfb), against ffmpeg -f null" % stream, urls,
                    args, env, None)
            print("  gst-launch-1.0 %s" % " ".join(gst_cmd("URL", args.seconds * FPS)[2:]),
                  flush=True)
            ratio, _ = compare("1080p25 %s, player and gst-launch on X (Xvfb)" % stream, urls,
                               args, env, GOAL_X_GST, peer="gst")
        finally:
            stop_source(source)
            xvfb.terminate()
            xvfb.wait()
        if ratio >= GOAL_X_GST:
            missed.append("%s under X against gst-launch" % stream)

    for stream in streams if args.multi > 0 else ():
        source, urls = start_source(1280, 720, stream, channels=args.multi)
        try:
            ratio, _ = compare("%d x 720p25 %s, one path each, offscreen, against %d ffmpeg "
                               "processes" % (args.multi, stream, args.multi),
                               urls, args, offscreen, GOAL_MULTI)
        finally:
            stop_source(source)
        if ratio > GOAL_MULTI:
            missed.append("%d x 720p %s" % (args.multi, stream))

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
