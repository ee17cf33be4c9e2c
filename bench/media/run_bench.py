#!/usr/bin/python3
"""Preview player benchmark.

Serves loopback RTSP streams (H.264 over RTSP/TCP) and plays each with the
console's player (orvix_media_bench) and with a peer, in interleaved pairs
(A B, B A, A B, ...; at least 3), and prints per pair and as min / median /
max the processor seconds of each side and their ratio player/peer, taken
per decoded frame (ffmpeg's count from -progress). The peer is ffmpeg as it
runs by default (its own thread count).

Runs, each on its own freshly started source:
  1. 1080p25 static colour bars (several slices per frame), offscreen,
     against `ffmpeg -f null` reading the same stream;
  2. 1080p25 camera-like stream (moving picture, one slice per frame),
     offscreen, against ffmpeg;
  3. the camera-like stream with the player on an X server (Xvfb), against
     ffmpeg, then against gst-launch-1.0 showing the same stream on the same
     X server: FFmpeg's H.264 decoder (avdec_h264), scaled to the player's
     tile size and shown by ximagesink, frames shown as decoded (sync off),
     frames counted by fpsdisplaysink (--no-x skips it; needs
     gstreamer1.0-libav and gstreamer1.0-x: scripts/setup --bench);
  4. N x 720p25 camera-like streams, one path per player, against N ffmpeg
     processes at once (--multi 0 skips it).
First frames are compared like for like: ffmpeg with the player's own probe
options (2 KB probe, 40 ms analysis, direct I/O), timed as a whole process
to its first decoded frame, beside the player's time from play() to its
first shown frame.

Fails (exit 1) when a side decodes nothing, a peer exits with an error, or
the player reports no result; exit 2 when the goals below are missed
(offscreen <= 1.05 x ffmpeg, under X below gst-launch, N x 720p <= 0.9 x N
ffmpeg processes, each on the median ratio).

Usage: bench/media/run_bench.py [--build DIR] [--seconds 20] [--pairs 3]
                                [--multi 16] [--no-x] [--no-offscreen]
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
PROBE = ["-avioflags", "direct", "-probesize", "2048", "-analyzeduration", "40000"]
GOAL_SINGLE = 1.05
GOAL_MULTI = 0.9
GOAL_X_GST = 1.0  # below gst-launch
TILE = (200, 130)  # orvix_media_bench's default tile
GST_ELEMENTS = ("rtspsrc", "rtph264depay", "h264parse", "avdec_h264", "videoscale",
                "videoconvert", "ximagesink", "fpsdisplaysink")


class Broken(Exception):
    pass


def start_source(width, height, camera, channels=0):
    cmd = [PYTHON, os.path.join(ROOT, "tools", "rtsp-source", "rtsp_source.py"), "--port", "0",
           "--width", str(width), "--height", str(height), "--fps", "25", "--exit-with-stdin"]
    if camera:
        cmd += ["--camera", "--pattern", "ball"]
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


def run_measured(cmds, env=None):
    """Runs the commands at once; returns summed CPU seconds, the largest
    peak RSS in MiB, wall seconds, their outputs and their exit statuses."""
    start = time.monotonic()
    procs = [subprocess.Popen(c, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
             for c in cmds]
    out = [p.stdout.read().decode(errors="replace") for p in procs]
    cpu, peak, statuses = 0.0, 0.0, []
    for p in procs:
        _, status, usage = os.wait4(p.pid, 0)
        cpu += usage.ru_utime + usage.ru_stime
        peak = max(peak, usage.ru_maxrss / 1024.0)
        statuses.append(os.waitstatus_to_exitcode(status))
    return cpu, peak, time.monotonic() - start, out, statuses


def ffmpeg_cmd(url, seconds):
    return ["ffmpeg", "-nostdin", "-v", "error", "-nostats", "-progress", "pipe:1",
            "-rtsp_transport", "tcp", "-i", url, "-t", str(seconds), "-f", "null", "-"]


def ffmpeg_frames(progress):
    frames = re.findall(r"^frame=(\d+)", progress, re.M)
    return int(frames[-1]) if frames else 0


def ffmpeg_first_frame(url):
    """Whole-process time to the first decoded frame, with the player's probe."""
    start = time.monotonic()
    r = subprocess.run(["ffmpeg", "-nostdin", "-v", "quiet", "-rtsp_transport", "tcp"] + PROBE
                       + ["-i", url, "-frames:v", "1", "-f", "null", "-"], check=False)
    if r.returncode != 0:
        raise Broken("ffmpeg could not decode a first frame of %s" % url)
    return (time.monotonic() - start) * 1000.0


