#!/usr/bin/python3
"""Loopback RTSP test source for the console's previews.

Serves a live H.264 test picture on one or more mount paths of 127.0.0.1,
e.g. rtsp://127.0.0.1:8554/live/channel=0_stream=0. Once the server listens
it prints one line

    READY <port> <url> [<url> ...]

and keeps serving until it is terminated (SIGTERM, SIGINT) or, with
--exit-with-stdin, until its standard input closes (so it never outlives
the test that started it). Port 0 lets the system choose a free port.

Run it with Debian's /usr/bin/python3, which sees python3-gi.
"""

import argparse
import signal
import sys
import threading

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

PATTERNS = ("smpte", "ball", "snow", "red", "green", "blue", "white", "black")


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--port", type=int, default=8554, help="TCP port, 0 for any free port")
    p.add_argument("--address", default="127.0.0.1", help="address to listen on")
    p.add_argument("--mount", action="append", default=[],
                   help="mount path, repeatable (default /live/channel=0_stream=0)")
    p.add_argument("--channels", type=int, default=0,
                   help="also serve /live/channel=N_stream=S for N below this number")
    p.add_argument("--stream", type=int, default=0, help="S of the --channels paths")
    p.add_argument("--width", type=int, default=1920)
    p.add_argument("--height", type=int, default=1080)
    p.add_argument("--fps", type=int, default=25)
    p.add_argument("--pattern", default="smpte", choices=PATTERNS)
    p.add_argument("--keyint", type=int, default=0, help="frames between keyframes (default fps)")
    p.add_argument("--camera", action="store_true",
                   help="encode as cameras do: one slice per frame (no sliced threads)")
    p.add_argument("--exit-with-stdin", action="store_true",
                   help="stop when standard input reaches its end")
    args = p.parse_args(argv)
    mounts = list(args.mount)
    for n in range(max(0, args.channels)):
        mounts.append("/live/channel=%d_stream=%d" % (n, args.stream))
    if not mounts:
        mounts.append("/live/channel=0_stream=0")
    for m in mounts:
        if not m.startswith("/") or any(c in m for c in " ()!\"'\\"):
            p.error("invalid mount path: %r" % m)
    args.mounts = mounts
    for name in ("width", "height", "fps"):
        if getattr(args, name) <= 0:
            p.error("--%s must be positive" % name)
    return args


def launch_line(args):
    keyint = args.keyint if args.keyint > 0 else args.fps
    # zerolatency turns on sliced threads: several slices per frame. A camera
    # sends one slice per frame; frame threads are off either way.
    slicing = " sliced-threads=false threads=1" if args.camera else ""
    return (
        "( videotestsrc is-live=true pattern=%s "
        "! video/x-raw,width=%d,height=%d,framerate=%d/1 "
        "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=%d%s "
        "! rtph264pay name=pay0 pt=96 config-interval=1 )"
        % (args.pattern, args.width, args.height, args.fps, keyint, slicing)
    )


def main(argv):
    args = parse_args(argv)
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address(args.address)
    server.set_service(str(args.port))
    mounts = server.get_mount_points()
    for path in args.mounts:
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(launch_line(args))
        # Every client gets a media (and an encoder) of its own: clients of a
        # shared media trip over each other's transport backlog when many
        # join or leave at once. Many players use one path each.
        factory.set_shared(False)
        mounts.add_factory(path, factory)
    if server.attach(None) == 0:
        print("ERROR cannot listen on %s:%d" % (args.address, args.port), flush=True)
        return 1

    loop = GLib.MainLoop()
    for signum in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signum, loop.quit)
    if args.exit_with_stdin:
        def watch_stdin():
            try:
                while sys.stdin.buffer.read(4096):
                    pass
            finally:
                GLib.idle_add(loop.quit)
        threading.Thread(target=watch_stdin, daemon=True).start()

    port = server.get_bound_port()
    urls = ["rtsp://%s:%d%s" % (args.address, port, m) for m in args.mounts]
    print("READY %d %s" % (port, " ".join(urls)), flush=True)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
