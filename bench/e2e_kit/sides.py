"""The sides of an end-to-end benchmark: mosaro and its peers, each taking
RTSP streams from the test server and writing a 1920x1080 YUV4MPEG2 output
into a FIFO. Each entry says what it does."""
import os
import subprocess

from .layout import FPS, NINE_PLUS_ONE, OUT_H, OUT_W

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _log(work, name):
    return open(os.path.join(work, name), "w")


def mosaro(build, urls, work, out, wrapper=()):
    """mosaro as built in `build`, in the end-to-end tests' private mount
    namespace, its sources in vedio_source_configure.ini; `wrapper` runs it."""
    with open(os.path.join(work, "vedio_source_configure.ini"), "w") as f:
        f.write("".join(u + "\n" for u in urls))
    env = dict(os.environ, MOSARO_HDMI_Y4M=out)
    return subprocess.Popen([os.path.join(ROOT, "tests", "e2e", "sandbox.sh"), work, *wrapper,
                             os.path.join(build, "app", "mosaro")], cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=_log(work, "mosaro.out"), stderr=subprocess.STDOUT)


# Threads that compose the mosaic: mosaro's clock thread and its two drawing
# helpers; GStreamer's compositor is given as many workers (its own choice
# would be one per core).
COMPOSE_THREADS = 3


MOSARO = ("mosaro in its start-up 9+1 layout: nine RTSP clients (RTP over UDP) on one event loop, nine "
          "decoders (one thread each; the eight of the small windows also scale each picture to the window as it "
          "comes), the local input (a test pattern made in the process, scaled to its window likewise), ten titles, "
          f"a 30 Hz compositor (changed windows drawn on {COMPOSE_THREADS} threads side by side), YUV4MPEG2 into a FIFO")


def ffmpeg_mosaic(urls, work, out, low_delay=False, wrapper=()):
    args = [*wrapper, "ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
            f"smptebars=size={OUT_W}x{OUT_H}:rate={FPS}"]
    for u in urls:
        # Each input is read by a thread of its own; a queue of 8 packets (the
        # default) and the system's socket buffer lose most pictures of nine
        # streams. mosaro's receive buffers are 4 MiB too.
        if low_delay:
            args += ["-fflags", "nobuffer", "-flags", "low_delay"]
        args += ["-thread_queue_size", "1024", "-buffer_size", str(4 << 20), "-rtsp_transport", "udp", "-i", u]
    graph = [f"[{i}:v]scale={w}:{h}:flags=fast_bilinear[w{i}]" for i, (x, y, w, h) in enumerate(NINE_PLUS_ONE)]
    layout = "|".join(f"{x}_{y}" for x, y, _, _ in NINE_PLUS_ONE)
    stack = "".join(f"[w{i}]" for i in range(10))
    graph = ";".join(graph) + f";{stack}xstack=inputs=10:layout={layout}:fill=black[out]"
    args += ["-filter_complex_threads", "1", "-filter_complex", graph, "-map", "[out]", "-r", str(FPS),
             "-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", "-y", out]
    return subprocess.Popen(args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=_log(work, "ffmpeg.err"))


def ffmpeg_mosaic_says(low_delay=False):
    return ("ffmpeg: nine RTSP inputs (RTP over UDP, 4 MiB socket buffers, 1024-packet queues"
            + (", -fflags nobuffer -flags low_delay" if low_delay else "")
            + "), decoders on threads of ffmpeg's choice, the tenth source from lavfi smptebars, every source "
            "scaled into its 9+1 window (fast bilinear), xstack on one filter thread, 30 pictures/s, "
            "YUV4MPEG2 into a FIFO")


def gstreamer_mosaic(urls, work, out, latency_ms=200, wrapper=()):
    pads = [f"sink_{i}::xpos={x} sink_{i}::ypos={y} sink_{i}::width={w} sink_{i}::height={h}"
            for i, (x, y, w, h) in enumerate(NINE_PLUS_ONE)]
    line = (f"compositor name=c background=black max-threads={COMPOSE_THREADS} {' '.join(pads)} ! "
            f"video/x-raw,format=I420,width={OUT_W},height={OUT_H},framerate={FPS}/1 ! "
            f"y4menc ! filesink location={out} "
            f"videotestsrc is-live=true pattern=smpte75 ! "
            f"video/x-raw,format=I420,width={OUT_W},height={OUT_H},framerate={FPS}/1 ! queue ! c.sink_0 ")
    for i, u in enumerate(urls, start=1):
        line += (f"rtspsrc location={u} protocols=udp latency={latency_ms} ! rtph264depay ! h264parse ! "
                 f"avdec_h264 max-threads=1 ! queue ! c.sink_{i} ")
    return subprocess.Popen([*wrapper, "gst-launch-1.0", "-q"] + line.split(), cwd=work, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=_log(work, "gst.err"))


def gstreamer_mosaic_says(latency_ms=200):
    return (f"GStreamer: nine rtspsrc (RTP over UDP, latency={latency_ms}), rtph264depay, h264parse, avdec_h264 on "
            "one thread each, the tenth source from videotestsrc smpte75, compositor placing the ten in the 9+1 "
            f"windows at 30 pictures/s on {COMPOSE_THREADS} worker threads, y4menc into a FIFO")


def ffmpeg_single(url, work, out):
    args = ["ffmpeg", "-nostdin", "-v", "error", "-fflags", "nobuffer", "-flags", "low_delay", "-threads", "1",
            "-buffer_size", str(4 << 20), "-rtsp_transport", "udp", "-i", url,
            "-vf", f"scale={OUT_W}:{OUT_H}:flags=fast_bilinear", "-fps_mode", "passthrough",
            "-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", "-y", out]
    return subprocess.Popen(args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=_log(work, "ffmpeg.err"))


FFMPEG_SINGLE = ("ffmpeg -fflags nobuffer -flags low_delay: one RTSP input (RTP over UDP), one decoding thread, "
                 "scaled to 1920x1080 (fast bilinear), each picture written as it is decoded (-fps_mode "
                 "passthrough, no output clock), YUV4MPEG2 into a FIFO")


def gstreamer_single(url, work, out):
    line = (f"rtspsrc location={url} protocols=udp latency=0 ! rtph264depay ! h264parse ! avdec_h264 max-threads=1 ! "
            f"videoscale method=bilinear ! videoconvert ! "
            f"video/x-raw,format=I420,width={OUT_W},height={OUT_H} ! y4menc ! filesink location={out}")
    return subprocess.Popen(["gst-launch-1.0", "-q"] + line.split(), cwd=work, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=_log(work, "gst.err"))


GSTREAMER_SINGLE = ("GStreamer: rtspsrc latency=0 (RTP over UDP), rtph264depay, h264parse, avdec_h264 on one thread, "
                    "scaled to 1920x1080 (bilinear), y4menc into a FIFO as each picture is decoded (no output clock)")


def stream_takers(urls, work):
    """Receivers that take streams and throw them away (no decoding), so that
    the test server encodes and sends them as it does for a side taking all."""
    return [subprocess.Popen(["ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "udp", "-i", u, "-c", "copy",
                              "-f", "null", "-"], cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL) for u in urls]
