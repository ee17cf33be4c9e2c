#!/usr/bin/python3
"""Preview player benchmark.

Serves a loopback RTSP stream (H.264, 1920x1080, 25 fps) and plays it for the
same time once with `ffmpeg -rtsp_transport tcp -i URL -f null -` and once
with the console's player (orvix_media_bench, one preview tile), then prints
the processor seconds of each, their ratio, peak memory and the time from
play to the first frame. With --multi N it also plays a 1280x720 stream in N
players at once and reports whether every player decoded every frame.

Usage: bench/media/run_bench.py [--build DIR] [--seconds 60] [--multi 16]
"""

import argparse
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PYTHON = "/usr/bin/python3"


def start_source(width, height, fps):
    proc = subprocess.Popen(
        [PYTHON, os.path.join(ROOT, "tools", "rtsp-source", "rtsp_source.py"), "--port", "0",
         "--width", str(width), "--height", str(height), "--fps", str(fps), "--exit-with-stdin"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    if not line.startswith("READY "):
        proc.kill()
        sys.exit("RTSP source did not start: %r" % line)
    return proc, line.split()[2]


def run_measured(cmd, env=None):
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    chunks = []
    fd = proc.stdout.fileno()
    while True:
        data = os.read(fd, 65536)
        if not data:
            break
        chunks.append(data)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    cpu = usage.ru_utime + usage.ru_stime
    peak_mib = usage.ru_maxrss / 1024.0
    return cpu, peak_mib, wall, b"".join(chunks).decode(errors="replace"), status


def ffmpeg_first_frame(url):
    """Time until the ffmpeg command has decoded its first frame."""
    start = time.monotonic()
    subprocess.run(["ffmpeg", "-v", "quiet", "-rtsp_transport", "tcp", "-i", url,
                    "-frames:v", "1", "-f", "null", "-"], check=False)
    return (time.monotonic() - start) * 1000.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--multi", type=int, default=16, help="players of the 720p run, 0 skips it")
    args = ap.parse_args()
    bench = os.path.join(args.build, "bench", "orvix_media_bench")
    if not os.access(bench, os.X_OK):
        sys.exit("build orvix_media_bench first: %s" % bench)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")

    source, url = start_source(1920, 1080, 25)
    try:
        time.sleep(1.0)
        ff_first = ffmpeg_first_frame(url)
        ff_cpu, ff_mem, ff_wall, _, _ = run_measured(
            ["ffmpeg", "-v", "quiet", "-rtsp_transport", "tcp", "-i", url,
             "-t", str(args.seconds), "-f", "null", "-"])
        pl_cpu, pl_mem, pl_wall, out, _ = run_measured(
            [bench, url, "--seconds", str(args.seconds), "--players", "1"], env)
    finally:
        source.stdin.close()
        source.terminate()
        source.wait()
    m = re.search(r"first_frame_ms=(-?\d+) decoded=(\d+) shown=(\d+)", out)
    if not m:
        sys.exit("player printed no result: %r" % out)
    first_ms, decoded, shown = int(m.group(1)), int(m.group(2)), int(m.group(3))

    print("1080p25 H.264 over RTSP/TCP, %d s" % args.seconds)
    print("  ffmpeg -f null : CPU %.2f s, peak RSS %.1f MiB, wall %.1f s, first frame %.0f ms"
          % (ff_cpu, ff_mem, ff_wall, ff_first))
    print("  console player : CPU %.2f s, peak RSS %.1f MiB, wall %.1f s, first frame %d ms, "
          "decoded %d, shown %d" % (pl_cpu, pl_mem, pl_wall, first_ms, decoded, shown))
    print("  CPU ratio player/ffmpeg: %.3f (goal <= 1.15); first frame goal < 1000 ms"
          % (pl_cpu / ff_cpu if ff_cpu > 0 else float("nan")))

    if args.multi > 0:
        seconds = max(10, args.seconds // 2)
        source, url = start_source(1280, 720, 25)
        try:
            time.sleep(1.0)
            cpu, mem, wall, out, _ = run_measured(
                [bench, url, "--seconds", str(seconds), "--players", str(args.multi)], env)
        finally:
            source.stdin.close()
            source.terminate()
            source.wait()
        m = re.search(r"first_frame_ms=(-?\d+) decoded=(\d+) shown=(\d+)", out)
        if not m:
            sys.exit("player printed no result: %r" % out)
        first_ms, decoded, shown = int(m.group(1)), int(m.group(2)), int(m.group(3))
        # Frames the stream carried while the players ran, less the start-up.
        expected = args.multi * 25 * (seconds - first_ms / 1000.0)
        print("%d x 720p25 previews, %d s" % (args.multi, seconds))
        print("  CPU %.2f s (%.2f cores), peak RSS %.1f MiB, slowest first frame %d ms"
              % (cpu, cpu / wall, mem, first_ms))
        print("  decoded %d of about %.0f frames (%.1f%%), shown %d (%.1f%% of decoded)"
              % (decoded, expected, 100.0 * decoded / expected, shown,
                 100.0 * shown / decoded if decoded else 0.0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
