#!/usr/bin/env python3
"""Helpers of bench/lean.sh: watches the game's window from outside.

  lean_helper.py startup REFDIR START_NS TIMEOUT_S
      waits for the window named "qzw", then reads its pixels every few
      milliseconds and prints, in milliseconds since START_NS (a
      CLOCK_REALTIME stamp taken just before the game was started):
        window_shown_ms   the window is mapped
        splash_ms         the splash picture is on the window
        front_ms          the front page is on the window
        ready_ms          the front page without its loading bar
      and the window id as `window: ID`.

  lean_helper.py latency WINDOW KEY COUNT
      key to picture: presses KEY (an X keysym name whose hot-key changes the
      race picture at once, such as "s") COUNT times through XTest, each at a
      random moment of the frame, and reads one row of the window (one the
      key changes and the resting race does not) every ~0.2 ms until it
      changes; prints `latency_ms_median:`, `_min:`, `_p90:`, `_max:` and
      `latency_samples:`.

Pictures are compared as e2e_helper.py does (tests/scripts), on raw RGB
captures taken with XGetImage (a few milliseconds each, far quicker than a
screenshot tool).
"""
import ctypes
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "scripts"))
import e2e_helper as e2e  # noqa: E402

W, H = 640, 480
SCALE = int(os.environ.get("RAVOLT_LEAN_SCALE", "1") or 1)  # the window is SCALE times 640 x 480

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                         ctypes.POINTER(ctypes.c_uint)]
x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x.XFree.argtypes = [ctypes.c_void_p]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x.XDestroyImage = None  # a macro; the image's own destroy function is called instead
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XSetErrorHandler.argtypes = [ctypes.c_void_p]


class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormaps", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]

# A window that goes away between two calls must not end the watcher.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x.XSetErrorHandler(ERROR_HANDLER)


def find_window(display, root, name):
    parent, rootw = ctypes.c_ulong(), ctypes.c_ulong()
    children = ctypes.POINTER(ctypes.c_ulong)()
    count = ctypes.c_uint()
    if not x.XQueryTree(display, root, ctypes.byref(rootw), ctypes.byref(parent), ctypes.byref(children),
                        ctypes.byref(count)):
        return 0
    found = 0
    for i in range(count.value):
        child = children[i]
        title = ctypes.c_char_p()
        if x.XFetchName(display, child, ctypes.byref(title)) and title.value is not None:
            same = title.value == name
            x.XFree(title)
            if same:
                found = child
                break
        found = find_window(display, child, name)
        if found:
            break
    if children:
        x.XFree(children)
    return found


def viewable(display, window):
    attributes = Attributes()
    if not x.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        return False
    return attributes.map_state == 2  # IsViewable


