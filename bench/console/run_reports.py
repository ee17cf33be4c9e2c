#!/usr/bin/python3
"""Processor cost of a burst of report lines in the real console, against
a floor on the same machine.

Starts the console (build/bin/orvix) on an Xvfb server against matrix-sim
(8 x 8, no preview card) through a TCP proxy of its own, logs in as the
administrator and waits for the end of the start-up sequence. The console
logs as installed: no logging rules are given, so every debug record is
written (log level 3) into its log file and passed on to its standard error
(a file of the run). Each burst is 100 000 scene reports ("Recall scene N.",
N cycling 1 to 10) written in one go, as a device would, between the
matrix's own replies; the console reads them through its matrix link and
reply parser, logs one record a line and reads the routing again.

The floor (build/bench/report-floor) is the least a program can do with the
same burst: it reads the lines from a TCP socket on a Qt event loop and
writes each as one record in the console's record format, to a log file and
to its standard error, one write each, as the console does. The records of
both are checked to have the same form. Rounds are interleaved: console,
floor, console, floor, ..., so that both meet the same machine.

A round ends when the side has logged every report of it and its processor
time then stands still (under 3 ms in 300 ms). Its figure is the side's
processor time (all threads, user and system) from just before the write to
that point, per 100 000 lines; the side's idle rate, taken for a second
before each round, is printed beside it, and so is the log the round wrote.
Figures as min / median / max over the rounds, with the machine's load.

The verdict is the console's cost as a multiple of the floor's: the median
of the ratios of each console round to the floor round after it. Absolute
figures follow the machine (a busy one makes both dearer) and are only
printed.

Exit 1 on a broken run (no console or floor, a round not read within 60 s,
records of a different form), 2 when the goal is missed (median ratio <= 3).

    bench/console/run_reports.py [--build build] [--rounds 5] [--lines 100000]
"""

import argparse
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import consolerun  # noqa: E402
import framecpu  # noqa: E402
from consolerun import Broken  # noqa: E402

GOAL_RATIO = 3.0  # console / floor, median over the pairs of rounds
CONSOLE_RECORD = "已调用场景".encode("utf-8")  # the parser's debug record for a scene report
FLOOR_RECORD = b"Recall scene"  # the floor logs the line itself
ROUND_LIMIT_S = 60
QUIET_S, QUIET_CPU_S = 0.3, 0.003
STAMP = rb"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}"
# One debug message as the console passes it to standard error, and as its
# log file holds it.
MESSAGE = STAMP + rb" \[[^\]\n]+\]->\[[^\]\n]+\]\(\d+\)\tDebug   : [^\n]*"
STDERR_SHAPE = re.compile(rb"(?:^|\n)(" + MESSAGE + rb")\n")
RECORD_SHAPE = re.compile(rb"(?:^|\n)(" + STAMP + rb"\tDebug   :\t" + MESSAGE
                          + rb"\n\t{11}From    :\t\d+:[^\n]*)\n")


class RecordCounter:
    """Counts the records holding marker in a side's standard error, reading
    on from where the last call stopped."""

    def __init__(self, path, marker):
        self.path, self.marker = path, marker
        self.offset, self.rest, self.count = 0, b"", 0

    def read(self):
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            chunk = f.read()
        self.offset += len(chunk)
        data = self.rest + chunk
        cut = data.rfind(b"\n") + 1
        self.count += data[:cut].count(self.marker)
        self.rest = data[cut:]
        return self.count


def cpu_ns(pid):
    """The process's processor time in ns: the sum of its threads' run times
    when the set of threads stayed the same since before (a sample of
    framecpu.read_cpu), else its user plus system ticks."""
    now = framecpu.read_cpu(pid)
    if now is None:
        raise Broken("process %d ended" % pid)
    return now


def cpu_between(a, b):
    if a[0] is not None and b[0] is not None and a[1] == b[1]:
        return (b[0] - a[0]) / 1e9
    return (b[2] - a[2]) / 1e9


