"""Processor time per frame at the margin, for the preview benchmarks.

A program that decodes a stream pays once for starting (exec, libraries,
connecting, probing) and then per frame. Whole-process figures mix the two,
so a short run looks dearer than a long one. Every side of a comparison is
therefore measured the same way from outside: the program reports its frame
count as it goes (a line on its standard output), and at every such line the
process's processor time is read; the figure is the processor time between
a sample taken once the side is warm and its last sample, divided by the
frames decoded in between.

Processor time is the sum of the run times of the process's threads
(/proc/<pid>/task/*/schedstat, nanoseconds). When the set of threads
changed inside the window, the process's own total (/proc/<pid>/stat, which
keeps the time of ended threads, in clock ticks) is used instead.
"""

import os
import re
import signal
import subprocess
import threading
import time

TICK_NS = 1000000000 // os.sysconf("SC_CLK_TCK")


class Sample:
    __slots__ = ("when", "count", "warm", "cpu_ns", "tasks", "ticks_ns")

    def __init__(self, when, count, warm, cpu_ns, tasks, ticks_ns):
        self.when, self.count, self.warm = when, count, warm
        self.cpu_ns, self.tasks, self.ticks_ns = cpu_ns, tasks, ticks_ns


def read_cpu(pid):
    """(sum of the live threads' run time ns, their ids, the process's user
    plus system time ns in ticks), or None once the process is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = (int(fields[11]) + int(fields[12])) * TICK_NS
        base = "/proc/%d/task" % pid
        tids = os.listdir(base)
    except (OSError, ValueError, IndexError):
        return None
    total, tasks = 0, []
    for tid in tids:
        try:
            with open("%s/%s/schedstat" % (base, tid)) as f:
                total += int(f.read().split()[0])
            tasks.append(tid)
        except FileNotFoundError:
            pass  # the thread ended meanwhile: the set differs, ticks are used
        except (OSError, ValueError, IndexError):
            return None, None, ticks  # no scheduler statistics on this system
    return total, frozenset(tasks), ticks


def sample(pid, count, warm=True):
    """A sample of pid taken now, for a count read elsewhere; None once the
    process is gone."""
    cpu = read_cpu(pid)
    return None if cpu is None else Sample(time.monotonic(), count, warm, *cpu)


def margin(samples):
    """(processor seconds, frames, window seconds) between the first warm
    sample and the last one, or None without two such samples."""
    warm = [s for s in samples if s.warm]
    if len(warm) < 2 or warm[-1].count <= warm[0].count:
        return None
    a, b = warm[0], warm[-1]
    if a.tasks is not None and a.tasks == b.tasks:
        cpu = b.cpu_ns - a.cpu_ns
    else:
        cpu = b.ticks_ns - a.ticks_ns
    return cpu / 1e9, b.count - a.count, b.when - a.when


class CountedProcess:
    """A measured program: its output lines kept with their arrival times,
    and a processor-time sample at every line parse() reads a count from.
    parse(line) returns None or (count, warm)."""

    def __init__(self, cmd, parse, env=None, merge=False):
        self.parse = parse
        self.lines = []
        self.samples = []
        self.launched = time.monotonic()
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT if merge else subprocess.DEVNULL,
                                     env=env)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            when = time.monotonic()
            line = raw.decode(errors="replace")
            self.lines.append((when, line))
            got = self.parse(line)
            if got is None:
                continue
            cpu = read_cpu(self.proc.pid)
            if cpu is not None:
                self.samples.append(Sample(when, got[0], got[1], *cpu))

    def finish(self, deadline, grace=5.0):
        """Waits until deadline (monotonic); a process still running then is
        interrupted (^C), and killed when it does not end within grace.
        Returns (whole-process CPU s, peak RSS MiB, exit status, stopped),
        stopped telling that it had to be interrupted."""
        stopped = False
        result = reap(self.proc, deadline)
        if result is None:
            stopped = True
            self.proc.send_signal(signal.SIGINT)
            result = reap(self.proc, time.monotonic() + grace)
            if result is None:
                self.proc.kill()
                result = reap(self.proc, None)
        status, usage = result
        self.reader.join(10)
        return (usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0,
                os.waitstatus_to_exitcode(status), stopped)

    def text(self):
        return "".join(line for _, line in self.lines)

    def margin(self):
        return margin(self.samples)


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


def load_text():
    one, five, fifteen = os.getloadavg()
    return "load %.2f %.2f %.2f on %d cores" % (one, five, fifteen, os.cpu_count() or 0)


def verdict(missed, broken):
    """Prints the end of a benchmark (load, missed goals, broken runs) and
    returns its exit status: 1 when a run broke or starved, else 2 when a
    goal was missed, else 0."""
    print("machine at the end: %s" % load_text())
    if missed:
        print("goals missed: %s" % "; ".join(missed))
    if broken:
        print("FAIL: %d broken or starved:" % len(broken))
        for b in broken:
            print("  " + b)
        return 1
    if missed:
        return 2
    print("all goals met")
    return 0


def behind(points, fps):
    """How far a side fell behind the source's pace at worst, in seconds:
    over every stretch from one count to a later one, the frames the source
    offered (fps a second) less those got. A picture that stood still while
    the source stopped is found so even when the frames came later in a
    burst, while the short waits of a loaded machine, made up at once, stay
    small. points: (time s, count) in time order, counts from the first
    frame on. Returns (seconds behind, start of that stretch, its length)."""
    worst, low, low_at = (0.0, 0.0, 0.0), None, 0.0
    for t, n in points:
        if n <= 0:
            continue
        lag = t - n / fps  # grows while frames come slower than the pace
        if low is not None and lag - low > worst[0]:
            worst = (lag - low, low_at, t - low_at)
        if low is None or lag < low:
            low, low_at = lag, t
    return worst


def ffmpeg_cmd(url, frames, threads=1, size=None, period=0.2):
    """ffmpeg decoding frames of url with threads decoder threads and telling
    its frame count every period seconds; with size (width, height) every
    frame is also scaled to that size in the player's pixel format, as the
    player's conversion for a tile does."""
    cmd = ["ffmpeg", "-nostdin", "-v", "error", "-nostats", "-stats_period", str(period),
           "-progress", "pipe:1", "-threads", str(threads), "-rtsp_transport", "tcp", "-i", url]
    if size:
        cmd += ["-filter_threads", "1",
                "-vf", "scale=%d:%d:flags=fast_bilinear,format=bgra" % size]
    return cmd + ["-frames:v", str(frames), "-f", "null", "-"]


def ffmpeg_count(line, warm):
    """An ffmpeg progress line's frame count and whether it is past warm
    frames, or None for any other line."""
    m = re.match(r"frame=(\d+)", line)
    return None if not m else (int(m.group(1)), int(m.group(1)) >= warm)
