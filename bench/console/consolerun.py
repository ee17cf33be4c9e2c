"""Runs the real console (build/bin/orvix) for the benchmarks: on an Xvfb
server, against matrix-sim (and, when asked, the loopback RTSP source) on
127.0.0.1, logged in as the factory administrator by driving the login
dialog with xdotool, the way an operator does.

The console plays its previews from port 8554 and keeps one copy per
machine, so the benchmarks run in a network and IPC namespace of their own
(private_namespaces()) when the system allows it: nothing else on the machine
can take the port or see the copy.

Every launch gets its own copy of the program folder (build/bin), so the
connection settings written for the run never touch the build, and its own
user settings folder (XDG_CONFIG_HOME), so it starts with the defaults
whatever the machine's user chose.
"""

import configparser
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PYTHON = "/usr/bin/python3"
ADMIN_PASSWORD = "472815"
# Index of each model in the login dialog's model list.
MODEL_INDEX = {4: 0, 8: 1, 16: 2, 32: 3, 64: 4, 96: 5, 128: 6, 144: 7, 160: 8}
# Where the password field sits in the login dialog (window coordinates).
PASSWORD_FIELD = (349, 203)
XDOTOOL_WAIT = 15  # seconds an xdotool command may take
_NAMESPACE_FLAG = "ORVIX_BENCH_PRIVATE_NET"
# The console's log line at the end of an administrator's start-up sequence.
STARTUP_DONE = "预览播放器已就绪"
STATS_LINE = re.compile(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) .*preview port=(\d+) "
                        r"decoded=(\d+) converted=(\d+) shown=(\d+)")


class Broken(Exception):
    pass


def private_namespaces():
    """Re-runs the calling script in a network and IPC namespace of its own
    with loopback up; returns (in place) once it runs there, or when the
    system grants no namespace (then it says so and runs where it is)."""
    if os.environ.get(_NAMESPACE_FLAG) == "1":
        if subprocess.call(["ip", "link", "set", "lo", "up"]) != 0:
            raise Broken("could not bring loopback up in the private network namespace")
        return True
    if os.environ.get(_NAMESPACE_FLAG) == "0":
        return False
    probe = ["unshare", "-n", "-i", "true"]
    if shutil.which("unshare") and subprocess.call(probe, stderr=subprocess.DEVNULL) == 0:
        os.environ[_NAMESPACE_FLAG] = "1"
        os.execvp("unshare", ["unshare", "-n", "-i", "--", sys.executable] + sys.argv)
    os.environ[_NAMESPACE_FLAG] = "0"
    print("note: no private network namespace; port 8554 and the console's single-instance "
          "key must be free on this machine", flush=True)
    return False


def require_tools(*tools):
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        raise Broken("missing tools: %s" % ", ".join(missing))


def prepare(build, *tools):
    """The start of a console benchmark: a network and IPC namespace of its
    own (private_namespaces()), the tools it needs and a built console.
    Returns the build folder's absolute path."""
    private_namespaces()
    require_tools(*tools)
    build = os.path.abspath(build)
    if not os.access(os.path.join(build, "bin", "orvix"), os.X_OK):
        raise Broken("build the console first: %s/bin/orvix" % build)
    return build


def run(main):
    """Runs a benchmark's main and exits with its status; a broken run says
    why and exits with 1."""
    try:
        sys.exit(main())
    except Broken as e:
        print("FAIL: %s" % e)
        sys.exit(1)


def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        display = ":" + f.readline().strip()
    return xvfb, display


def stop(proc, timeout=5):
    if proc is None or proc.poll() is not None:
        return
    if proc.stdin:
        try:
            proc.stdin.close()
            # A program that ends with its input (the RTSP source) is given
            # the time to end by itself: a signal in the middle of that
            # ending makes its interpreter abort noisily.
            if getattr(proc, "ends_with_input", False):
                proc.wait(timeout)
                return
        except (OSError, subprocess.TimeoutExpired):
            pass
    proc.terminate()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


# The two streams every preview figure is given for: static SMPTE colour bars
# (several slices per frame) and camera-like (moving ball, one slice a frame).
STREAMS = {"bars": [], "ball": ["--camera", "--pattern", "ball"]}


def start_rtsp_source(width, height, channels, port=8554, stream="ball"):
    """The loopback source serving /live/channel=N_stream=0 for N below
    channels, 25 frames a second, of the named stream."""
    cmd = [PYTHON, os.path.join(ROOT, "tools", "rtsp-source", "rtsp_source.py"),
           "--port", str(port), "--channels", str(channels), "--stream", "0",
           "--width", str(width), "--height", str(height), "--fps", "25",
           "--exit-with-stdin"] + STREAMS[stream]
    proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    proc.ends_with_input = True
    line = proc.stdout.readline()
    if not line.startswith("READY "):
        stop(proc)
        raise Broken("RTSP source did not start: %r" % line)
    return proc