def gst_cmd(url):
    w, h = TILE
    return ["gst-launch-1.0", "-v", "rtspsrc", "location=" + url, "protocols=tcp", "latency=0",
            "!", "rtph264depay", "!", "h264parse", "!", "avdec_h264", "!", "videoscale", "!",
            "video/x-raw,width=%d,height=%d" % (w, h), "!", "videoconvert", "!",
            "fpsdisplaysink", "video-sink=ximagesink", "text-overlay=false", "sync=false",
            "fps-update-interval=100"]


def run_gst(url, seconds, env):
    """gst-launch for the given time, then interrupted as a user would (^C);
    returns CPU seconds, peak RSS MiB and frames shown."""
    proc = subprocess.Popen(gst_cmd(url), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            env=env)
    chunks = []
    reader = threading.Thread(target=lambda: chunks.append(proc.stdout.read()), daemon=True)
    reader.start()
    time.sleep(seconds)
    proc.send_signal(signal.SIGINT)
    _, status, usage = os.wait4(proc.pid, 0)
    reader.join(10)
    out = b"".join(chunks).decode(errors="replace")
    code = os.waitstatus_to_exitcode(status)
    shown = re.findall(r"rendered: (\d+), dropped: (\d+)", out)
    if code != 0 or not shown or int(shown[-1][0]) == 0:
        raise Broken("gst-launch showed nothing (exit %d): %s" % (code, out[-400:]))
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, int(shown[-1][0])


def gst_missing():
    if not shutil.which("gst-launch-1.0") or not shutil.which("gst-inspect-1.0"):
        return ["gst-launch-1.0"]
    return [e for e in GST_ELEMENTS
            if subprocess.call(["gst-inspect-1.0", "--exists", e]) != 0]


def player_result(out, statuses):
    m = re.search(r"first_frame_ms=(-?\d+) decoded=(\d+) shown=(\d+)", out[0])
    if not m or statuses[0] != 0:
        raise Broken("player printed no result (exit %s): %r" % (statuses, out))
    first, decoded, shown = int(m.group(1)), int(m.group(2)), int(m.group(3))
    if decoded == 0 or first < 0:
        raise Broken("player decoded nothing (first frame %d ms, decoded %d)" % (first, decoded))
    return first, decoded, shown


def stats(values, digits=2):
    f = "%%.%df" % digits
    return ("min " + f + " / median " + f + " / max " + f) % (
        min(values), statistics.median(values), max(values))


