"""The output probe (tools/mosaro_y4m_probe): reads a side's YUV4MPEG2 FIFO as
fast as it comes and reports every frame's arrival and what its windows show."""
import os
import subprocess
import threading
import time

from .layout import window_arg


class Probe:
    """checks: a list of (kind, rect), kind "number", "picture" or "bars".
    frames: (read time in ns, changed, value of each check), as they come;
    with `keep`, the probe's lines are also written to that file."""

    def __init__(self, tools, fifo, checks, keep=None):
        args = [os.path.join(tools, "tools", "mosaro_y4m_probe"), fifo]
        for kind, rect in checks:
            args += ["--" + kind, window_arg(rect)]
        self.fifo = fifo
        self.frames = []
        self.cond = threading.Condition()
        self.keep = open(keep, "w") if keep else None
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.proc.stdout:
            if self.keep:
                self.keep.write(line)
            if line.startswith("#"):
                continue
            fields = [int(v) for v in line.split()]
            with self.cond:
                self.frames.append((fields[0], fields[1], fields[2:]))
                self.cond.notify_all()
        if self.keep:
            self.keep.close()
        with self.cond:
            self.cond.notify_all()

    def wait(self, predicate, timeout):
        """Waits until predicate(frames) holds or the probe ends; its last value."""
        end = time.monotonic() + timeout
        with self.cond:
            while not predicate(self.frames) and self.proc.poll() is None:
                left = end - time.monotonic()
                if left <= 0:
                    break
                self.cond.wait(left)
            return predicate(self.frames)

    def count(self):
        with self.cond:
            return len(self.frames)

    def snapshot(self):
        with self.cond:
            return list(self.frames)

    def stop(self):
        """Ends the probe; a probe still waiting for a writer is let go."""
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            os.close(os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            pass
        self.proc.wait()
        self.thread.join(timeout=5)
