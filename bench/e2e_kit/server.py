"""The RTSP test server (tools/mosaro_rtsp_test_server) as a benchmark's source."""
import os
import subprocess

from . import procs


class TestServer:
    def __init__(self, tools, args):
        self.proc = subprocess.Popen([os.path.join(tools, "tools", "mosaro_rtsp_test_server")] + args,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.urls = []
        for line in self.proc.stdout:
            if line.strip() == "ready":
                break
            self.urls.append(line.strip())
        if not self.urls:
            self.stop()
            raise RuntimeError("the RTSP test server did not start: " + " ".join(args))

    def stop(self):
        procs.stop(self.proc)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
