"""The output every side makes, and where its windows are."""

OUT_W, OUT_H, FPS = 1920, 1080, 30
PERIOD = 1.0 / FPS

# The 9+1 plan as mosaro starts in it: window g shows source g (window 0 the
# local input), window 9 (the big one) source 9.
NINE_PLUS_ONE = [(0, 864, 384, 216), (384, 864, 384, 216), (768, 864, 384, 216), (1152, 864, 384, 216),
                 (1536, 864, 384, 216), (1536, 648, 384, 216), (1536, 432, 384, 216), (1536, 216, 384, 216),
                 (1536, 0, 384, 216), (0, 0, 1536, 864)]

# Page 1 of the 2x2 layout: sources 1-4, source 1 top left.
PAGE1_SOURCE1 = (0, 0, 960, 540)

FULL_SCREEN = (0, 0, OUT_W, OUT_H)


def window_arg(rect):
    return ",".join(str(v) for v in rect)