def log_bytes(folder):
    total = 0
    for root, _, files in os.walk(folder):
        total += sum(os.path.getsize(os.path.join(root, f)) for f in files if f.endswith(".log"))
    return total


def newest_log(folder):
    found = []
    for root, _, files in os.walk(folder):
        found += [os.path.join(root, f) for f in files if f.endswith(".log")]
    return max(found, key=os.path.getmtime) if found else None


def last_shape(path, shape, marker, size=1 << 20):
    """The last text of path (its last size bytes looked at) of the given
    shape that holds marker, or None."""
    if not path or not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        f.seek(max(0, os.path.getsize(path) - size))
        tail = f.read()
    found = [m.group(1) for m in shape.finditer(tail) if marker in m.group(1)]
    return found[-1] if found else None


class Side:
    """One measured program: its process, how a burst reaches it, the
    standard error its records are counted in and where its log goes."""

    def __init__(self, name, proc, inject, stderr_path, marker, log_folder):
        self.name, self.proc, self.inject = name, proc, inject
        self.counter = RecordCounter(stderr_path, marker)
        self.stderr_path, self.marker, self.log_folder = stderr_path, marker, log_folder
        self.results = []

    def log_bytes(self):
        return log_bytes(self.log_folder)

    def record_form(self):
        """(a message on standard error, a record in the log) holding the
        side's marker, as written last."""
        return (last_shape(self.stderr_path, STDERR_SHAPE, self.marker),
                last_shape(newest_log(self.log_folder), RECORD_SHAPE, self.marker))


class Floor:
    """report-floor connected to a socket of this script, writing its log
    and standard error into a folder of the run."""

    def __init__(self, build):
        program = os.path.join(build, "bench", "report-floor")
        if not os.access(program, os.X_OK):
            raise Broken("build the floor first: %s (cmake --build %s --target report-floor)"
                         % (program, build))
        self.folder = tempfile.mkdtemp(prefix="orvix-floor-")
        self.log_folder = os.path.join(self.folder, "Log")
        os.mkdir(self.log_folder)
        self.stderr_path = os.path.join(self.folder, "floor.err")
        server = socket.socket()
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        server.settimeout(10)
        with open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen(
                [program, str(server.getsockname()[1]),
                 os.path.join(self.log_folder, "floor.log")],
                stdout=subprocess.DEVNULL, stderr=err)
        try:
            self.sock, _ = server.accept()
        except socket.timeout:
            consolerun.stop(self.proc)
            raise Broken("the floor did not connect")
        finally:
            server.close()
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def inject(self, data):
        self.sock.sendall(data)

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass
        consolerun.stop(self.proc)
        shutil.rmtree(self.folder, ignore_errors=True)


def idle_rate(pid, seconds=1.0):
    before, start = cpu_ns(pid), time.monotonic()
    time.sleep(seconds)
    return cpu_between(before, cpu_ns(pid)) / (time.monotonic() - start)


def run_round(side, lines):
    pid = side.proc.pid
    rate = idle_rate(pid)
    burst = b"".join(b"Recall scene %d.\r\n" % (i % 10 + 1) for i in range(lines))
    want = side.counter.read() + lines
    log_before = side.log_bytes()
    cpu_before, start = cpu_ns(pid), time.monotonic()
    side.inject(burst)
    deadline = start + ROUND_LIMIT_S
    while side.counter.read() < want:
        if side.proc.poll() is not None:
            raise Broken("the %s ended (exit %s)" % (side.name, side.proc.returncode))
        if time.monotonic() > deadline:
            raise Broken("%s: %d of %d reports logged within %d s"
                         % (side.name, side.counter.count - want + lines, lines, ROUND_LIMIT_S))
        time.sleep(0.02)
    logged = time.monotonic()
    last = cpu_ns(pid)
    while True:
        time.sleep(QUIET_S)
        now = cpu_ns(pid)
        if cpu_between(last, now) < QUIET_CPU_S:
            break
        if time.monotonic() > deadline:
            raise Broken("the %s stays busy after the burst" % side.name)
        last = now
    if side.counter.read() != want:
        raise Broken("%s: %d scene records logged, %d expected"
                     % (side.name, side.counter.count - want + lines, lines))
    cpu = cpu_between(cpu_before, last) * 100000 / lines
    return cpu, logged - start, rate, side.log_bytes() - log_before


