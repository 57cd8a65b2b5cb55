#!/usr/bin/env python3
"""Starts the built program under a real window manager (openbox on its own Xvfb display) and
checks that the window is centred by its outer size, the manager's frame included: the frame's
left = (screen width - frame width) / 2 and its top likewise. The window must appear there at
once: from the moment it is first viewable, its place never changes (no jump once the manager
has framed it).

    gauss_wm_e2e.py <path to gauss>

Exit status 0 on success, 1 on a failed check, 77 (skipped) when Xvfb, openbox or the X11 tools
are missing.
"""
import os
import re
import shutil
import subprocess
import sys
import time

from xvfb_session import start_xvfb, stop, wait_for

SCREEN = (1280, 1024)
CLIENT = (799, 341)
SKIP = 77
# How long the window is watched after it first became viewable.
WATCH = 1.0


def run(env, *args):
    return subprocess.run(args, env=env, capture_output=True, text=True, errors="replace").stdout


def main_window(env):
    ids = run(env, "xdotool", "search", "--name", "Gaussverfahren").split()
    return ids[0] if ids else None


def client_place(env, window):
    """(viewable, left, top) of the client area in screen coordinates."""
    info = run(env, "xwininfo", "-id", window)
    x = re.search(r"Absolute upper-left X:\s+(-?\d+)", info)
    y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)
    if not x or not y:
        return None
    return "IsViewable" in info, int(x.group(1)), int(y.group(1))


def frame_extents(env, window):
    """(left, right, top, bottom) that the manager reports, or None while it has not framed."""
    m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", run(env, "xprop", "-id", window,
                                                       "_NET_FRAME_EXTENTS"))
    return tuple(int(v) for v in m.groups()) if m else None


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    for tool in ("Xvfb", "openbox", "xwininfo", "xprop", "xdotool"):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed")
            return SKIP

    xvfb, display = start_xvfb(SCREEN)
    manager = app = None
    failures = []
    try:
        env = dict(os.environ, DISPLAY=f":{display}", QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        wait_for(lambda: "Window id" in run(env, "xwininfo", "-root"), 10, "the X server")
        manager = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: "window id" in run(env, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                 10, "openbox")
        app = subprocess.Popen([program], env=env)
        window = wait_for(lambda: main_window(env), 60, "the main window")

        # Every place the window takes while viewable, until WATCH s after it first was.
        places = []
        first_seen = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            place = client_place(env, window)
            if place and place[0]:
                first_seen = first_seen or time.monotonic()
                if not places or places[-1] != place[1:]:
                    places.append(place[1:])
            if first_seen and time.monotonic() - first_seen > WATCH:
                break
            time.sleep(0.005)
        extents = wait_for(lambda: frame_extents(env, window), 10, "the frame extents")
        left, right, top, bottom = extents
        frame = (CLIENT[0] + left + right, CLIENT[1] + top + bottom)
        print(f"frame extents {extents}, frame {frame[0]}x{frame[1]}, client places {places}")

        if not places:
            failures.append("the window never became viewable")
        else:
            if len(places) > 1:
                failures.append(f"the window moved after it was shown: {places}")
            x, y = places[-1]
            outer = (x - left, y - top)
            centre = ((SCREEN[0] - frame[0]) // 2, (SCREEN[1] - frame[1]) // 2)
            print(f"frame at {outer}, centred would be {centre}")
            if outer != centre:
                failures.append(f"frame at {outer}, expected the screen centre {centre}")
        if extents == (0, 0, 0, 0):
            failures.append("openbox drew no frame, so the test shows nothing")
        if app.poll() is not None:
            failures.append(f"the program ended by itself with status {app.returncode}")
    except AssertionError as e:
        failures.append(str(e))
    finally:
        stop(app, "gauss")
        stop(manager, "openbox")
        stop(xvfb, "Xvfb")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
