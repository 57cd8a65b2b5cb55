#!/usr/bin/env python3
"""Starts the built program on its own Xvfb display and checks what the desktop sees of it:
the window with its caption and icon, a fixed client area of 799 x 341 centred on the screen,
painted green, and a screenshot of it in the build directory. Then it closes the window as a
window manager's close box does (a WM_DELETE_WINDOW message) and checks that the program asks
nothing and ends by itself with exit status 0.

    gauss_e2e.py <path to gauss> <output directory>

Exit status 0 on success, 1 on a failed check, 77 (skipped) when Xvfb or the X11 tools are
missing.
"""
import ctypes
import ctypes.util
import os
import re
import subprocess
import sys

from xvfb_session import (SKIP, missing_tool, run, start_xvfb, stop, verdict, wait_for,
                          x11_env)

CAPTION = "Gaussverfahren für lineare Gleichungssysteme"
CLIENT = (799, 341)
SCREEN = (1280, 1024)
# How long the program may take to end after its window was closed.
EXIT_TIMEOUT = 5


def find_window(env):
    # xwininfo prints the caption as UTF-8 or, for a Latin-1 WM_NAME, with octal escapes;
    # the part without the umlaut identifies the window either way.
    for line in run(env, "xwininfo", "-root", "-tree").splitlines():
        if "Gaussverfahren f" in line and "lineare Gleichungssysteme" in line:
            m = re.search(r"(0x[0-9a-f]+) ", line)
            if not m:
                continue
            # The tree lists the window from its creation on, before the program has placed
            # and mapped it: only a mapped window stands where the user sees it, so its place
            # is read once it is mapped.
            info = run(env, "xwininfo", "-id", m.group(1))
            if "IsViewable" not in info:
                return None
            field = lambda name: int(re.search(name + r":\s*(-?\d+)", info).group(1))
            return (m.group(1), (field("Width"), field("Height")),
                    (field("Absolute upper-left X"), field("Absolute upper-left Y")))
    return None


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    # Xlib's XEvent is padded to 24 longs.
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def load_xlib():
    name = ctypes.util.find_library("X11") or "libX11.so.6"
    try:
        x11 = ctypes.CDLL(name)
    except OSError:
        return None
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def send_delete_window(x11, display, window):
    """Sends what a window manager sends when the user clicks the close box: a WM_PROTOCOLS
    client message carrying WM_DELETE_WINDOW, to the client that owns the window. Unlike
    destroying the window (xdotool windowclose), it lets the program close it itself."""
    connection = x11.XOpenDisplay(f":{display}".encode())
    if not connection:
        raise RuntimeError(f"cannot open display :{display}")
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", False)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", False)
        event.xclient.data[1] = 0  # CurrentTime
        # Event mask 0: delivered to the window's own client, as the protocol wants.
        if not x11.XSendEvent(connection, window, False, 0, ctypes.byref(event)):
            raise RuntimeError("XSendEvent failed")
        x11.XFlush(connection)
    finally:
        x11.XCloseDisplay(connection)


def pixel(png, x, y):
    return subprocess.run(["convert", png, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"],
                          capture_output=True, text=True).stdout.strip()


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    program, outdir = sys.argv[1], sys.argv[2]
    if missing_tool(("Xvfb", "xwininfo", "xprop", "import", "convert")):
        return SKIP
    x11 = load_xlib()
    if x11 is None:
        print("SKIP: libX11 is not installed")
        return SKIP

    xvfb, display = start_xvfb(SCREEN)
    app = None
    failures = []
    try:
        env = x11_env(display)
        wait_for(lambda: "Window id" in run(env, "xwininfo", "-root"), 10, "the X server")
        app = subprocess.Popen([program], env=env)
        try:
            window, size, pos = wait_for(lambda: find_window(env), 60, "the main window")
        except AssertionError:
            print(run(env, "xwininfo", "-root", "-tree"))
            print(f"program running: {app.poll() is None}")
            raise
        print(f"window {window}: {size[0]}x{size[1]} at {pos[0]},{pos[1]}")

        if size != CLIENT:
            failures.append(f"client area {size}, expected {CLIENT}")
        # No window manager runs, so the frame is the client area itself.
        centre = ((SCREEN[0] - CLIENT[0]) // 2, (SCREEN[1] - CLIENT[1]) // 2)
        if pos != centre:
            failures.append(f"position {pos}, expected the screen centre {centre}")

        hints = run(env, "xprop", "-id", window, "WM_NORMAL_HINTS", "_NET_WM_NAME", "_NET_WM_ICON")
        for expected in ("minimum size: 799 by 341", "maximum size: 799 by 341", CAPTION,
                         "Icon (32 x 32)"):
            if expected not in hints:
                failures.append(f"xprop does not show {expected!r}:\n{hints}")

        shot = os.path.join(outdir, "gauss-screenshot.png")

        def painted():
            subprocess.run(["import", "-window", window, shot], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # A spot of bare window background between the tables.
            return os.path.exists(shot) and pixel(shot, 395, 290) in ("srgb(0,128,0)", "rgb(0,128,0)")

        try:
            wait_for(painted, 10, "the green background")
        except AssertionError as e:
            failures.append(f"{e}; pixel is {pixel(shot, 395, 290) if os.path.exists(shot) else 'n/a'}")
        print(f"screenshot: {shot}")

        if app.poll() is not None:
            failures.append(f"the program ended by itself with status {app.returncode}")
        else:
            protocols = run(env, "xprop", "-id", window, "WM_PROTOCOLS")
            if "WM_DELETE_WINDOW" not in protocols:
                failures.append(f"the window does not take WM_DELETE_WINDOW: {protocols}")
            send_delete_window(x11, display, int(window, 16))
            try:
                status = app.wait(EXIT_TIMEOUT)
                print(f"closed: the program ended with status {status}")
                if status != 0:
                    failures.append(f"closed, the program ended with status {status}, expected 0")
            except subprocess.TimeoutExpired:
                print(run(env, "xwininfo", "-root", "-tree"))
                failures.append(f"closed, the program was still running after {EXIT_TIMEOUT} s")
    finally:
        stop(app, "gauss")
        stop(xvfb, "Xvfb")

    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main())
