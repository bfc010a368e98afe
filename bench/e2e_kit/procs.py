"""Readings of running processes from /proc, and stopping them."""
import os
import signal
import subprocess

TICK = os.sysconf("SC_CLK_TCK")


def _stat_fields(path):
    with open(path) as f:
        text = f.read()
    name = text[text.index("(") + 1:text.rindex(")")]
    return name, text.rsplit(")", 1)[1].split()


def cpu_seconds(pid):
    """User plus system CPU seconds of a whole process so far."""
    _, fields = _stat_fields(f"/proc/{pid}/stat")
    return (int(fields[11]) + int(fields[12])) / TICK


def thread_cpu_seconds(pid):
    """CPU seconds of each thread of a process so far: {tid: (name, seconds)}."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            name, fields = _stat_fields(f"/proc/{pid}/task/{tid}/stat")
        except OSError:
            continue  # ended meanwhile
        out[int(tid)] = (name, (int(fields[11]) + int(fields[12])) / TICK)
    return out


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def stop(proc, sig=signal.SIGTERM):
    """Ends a process this benchmark started, and waits for it."""
    if proc.poll() is None:
        proc.send_signal(sig)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def load():
    """The load averages, as uptime says them."""
    return " ".join(f"{v:.2f}" for v in os.getloadavg())