def cpu_seconds(pid):
    """User plus system time of the process, all threads, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def proc_status(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


class Console:
    """One console run: program folder, matrix-sim, the console on display,
    logged in as the administrator."""

    def __init__(self, build, display, model, in_cards, out_cards, preview_address=None):
        self.build = os.path.abspath(build)
        self.display = display
        self.folder = tempfile.mkdtemp(prefix="orvix-bench-")
        shutil.copytree(os.path.join(self.build, "bin"), os.path.join(self.folder, "bin"))
        self.program = os.path.join(self.folder, "bin", "orvix")
        sim = [os.path.join(self.build, "tools", "matrix-sim"), "--port", "0",
               "--data", os.path.join(self.folder, "bin"), "--model", str(model),
               "--in-cards", in_cards, "--out-cards", out_cards]
        if preview_address:
            sim += ["--preview-address", preview_address]
        self.sim = subprocess.Popen(sim, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True)
        self.proc = None
        port = None
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            line = self.sim.stdout.readline()
            if not line:
                break
            if line.startswith("listening on "):
                port = int(line.split()[2])
                break
        if port is None:
            self.close()
            raise Broken("matrix-sim did not start")
        self.model = model
        self.sim_port = port
        self._configure(model, port)

    def connect_through(self, port):
        """Points the console (before it starts) at port on 127.0.0.1, e.g. a
        proxy in front of matrix-sim (sim_port)."""
        self._configure(self.model, port)

    def _configure(self, model, port):
        path = os.path.join(self.folder, "bin", "data", "ClientConfig.dat")
        cfg = configparser.RawConfigParser()
        cfg.optionxform = str
        cfg.read(path, encoding="utf-8")
        for section in ("CLIENT_INFO", "DEVICE_INFO"):
            if not cfg.has_section(section):
                cfg.add_section(section)
        cfg.set("CLIENT_INFO", "dev_type", str(MODEL_INDEX[model]))
        cfg.set("DEVICE_INFO", "dev_con_type", "0")
        cfg.set("DEVICE_INFO", "dev_addr", "127.0.0.1")
        cfg.set("DEVICE_INFO", "dev_tcp_port", str(port))
        with open(path, "w", encoding="utf-8") as f:
            cfg.write(f, space_around_delimiters=False)

    def xdotool(self, *args, check=True):
        # An X server that stops answering must not stall the run for ever.
        try:
            r = subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.display),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               timeout=XDOTOOL_WAIT)
        except subprocess.TimeoutExpired:
            raise Broken("xdotool %s: no answer from the X server within %d s"
                         % (" ".join(args), XDOTOOL_WAIT))
        if check and r.returncode != 0:
            raise Broken("xdotool %s failed" % " ".join(args))
        return r.stdout.split()

    def visible_window(self, name):
        found = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % name, check=False)
        return found[0] if found else None

    def wait_window(self, name, timeout, gone=False):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise Broken("the console ended (exit %s)" % self.proc.returncode)
            w = self.visible_window(name)
            if (w is None) == gone:
                return w
            time.sleep(0.05)
        raise Broken("window %r %s within %d s" % (name, "stayed" if gone else "not shown",
                                                    timeout))

    def start_and_login(self, preview_stats=False, shipped_log=False):
        """Starts the console, logs in as Admin, confirms the card types and
        returns once the main window is shown. The console's log lines go to
        a file of the run (log_lines()); with preview_stats the previews log
        their frame counts once a second (preview_counts()); with shipped_log
        no logging rules are given at all (not even the user's), so the
        console logs as it does when installed."""
        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        env.pop("QT_XCB_GL_INTEGRATION", None)
        # The user's settings (the language above all: the dialogs are found
        # by their Chinese titles) are the run's own, not this machine's.
        env["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")
        rules = "orvix.preview.info=true"
        if preview_stats:
            rules += ";orvix.preview.stats.debug=true"
        if shipped_log:
            env.pop("QT_LOGGING_RULES", None)
        else:
            env["QT_LOGGING_RULES"] = rules
        self.log_path = os.path.join(self.folder, "console.log")
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen([self.program], env=env,
                                         cwd=os.path.dirname(self.program),
                                         stdout=subprocess.DEVNULL, stderr=log)
        login = self.wait_window("登录", 20)
        time.sleep(0.3)
        self.xdotool("mousemove", "--window", login, str(PASSWORD_FIELD[0]),
                     str(PASSWORD_FIELD[1]), "click", "1")
        time.sleep(0.2)
        self.xdotool("type", "--delay", "20", ADMIN_PASSWORD)
        self.xdotool("key", "Return")
        cards = self.wait_window("板卡类型设置", 20)
        time.sleep(0.3)
        self.xdotool("windowfocus", cards, check=False)
        self.xdotool("key", "Return")
        self.wait_window("板卡类型设置", 10, gone=True)
        self.wait_window("Orvix", 20)
        return self.proc.pid

    def log_lines(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.readlines()
        except (AttributeError, OSError):
            return []

    def wait_startup_done(self, timeout=60):
        """Waits for the end of the administrator's start-up sequence (its
        last step readies the preview players, and says so in the log)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise Broken("the console ended (exit %s)" % self.proc.returncode)
            if any(STARTUP_DONE in line for line in self.log_lines()):
                return
            time.sleep(0.05)
        raise Broken("start-up sequence not ended within %d s" % timeout)

    def preview_counts(self):
        """The newest frame counts the previews logged: port -> (log time s,
        decoded, converted, shown). The log is read on from where the last
        call stopped; every count read is kept in count_history (port -> list
        of the same tuples, in log order)."""
        if not hasattr(self, "_counts"):
            self._counts, self._log_offset, self._log_rest = {}, 0, b""
            self.count_history = {}
        try:
            with open(self.log_path, "rb") as f:
                f.seek(self._log_offset)
                chunk = f.read()
        except (AttributeError, OSError):
            return dict(self._counts)
        self._log_offset += len(chunk)
        lines = (self._log_rest + chunk).split(b"\n")
        self._log_rest = lines.pop()
        for raw in lines:
            m = STATS_LINE.search(raw.decode("utf-8", errors="replace"))
            if m:
                stamp = time.mktime(time.strptime(m.group(1)[:19], "%Y-%m-%d %H:%M:%S"))
                stamp += int(m.group(1)[20:]) / 1000.0
                entry = (stamp, int(m.group(3)), int(m.group(4)), int(m.group(5)))
                self._counts[int(m.group(2))] = entry
                self.count_history.setdefault(int(m.group(2)), []).append(entry)
        return dict(self._counts)

    def next_preview_counts(self, timeout=5, poll=0.02):
        """Preview counts logged after this call, returned as soon as every
        preview has logged anew (looked for every poll seconds, so that a
        processor-time sample taken on return belongs to these counts)."""
        before = self.preview_counts()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            time.sleep(poll)
            now = self.preview_counts()
            if now and all(now[p][0] > before.get(p, (0,))[0] for p in now):
                return now
        raise Broken("the console logs no preview counts")

    def close(self):
        stop(self.proc)
        stop(self.sim)
        shutil.rmtree(self.folder, ignore_errors=True)


