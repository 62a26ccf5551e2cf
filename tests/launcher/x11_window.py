#!/usr/bin/env python3
"""What the GUI tests do to a window through the X server that no X tool of
the test machine does: ask it to close as a window manager's close button
would (WM_DELETE_WINDOW), copy its current picture into a PNG file, and
double-click into it with both presses in one request to the server.

    x11_window.py close WINDOW
    x11_window.py grab WINDOW OUT.png
    x11_window.py double-click WINDOW X Y

A double click made of separate tool calls, or of one with a pause between the
presses, comes apart on a busy machine when the tool is not scheduled in time:
the presses reach the window further apart than a double click. Here the
pointer move, the first click and the second press go out together; the
button is released 0.3 s later, as a hand would.

WINDOW is a decimal or 0x window id (xdotool search prints one); the display
is $DISPLAY. Exit code 0 on success, 1 with a message otherwise. Only the
system's libX11 is used, through ctypes.
"""
import ctypes
import ctypes.util
import os
import struct
import sys
import time
import zlib

CLIENT_MESSAGE = 33
Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


def load_x11():
    name = ctypes.util.find_library("X11") or "libX11.so.6"
    x = ctypes.CDLL(name)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    return x


def close(x, dpy, window):
    ev = XEvent()
    ev.xclient.type = CLIENT_MESSAGE
    ev.xclient.window = window
    ev.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    ev.xclient.data[1] = 0  # CurrentTime
    if not x.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev)):
        raise RuntimeError("XSendEvent failed")
    x.XSync(dpy, 0)


def double_click(x, dpy, window, wx, wy):
    name = ctypes.util.find_library("Xtst") or "libXtst.so.6"
    xtst = ctypes.CDLL(name)
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    if not x.XTranslateCoordinates(dpy, window, x.XDefaultRootWindow(dpy), wx, wy, ctypes.byref(rx),
                                   ctypes.byref(ry), ctypes.byref(child)):
        raise RuntimeError("XTranslateCoordinates failed")
    xtst.XTestFakeMotionEvent(dpy, -1, rx.value, ry.value, 0)
    for down in (1, 0, 1):
        xtst.XTestFakeButtonEvent(dpy, 1, down, 0)
    x.XSync(dpy, 0)
    time.sleep(0.3)
    xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
    x.XSync(dpy, 0)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def grab(x, dpy, window, out):
    root = ctypes.c_ulong()
    px, py = ctypes.c_int(), ctypes.c_int()
    w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
    if not x.XGetGeometry(dpy, window, ctypes.byref(root), ctypes.byref(px), ctypes.byref(py), ctypes.byref(w),
                          ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)):
        raise RuntimeError("XGetGeometry failed")
    img = x.XGetImage(dpy, window, 0, 0, w.value, h.value, ALL_PLANES, Z_PIXMAP)
    if not img:
        raise RuntimeError("XGetImage failed")
    im = img.contents
    if im.bits_per_pixel != 32:
        raise RuntimeError("unexpected pixel format: %d bits" % im.bits_per_pixel)
    data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
    shift = {0xFF0000: 16, 0xFF00: 8, 0xFF: 0}
    rs, gs, bs = shift[im.red_mask], shift[im.green_mask], shift[im.blue_mask]
    rows = []
    for y in range(im.height):
        line = data[y * im.bytes_per_line:y * im.bytes_per_line + im.width * 4]
        pixels = struct.unpack("<%dI" % im.width, line)
        rows.append(bytes(b for p in pixels for b in ((p >> rs) & 255, (p >> gs) & 255, (p >> bs) & 255)))
    width, height = im.width, im.height
    x.XFree(img)  # the structure; XDestroyImage is a macro, the pixels go with the process
    # Written beside the target and renamed, so a reader never sees half a file.
    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(png(width, height, rows))
    os.replace(tmp, out)


def main(argv):
    if (len(argv) < 3 or argv[1] not in ("close", "grab", "double-click") or (argv[1] == "grab" and len(argv) < 4)
            or (argv[1] == "double-click" and len(argv) < 5)):
        print(__doc__, file=sys.stderr)
        return 1
    x = load_x11()
    dpy = x.XOpenDisplay(None)
    if not dpy:
        print("x11_window: cannot open the display", file=sys.stderr)
        return 1
    try:
        window = int(argv[2], 0)
        if argv[1] == "close":
            close(x, dpy, window)
        elif argv[1] == "double-click":
            double_click(x, dpy, window, int(argv[3]), int(argv[4]))
        else:
            grab(x, dpy, window, argv[3])
    except (RuntimeError, ValueError) as e:
        print("x11_window: %s" % e, file=sys.stderr)
        return 1
    finally:
        x.XCloseDisplay(dpy)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