def spread(values, fmt):
    return "min %s / median %s / max %s" % tuple(
        fmt % v for v in (min(values), statistics.median(values), max(values)))


def check_forms(console, floor):
    """The floor must write what the console writes, in the same form."""
    for side in (console, floor):
        message, record = side.record_form()
        if message is None or record is None:
            raise Broken("%s: no %s of the console's form found for a scene report"
                         % (side.name, "message on standard error" if message is None
                            else "log record"))
    print("console record: %r" % console.record_form()[1].decode("utf-8", "replace"))
    print("floor record:   %r" % floor.record_form()[1].decode("utf-8", "replace"), flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(consolerun.ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=5, help="rounds of each side")
    ap.add_argument("--lines", type=int, default=100000)
    args = ap.parse_args()
    if args.rounds < 1 or args.lines < 1000:
        ap.error("--rounds must be at least 1 and --lines at least 1000")
    args.build = consolerun.prepare(args.build, "Xvfb", "xdotool")

    print("machine: %s" % framecpu.load_text(), flush=True)
    xvfb, display = consolerun.start_xvfb()
    console = proxy = floor = None
    sides = []
    try:
        floor = Floor(args.build)
        console = consolerun.Console(args.build, display, 8, "aa", "aa")
        proxy = consolerun.Proxy(console.sim_port)
        console.connect_through(proxy.port)
        console.start_and_login(shipped_log=True)
        console.wait_startup_done()
        time.sleep(1.0)
        sides = [Side("console", console.proc, proxy.inject, console.log_path, CONSOLE_RECORD,
                      os.path.join(console.folder, "bin", "Log")),
                 Side("floor", floor.proc, floor.inject, floor.stderr_path, FLOOR_RECORD,
                      floor.log_folder)]
        for side in sides:
            side.counter.read()  # what was written before the first round is not counted
        for n in range(args.rounds):
            for side in sides:
                cpu, wall, rate, written = run_round(side, args.lines)
                side.results.append((cpu, wall, rate, written))
                print("round %d, %-7s: %.3f s of processor time per 100 000 lines (logged in "
                      "%.2f s; idle %.1f %% of a core; %.1f MB of log); %s"
                      % (n + 1, side.name, cpu, wall, rate * 100, written / 1e6,
                         framecpu.load_text()), flush=True)
            if n == 0:
                check_forms(*sides)
    finally:
        if console:
            console.close()
        if proxy:
            proxy.close()
        if floor:
            floor.close()
        consolerun.stop(xvfb)
    for side in sides:
        print("%-7s processor time per 100 000 lines: %s s; log per 100 000 lines: %s MB"
              % (side.name, spread([r[0] for r in side.results], "%.3f"),
                 spread([r[3] * 100000 / args.lines / 1e6 for r in side.results], "%.1f")))
    console_cpu = [r[0] for r in sides[0].results]
    floor_cpu = [r[0] for r in sides[1].results]
    ratios = [c / f for c, f in zip(console_cpu, floor_cpu)]
    print("console / floor, each console round against the floor round after it: %s "
          "(ratio of the medians %.2f; goal: median <= %.1f)"
          % (spread(ratios, "%.2f"), statistics.median(console_cpu) / statistics.median(floor_cpu),
             GOAL_RATIO))
    missed = []
    if statistics.median(ratios) > GOAL_RATIO:
        missed.append("console / floor median %.2f > %.1f" % (statistics.median(ratios),
                                                              GOAL_RATIO))
    return framecpu.verdict(missed, [])


if __name__ == "__main__":
    consolerun.run(main)
