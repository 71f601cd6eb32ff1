#!/usr/bin/env python3
"""Helpers of e2e_game.sh: picture checks on raw 640 x 480 RGB files, the
resource file's pictures, and the window manager's close request.

Pictures are raw RGB, 3 bytes a pixel, rows from the top (ImageMagick's
"rgb:" output). Regions are window coordinates x0 y0 x1 y1, bounds included.
"""
import ctypes
import struct
import sys

W, H = 640, 480
STEP = 2  # sample every second pixel in each direction: fast enough to poll


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != W * H * 3:
        sys.exit(f"{path}: {len(data)} bytes, expected {W * H * 3}")
    return data


def region(args):
    if len(args) >= 4:
        x0, y0, x1, y1 = (int(a) for a in args[:4])
    else:
        x0, y0, x1, y1 = 0, 0, W - 1, H - 1
    return x0, y0, x1, y1


def pixels(x0, y0, x1, y1, step=STEP):
    for y in range(y0, y1 + 1, step):
        for x in range(x0, x1 + 1, step):
            yield (y * W + x) * 3


def close(a, b, i, tol):
    return abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2]) <= tol


def cmd_match(args):
    """Fraction of sampled pixels of the region that look the same."""
    a, b = load(args[0]), load(args[1])
    n = same = 0
    for i in pixels(*region(args[2:])):
        n += 1
        same += close(a, b, i, 48)
    print(f"{same / max(n, 1):.4f}")


def cmd_masked(args):
    """Fraction of the reference's non-black pixels that the shot shows."""
    a, b = load(args[0]), load(args[1])
    n = same = 0
    for i in pixels(0, 0, W - 1, H - 1):
        if b[i] + b[i + 1] + b[i + 2] > 30:
            n += 1
            same += close(a, b, i, 48)
    print(f"{same / max(n, 1):.4f}")


def cmd_moved(args):
    """Fraction of pixels that changed between two shots where the mask is black."""
    a, b, m = load(args[0]), load(args[1]), load(args[2])
    n = moved = 0
    for i in pixels(0, 0, W - 1, H - 1):
        if m[i] + m[i + 1] + m[i + 2] <= 30:
            n += 1
            moved += not close(a, b, i, 24)
    print(f"{moved / max(n, 1):.4f}")


def cmd_count(args):
    """Pixels of the region (every pixel) within 60 of the colour r g b."""
    a = load(args[0])
    r, g, b = (int(v) for v in args[1:4])
    n = 0
    for i in pixels(*region(args[4:]), step=1):
        n += abs(a[i] - r) + abs(a[i + 1] - g) + abs(a[i + 2] - b) <= 60
    print(n)


def cmd_differ(args):
    """Pixels of the region (every pixel) that differ between two pictures."""
    a, b = load(args[0]), load(args[1])
    n = 0
    for i in pixels(*region(args[2:]), step=1):
        n += not close(a, b, i, 24)
    print(n)


def cmd_extract(args):
    """Writes the header pictures and the first track's front pages of a
    resource file as the encoded files they are; prints track 1's qualifying
    time in tenths."""
    path, out = args
    with open(path, "rb") as f:
        data = f.read()
    pos = 0

    def take(n):
        nonlocal pos
        if n < 0 or pos + n > len(data):
            sys.exit(f"{path}: truncated at byte {pos}")
        chunk = data[pos:pos + n]
        pos += n
        return chunk

    sizes = struct.unpack("<5i", take(20))
    for name, size in zip(["splash", "setup", "setuphelp", "font", "car"], sizes):
        with open(f"{out}/{name}.img", "wb") as f:
            f.write(take(size))
    take(56)
    (n,) = struct.unpack("<i", take(4))
    info = struct.unpack(f"<{n // 4}i", take(n))
    sizes = struct.unpack("<5i", take(20))
    for name, size in zip(["front", "fronthelp"], sizes[:2]):
        with open(f"{out}/{name}.img", "wb") as f:
            f.write(take(size))
    print(info[10])


def cmd_close(args):
    """Sends the window the close request a window manager sends
    (WM_PROTOCOLS / WM_DELETE_WINDOW)."""
    window = int(args[0])
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.l[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.l[1] = 0  # CurrentTime
    x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)


if __name__ == "__main__":
    globals()["cmd_" + sys.argv[1]](sys.argv[2:])