def capture(display, window):
    """The window's 640 x 480 pixels as raw RGB rows from the top, or None."""
    image = x.XGetImage(display, window, 0, 0, W * SCALE, H * SCALE, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        return None
    img = ctypes.cast(image, ctypes.POINTER(XImage)).contents
    if img.bits_per_pixel != 32:
        img.destroy_image(image)
        return None
    raw = ctypes.string_at(img.data, img.bytes_per_line * H * SCALE)
    img.destroy_image(image)
    out = bytearray(W * H * 3)
    for row in range(H):
        at = row * SCALE * img.bytes_per_line
        line = raw[at:at + W * SCALE * 4]
        if SCALE > 1:  # every SCALE-th pixel
            line = b"".join(line[i:i + 4] for i in range(0, len(line), 4 * SCALE))
        o = row * W * 3
        out[o:o + W * 3:3] = line[2::4]
        out[o + 1:o + W * 3:3] = line[1::4]
        out[o + 2:o + W * 3:3] = line[0::4]
    return bytes(out)


def similar(a, b):
    n = same = 0
    for i in e2e.pixels(0, 0, W - 1, H - 1, step=4):
        n += 1
        same += e2e.close(a, b, i, 48)
    return same / max(n, 1)


def blue_in_bar(a):
    n = 0
    for i in e2e.pixels(290, 124, 490, 134, step=1):
        n += abs(a[i]) + abs(a[i + 1]) + abs(a[i + 2] - 255) <= 60
    return n


def cmd_startup(args):
    refdir, start_ns, timeout = args[0], int(args[1]), float(args[2])
    splash = e2e.load(os.path.join(refdir, "splash.rgb"))
    front = e2e.load(os.path.join(refdir, "front.rgb"))
    bar_blue = blue_in_bar(front)
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    root = x.XDefaultRootWindow(display)

    def ms():
        return (time.time_ns() - start_ns) / 1e6

    end = time.time() + timeout
    window = 0
    while time.time() < end:
        window = find_window(display, root, b"qzw")
        if window and viewable(display, window):
            break
        window = 0
        time.sleep(0.001)
    if not window:
        sys.exit("no window named qzw was shown")
    print(f"window_shown_ms: {ms():.0f}")
    print(f"window: {window}")
    sys.stdout.flush()
    marks = {}
    while time.time() < end and "ready_ms" not in marks:
        stamp = ms()
        shot = capture(display, window)
        if shot is None:
            time.sleep(0.005)
            continue
        if "splash_ms" not in marks and similar(shot, splash) >= 0.97:
            marks["splash_ms"] = stamp
            print(f"splash_ms: {stamp:.0f}")
        elif "splash_ms" in marks and similar(shot, front) >= 0.90:
            if "front_ms" not in marks:
                marks["front_ms"] = stamp
                print(f"front_ms: {stamp:.0f}")
            if blue_in_bar(shot) <= bar_blue + 20:
                marks["ready_ms"] = stamp
                print(f"ready_ms: {stamp:.0f}")
        sys.stdout.flush()
    if "ready_ms" not in marks:
        sys.exit("the front page without its loading bar was not seen")


def capture_row(display, window, row):
    image = x.XGetImage(display, window, 0, row, W, 1, 0xFFFFFFFF, 2)
    if not image:
        return None
    img = ctypes.cast(image, ctypes.POINTER(XImage)).contents
    raw = ctypes.string_at(img.data, img.bytes_per_line)
    img.destroy_image(image)
    return raw


def cmd_latency(args):
    import random
    import statistics
    window, key, count = int(args[0]), args[1].encode(), int(args[2])
    xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XFlush.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    code = x.XKeysymToKeycode(display, x.XStringToKeysym(key))

    def tap():
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        x.XFlush(display)
        t = time.perf_counter_ns()
        time.sleep(0.03)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x.XFlush(display)
        return t

    # A row that the resting race keeps and the key changes.
    rest0 = capture(display, window)
    time.sleep(0.4)
    rest1 = capture(display, window)
    tap()
    time.sleep(0.4)
    toggled = capture(display, window)
    tap()
    time.sleep(0.4)
    best, best_row = 0, -1
    for row in range(H):
        a = slice(row * W * 3, (row + 1) * W * 3)
        if rest0[a] != rest1[a]:
            continue
        changed = sum(1 for i in range(0, W * 3, 3) if rest0[a][i:i + 3] != toggled[a][i:i + 3])
        if changed > best:
            best, best_row = changed, row
    if best_row < 0 or best < 20:
        sys.exit("no row of the window changes with the key while the race rests")
    samples = []
    for _ in range(count):
        time.sleep(0.15 + random.random() * 0.01)
        base = capture_row(display, window, best_row)
        t0 = tap_down = None
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        x.XFlush(display)
        t0 = time.perf_counter_ns()
        seen = None
        while time.perf_counter_ns() - t0 < 500_000_000:
            row = capture_row(display, window, best_row)
            if row is not None and row != base:
                seen = time.perf_counter_ns()
                break
            time.sleep(0.0002)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x.XFlush(display)
        if seen is not None:
            samples.append((seen - t0) / 1e6)
        del tap_down
    if not samples:
        sys.exit("the picture never changed")
    samples.sort()
    print(f"latency_ms_median: {statistics.median(samples):.1f}")
    print(f"latency_ms_min: {samples[0]:.1f}")
    print(f"latency_ms_p90: {samples[int(0.9 * (len(samples) - 1))]:.1f}")
    print(f"latency_ms_max: {samples[-1]:.1f}")
    print(f"latency_samples: {len(samples)} (row {best_row})")


if __name__ == "__main__":
    globals()["cmd_" + sys.argv[1]](sys.argv[2:])