class Proxy:
    """Forwards one port on 127.0.0.1 to another (the console to matrix-sim),
    noting the monotonic time of every chunk the console sends (chunks);
    inject() writes bytes to the console between two chunks of the matrix,
    never inside one."""

    def __init__(self, target_port):
        self.target = target_port
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.port = self.server.getsockname()[1]
        self.chunks = []  # (time, bytes) from the console
        self.lock = threading.Lock()
        self.to_console = threading.Lock()  # one writer at a time toward the console
        self.console = None
        self.sockets = []
        self.threads = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            upstream = socket.create_connection(("127.0.0.1", self.target))
            for s in (client, upstream):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                self.sockets.append(s)
            with self.to_console:
                self.console = client
            for args in ((client, upstream, True), (upstream, client, False)):
                t = threading.Thread(target=self._pump, args=args, daemon=True)
                t.start()
                self.threads.append(t)

    def close(self):
        try:
            self.server.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.server.close()
        for s in self.sockets:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        for t in self.threads:
            t.join(2)

    def _pump(self, src, dst, from_console):
        while True:
            try:
                data = src.recv(65536)
            except OSError:
                data = b""
            if not data:
                for s in (src, dst):
                    try:
                        s.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                return
            try:
                if from_console:
                    now = time.monotonic()
                    with self.lock:
                        self.chunks.append((now, data))
                    dst.sendall(data)
                else:
                    with self.to_console:
                        dst.sendall(data)
            except OSError:
                return

    def inject(self, data):
        """Writes data to the console as if the matrix had sent it."""
        with self.to_console:
            if self.console is None:
                raise Broken("the console is not connected through the proxy")
            self.console.sendall(data)


def screen_rgb(display, x, y, w, h):
    """Raw RGB bytes of a screen area."""
    try:
        r = subprocess.run(["import", "-display", display, "-window", "root",
                            "-crop", "%dx%d+%d+%d" % (w, h, x, y), "-depth", "8", "rgb:-"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=XDOTOOL_WAIT)
    except subprocess.TimeoutExpired:
        raise Broken("screenshot: no answer from the X server within %d s" % XDOTOOL_WAIT)
    if r.returncode != 0 or len(r.stdout) != w * h * 3:
        raise Broken("screenshot failed")
    return r.stdout