def compare(title, urls, args, env, goal, peer="ffmpeg"):
    """Interleaved pairs: player (A) and peer (B, ffmpeg or gst-launch under
    env's display) on the same source."""
    bench = os.path.join(args.build, "bench", "orvix_media_bench")
    n = len(urls)
    url_arg = urls[0] if n == 1 else urls[0].replace("channel=0_", "channel=%1_")
    ratios, a_cpu, b_cpu, a_mem, b_mem, firsts = [], [], [], [], [], []
    print("%s, %d s per side, %d pairs" % (title, args.seconds, args.pairs), flush=True)
    for i in range(args.pairs):
        order = ("A", "B") if i % 2 == 0 else ("B", "A")
        got = {}
        for side in order:
            if side == "A":
                cpu, mem, wall, out, st = run_measured(
                    [[bench, url_arg, "--seconds", str(args.seconds), "--players", str(n)]], env)
                first, decoded, shown = player_result(out, st)
                got["A"] = (cpu, mem, first, decoded, shown)
            elif peer == "gst":
                cpu, mem, frames = run_gst(urls[0], args.seconds, env)
                got["B"] = (cpu, mem, frames)
            else:
                cpu, mem, wall, out, st = run_measured([ffmpeg_cmd(u, args.seconds) for u in urls])
                if any(st):
                    raise Broken("ffmpeg exited with %s" % st)
                frames = [ffmpeg_frames(o) for o in out]
                if min(frames) == 0:
                    raise Broken("an ffmpeg process decoded nothing: %s" % frames)
                got["B"] = (cpu, mem, sum(frames))
        # Per decoded frame: the sides need not decode exactly as many.
        ratio = (got["A"][0] / got["A"][3]) / (got["B"][0] / got["B"][2])
        ratios.append(ratio)
        a_cpu.append(got["A"][0]), b_cpu.append(got["B"][0])
        a_mem.append(got["A"][1]), b_mem.append(got["B"][1])
        firsts.append(got["A"][2])
        print("  pair %d (%s): player CPU %.2f s (decoded %d, shown %d), peer CPU %.2f s "
              "(%s %d), ratio %.3f" % (i + 1, "".join(order), got["A"][0], got["A"][3],
                                       got["A"][4], got["B"][0],
                                       "shown" if peer == "gst" else "decoded", got["B"][2],
                                       ratio),
              flush=True)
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--seconds", type=int, default=20)
    ap.add_argument("--pairs", type=int, default=3)
    ap.add_argument("--multi", type=int, default=16, help="players of the 720p run, 0 skips it")
    ap.add_argument("--no-x", action="store_true", help="skip the runs under Xvfb")
    ap.add_argument("--no-offscreen", action="store_true", help="skip the 1080p offscreen runs")
    args = ap.parse_args()
    if args.pairs < 3:
        ap.error("--pairs must be at least 3")
    if args.seconds < 5:
        ap.error("--seconds must be at least 5")
    bench = os.path.join(args.build, "bench", "orvix_media_bench")
    if not os.access(bench, os.X_OK):
        sys.exit("build orvix_media_bench first: %s" % bench)
    offscreen = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    missed = []

    singles = (("1080p25 static bars (sliced), offscreen", False),
               ("1080p25 camera-like (one slice per frame), offscreen", True))
    for title, camera in () if args.no_offscreen else singles:
        source, urls = start_source(1920, 1080, camera)
        try:
            ff_first = [ffmpeg_first_frame(urls[0]) for _ in range(args.pairs)]
            ratio, firsts = compare(title, urls, args, offscreen, GOAL_SINGLE)
        finally:
            stop_source(source)
        print("  first frame ms: player (play to shown) %s; ffmpeg with the same probe "
              "(whole process) %s" % (stats(firsts, 0), stats(ff_first, 0)), flush=True)
        if ratio > GOAL_SINGLE:
            missed.append(title)

    if not args.no_x:
        if not shutil.which("Xvfb"):
            raise Broken("Xvfb is missing (use --no-x to skip the X run)")
        missing = gst_missing()
        if missing:
            raise Broken("gst-launch peer incomplete, missing %s (bash scripts/setup --bench; "
                         "--no-x skips the X run)" % ", ".join(missing))
        xvfb, display = start_xvfb()
        source, urls = start_source(1920, 1080, True)
        try:
            env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display)
            env.pop("QT_XCB_GL_INTEGRATION", None)
            compare("1080p25 camera-like, player on X (Xvfb), against ffmpeg -f null", urls,
                    args, env, None)
            print("  gst-launch-1.0 %s" % " ".join(gst_cmd("URL")[2:]), flush=True)
            ratio, _ = compare("1080p25 camera-like, player and gst-launch on X (Xvfb)", urls,
                               args, env, GOAL_X_GST, peer="gst")
        finally:
            stop_source(source)
            xvfb.terminate()
            xvfb.wait()
        if ratio >= GOAL_X_GST:
            missed.append("under X against gst-launch")

    if args.multi > 0:
        source, urls = start_source(1280, 720, True, channels=args.multi)
        try:
            ratio, _ = compare("%d x 720p25 camera-like, one path each, offscreen, against %d "
                               "ffmpeg processes" % (args.multi, args.multi),
                               urls, args, offscreen, GOAL_MULTI)
        finally:
            stop_source(source)
        if ratio > GOAL_MULTI:
            missed.append("%d x 720p" % args.multi)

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
