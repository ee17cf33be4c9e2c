#!/usr/bin/python3
"""Processor cost of a burst of report lines in the real console.

Starts the console (build/bin/orvix) on an Xvfb server against matrix-sim
(8 x 8, no preview card) through a TCP proxy of its own, logs in as the
administrator and waits for the end of the start-up sequence. The console
logs as installed: no logging rules are given, so every debug record is
written (log level 3) into its log file and passed on to its standard error
(a file of the run). Then, in each round, the proxy writes 100 000 scene
reports ("Recall scene N.", N cycling 1 to 10) to the console in one go, as
a device would, between the matrix's own replies; the console reads them
through its matrix link and reply parser, logs one record a line and reads
the routing again.

A round ends when the console has logged every report of it and its
processor time then stands still (under 3 ms in 300 ms). Its figure is the
console's processor time (all threads, user and system, /proc) from just
before the write to that point, per 100 000 lines; the console's idle rate,
taken for a second before each round, is printed beside it, and so is the
log the round wrote. Figures as min / median / max over the rounds, with
the machine's load.

Exit 1 on a broken run (no console, a round not read within 60 s), 2 when
the goal is missed (median <= 0.5 s of processor time per 100 000 lines).

    bench/console/run_reports.py [--build build] [--rounds 5] [--lines 100000]
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import consolerun  # noqa: E402
import framecpu  # noqa: E402
from consolerun import Broken  # noqa: E402

GOAL_CPU_S = 0.5  # per 100 000 lines
RECORD = "已调用场景".encode("utf-8")  # the parser's debug record for a scene report
ROUND_LIMIT_S = 60
QUIET_S, QUIET_CPU_S = 0.3, 0.003


class RecordCounter:
    """Counts the scene records in the console's standard error, reading on
    from where the last call stopped."""

    def __init__(self, path):
        self.path, self.offset, self.rest, self.count = path, 0, b"", 0

    def read(self):
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            chunk = f.read()
        self.offset += len(chunk)
        data = self.rest + chunk
        cut = data.rfind(b"\n") + 1
        self.count += data[:cut].count(RECORD)
        self.rest = data[cut:]
        return self.count


def log_bytes(folder):
    total = 0
    for root, _, files in os.walk(folder):
        total += sum(os.path.getsize(os.path.join(root, f)) for f in files if f.endswith(".log"))
    return total


def idle_rate(pid, seconds=1.0):
    before, start = consolerun.cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (consolerun.cpu_seconds(pid) - before) / (time.monotonic() - start)


def run_round(console, proxy, counter, lines, log_folder):
    pid = console.proc.pid
    rate = idle_rate(pid)
    burst = b"".join(b"Recall scene %d.\r\n" % (i % 10 + 1) for i in range(lines))
    want = counter.read() + lines
    log_before = log_bytes(log_folder)
    cpu_before, start = consolerun.cpu_seconds(pid), time.monotonic()
    proxy.inject(burst)
    deadline = start + ROUND_LIMIT_S
    while counter.read() < want:
        if console.proc.poll() is not None:
            raise Broken("the console ended (exit %s)" % console.proc.returncode)
        if time.monotonic() > deadline:
            raise Broken("%d of %d reports logged within %d s"
                         % (counter.count - want + lines, lines, ROUND_LIMIT_S))
        time.sleep(0.02)
    logged = time.monotonic()
    last = consolerun.cpu_seconds(pid)
    while True:
        time.sleep(QUIET_S)
        now = consolerun.cpu_seconds(pid)
        if now - last < QUIET_CPU_S:
            break
        if time.monotonic() > deadline:
            raise Broken("the console stays busy after the burst")
        last = now
    if counter.read() != want:
        raise Broken("%d scene records logged, %d expected" % (counter.count - want + lines, lines))
    cpu = (last - cpu_before) * 100000 / lines
    return cpu, logged - start, rate, log_bytes(log_folder) - log_before


def spread(values, fmt):
    return "min %s / median %s / max %s" % tuple(
        fmt % v for v in (min(values), statistics.median(values), max(values)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(consolerun.ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--lines", type=int, default=100000)
    args = ap.parse_args()
    if args.rounds < 1 or args.lines < 1000:
        ap.error("--rounds must be at least 1 and --lines at least 1000")
    args.build = consolerun.prepare(args.build, "Xvfb", "xdotool")

    print("machine: %s" % framecpu.load_text(), flush=True)
    xvfb, display = consolerun.start_xvfb()
    console = proxy = None
    try:
        console = consolerun.Console(args.build, display, 8, "aa", "aa")
        proxy = consolerun.Proxy(console.sim_port)
        console.connect_through(proxy.port)
        console.start_and_login(shipped_log=True)
        console.wait_startup_done()
        time.sleep(1.0)
        counter = RecordCounter(console.log_path)
        log_folder = os.path.join(console.folder, "bin", "Log")
        results = []
        for n in range(args.rounds):
            cpu, wall, rate, written = run_round(console, proxy, counter, args.lines, log_folder)
            results.append((cpu, wall, rate, written))
            print("round %d: %.3f s of processor time per 100 000 lines (logged in %.2f s; "
                  "idle %.1f %% of a core; %.1f MB of log)"
                  % (n + 1, cpu, wall, rate * 100, written / 1e6), flush=True)
    finally:
        if console:
            console.close()
        if proxy:
            proxy.close()
        consolerun.stop(xvfb)
    cpus = [r[0] for r in results]
    print("processor time per 100 000 lines: %s s" % spread(cpus, "%.3f"))
    print("log per 100 000 lines: %s MB"
          % spread([r[3] * 100000 / args.lines / 1e6 for r in results], "%.1f"))
    missed = []
    if statistics.median(cpus) > GOAL_CPU_S:
        missed.append("median %.3f s > %.1f s of processor time per 100 000 lines"
                      % (statistics.median(cpus), GOAL_CPU_S))
    return framecpu.verdict(missed, [])


if __name__ == "__main__":
    consolerun.run(main)
