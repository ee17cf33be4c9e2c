#!/usr/bin/python3
"""Start-up benchmark of the console: time until the login window is mapped
and the memory of the process then, in interleaved pairs.

Each pair starts the console twice under one Xvfb server: once as it starts
by itself (A), once with QT_XCB_GL_INTEGRATION=xcb_glx (B, the xcb GL
integration Qt loads when nothing says otherwise). The time runs from the
process start to the first MapNotify on the root window (xev), the memory is
VmRSS and the count of GL driver libraries mapped (Mesa, LLVM, DRI), read 0.5 s after the login
window appears. Every launch runs in its own IPC namespace (unshare -i) when
possible, so a console running elsewhere on the machine does not refuse it as
a second copy, and from its own copy of the program folder (build/bin), so
what the console writes into its data/ files never touches the build.

Then the memory after an administrator login: the console as started, on
the same Xvfb server, against matrix-sim as a 160 x 160 matrix with no
preview card, logged in as Admin through the login dialog (xdotool), the
card types confirmed; VmRSS 0.5 s after the start-up sequence has ended
(the console logs its end), over several launches (--logins, 0 skips it).

    bench/startup/run_startup.py [--build build] [--pairs 5] [--logins 3]

Exits 1 when a launch shows no window within 20 s or the login fails, 2 when
a goal is missed (login window <= 90 ms, memory after login <= 90 MiB, both
as medians of the console as started).
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "console"))
import consolerun  # noqa: E402

GOAL_LOGIN_WINDOW_MS = 90.0
GOAL_LOGIN_MEMORY_MIB = 90.0

def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        display = ":" + f.readline().strip()
    return xvfb, display


class MapWatch:
    """Notes the monotonic time of every MapNotify on the root window."""

    def __init__(self, display):
        self.proc = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-display", display, "-root", "-event", "substructure"],
            stdout=subprocess.PIPE, text=True)
        self.maps = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        time.sleep(0.3)

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith("MapNotify"):
                with self.cond:
                    self.maps.append(time.monotonic())
                    self.cond.notify_all()

    def first_after(self, t0, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                later = [t for t in self.maps if t >= t0]
                if later:
                    return later[0]
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def gl_libraries(pid):
    names = set()
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            path = line.split()[-1]
            base = os.path.basename(path)
            # The GL driver and what it pulls in; libGL/libGLX themselves are
            # small dispatch libraries that QtGui links anyway.
            if base.startswith(("libGLX_mesa", "libEGL_mesa", "libLLVM", "libgallium",
                                "libglapi", "libxcb-glx", "libdrm")) or "_dri.so" in base:
                names.add(base)
    return len(names)


def launch(build, display, env_extra, watch, use_unshare):
    folder = tempfile.mkdtemp(prefix="orvix-startup-")
    try:
        shutil.copytree(os.path.join(build, "bin"), os.path.join(folder, "bin"))
        env = dict(env_extra, XDG_CONFIG_HOME=os.path.join(folder, "config"))
        return launch_in(os.path.join(folder, "bin", "orvix"), display, env, watch, use_unshare)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def launch_in(program, display, env_extra, watch, use_unshare):
    env = dict(os.environ)
    env.pop("QT_XCB_GL_INTEGRATION", None)
    env.update(env_extra)
    env["DISPLAY"] = display
    env["QT_QPA_PLATFORM"] = "xcb"
    cmd = [program]
    if use_unshare:
        cmd = ["unshare", "-i", "--"] + cmd
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            cwd=os.path.dirname(program))
    shown = watch.first_after(t0, 20)
    result = None
    if shown is not None:
        time.sleep(0.5)
        pid = proc.pid  # unshare runs the program in place: the same process
        result = ((shown - t0) * 1000.0, rss_kib(pid) / 1024.0, gl_libraries(pid))
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    time.sleep(0.3)
    return result


def login_memory(build, display):
    """VmRSS in MiB of the console as started, once the start-up sequence of
    an administrator login on a 160 x 160 matrix without preview cards has
    ended."""
    console = consolerun.Console(build, display, 160, "a" * 40, "a" * 40)
    try:
        pid = console.start_and_login()
        console.wait_startup_done()
        time.sleep(0.5)
        return rss_kib(pid) / 1024.0
    finally:
        console.close()


def summary(values, digits=1):
    f = "%%.%df" % digits
    return ("min " + f + "  median " + f + "  max " + f) % (
        min(values), statistics.median(values), max(values))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser()
    p.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    p.add_argument("--pairs", type=int, default=5)
    p.add_argument("--logins", type=int, default=3,
                   help="launches measuring memory after login, 0 skips them")
    args = p.parse_args()
    if args.pairs < 3:
        p.error("--pairs must be at least 3")
    if args.logins:
        # Own IPC namespace (the console's single-instance key) and network.
        consolerun.private_namespaces()
    build = os.path.abspath(args.build)
    if not os.access(os.path.join(build, "bin", "orvix"), os.X_OK):
        print("build the console first: %s/bin/orvix" % build)
        return 1
    for tool in ("Xvfb", "xev", "stdbuf"):
        if not shutil.which(tool):
            print("missing tool: %s" % tool)
            return 1
    if args.logins and not shutil.which("xdotool"):
        print("missing tool: xdotool")
        return 1
    use_unshare = subprocess.call(["unshare", "-i", "true"], stderr=subprocess.DEVNULL) == 0

    xvfb, display = start_xvfb()
    logins = []
    watch = MapWatch(display)
    sides = {"A": {}, "B": {"QT_XCB_GL_INTEGRATION": "xcb_glx"}}
    results = {"A": [], "B": []}
    try:
        # Warm the file cache once for each side; not counted.
        for name in ("A", "B"):
            if launch(build, display, sides[name], watch, use_unshare) is None:
                print("FAIL: side %s showed no window" % name)
                return 1
        for i in range(args.pairs):
            order = ("A", "B") if i % 2 == 0 else ("B", "A")
            for name in order:
                r = launch(build, display, sides[name], watch, use_unshare)
                if r is None:
                    print("FAIL: side %s showed no window" % name)
                    return 1
                results[name].append(r)
                print("pair %d %s: login window %.1f ms, VmRSS %.1f MiB, GL driver libraries %d"
                      % (i + 1, name, r[0], r[1], r[2]), flush=True)
        for i in range(args.logins):
            try:
                logins.append(login_memory(build, display))
            except consolerun.Broken as e:
                print("FAIL: administrator login: %s" % e)
                return 1
            print("login %d: VmRSS %.1f MiB after administrator login (model 160, no previews), "
                  "start-up sequence ended"
                  % (i + 1, logins[-1]), flush=True)
    finally:
        watch.close()
        xvfb.terminate()
        xvfb.wait()

    print()
    for name, label in (("A", "as started (no GL integration unless the user sets one)"),
                        ("B", "QT_XCB_GL_INTEGRATION=xcb_glx")):
        rs = results[name]
        print("%s %s" % (name, label))
        print("  login window ms: %s" % summary([r[0] for r in rs]))
        print("  VmRSS MiB:       %s" % summary([r[1] for r in rs]))
        print("  GL driver libs:  %s" % summary([r[2] for r in rs]))
    ratios = [a[0] / b[0] for a, b in zip(results["A"], results["B"])]
    print("login window time A/B per pair: %s" % summary(ratios, 3))
    missed = []
    shown = statistics.median([r[0] for r in results["A"]])
    print("login window shown, warm (A): median %.1f ms (goal <= %.0f)"
          % (shown, GOAL_LOGIN_WINDOW_MS))
    if shown > GOAL_LOGIN_WINDOW_MS:
        missed.append("login window")
    if logins:
        print("memory after administrator login, model 160, no previews: VmRSS MiB %s "
              "(goal <= %.0f on the median)" % (summary(logins), GOAL_LOGIN_MEMORY_MIB))
        if statistics.median(logins) > GOAL_LOGIN_MEMORY_MIB:
            missed.append("memory after login")
    if missed:
        print("goals missed: %s" % "; ".join(missed))
        return 2
    print("all goals met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
