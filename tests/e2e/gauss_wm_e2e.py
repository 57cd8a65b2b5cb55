#!/usr/bin/env python3
"""Starts the built program under a real window manager (openbox on its own Xvfb display) and
checks that the window is centred by its outer size, the manager's frame included: the frame's
left = (screen width - frame width) / 2 and its top likewise. The window must appear there at
once: from the moment it is first viewable, its place never changes (no jump once the manager
has framed it). Then it makes the solve command fail as a user would (N = 1, coefficient 0, right
side 1, a click on Rechne) and checks the "Fehler" dialog that says "keine Lösung!" in the same
way: centred on the screen by its frame, in its place from the first moment.

    gauss_wm_e2e.py <path to gauss>

Exit status 0 on success, 1 on a failed check, 77 (skipped) when Xvfb, openbox or the X11 tools
are missing.
"""
import os
import re
import subprocess
import sys
import time

from xvfb_session import SKIP, missing_tool, run, start_xvfb, stop, verdict, wait_for

SCREEN = (1280, 1024)
CLIENT = (799, 341)
# How long a window is watched after it first became viewable.
WATCH = 1.0
# Client coordinates of what the test clicks: the selector's text, the first body cell of FeldA
# and of FeldB (below the header row, right of the header column), the solve button.
SELECTOR = (231, 307)
FELD_A_11 = (115, 55)
FELD_B_11 = (718, 55)
RECHNE = (364, 312)


def window_named(env, pattern):
    ids = run(env, "xdotool", "search", "--name", pattern).split()
    return ids[0] if ids else None


def client_place(env, window):
    """(viewable, left, top, width, height) of the client area in screen coordinates."""
    info = run(env, "xwininfo", "-id", window)
    values = [re.search(rf"{key}:\s+(-?\d+)", info)
              for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    if not all(values):
        return None
    return ("IsViewable" in info, *(int(v.group(1)) for v in values))


def watch_places(env, window):
    """Every place (left, top, width, height) the client area takes while viewable, until WATCH s
    after it first was."""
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
    return places


def frame_extents(env, window):
    """(left, right, top, bottom) that the manager reports, or None while it has not framed."""
    m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", run(env, "xprop", "-id", window,
                                                       "_NET_FRAME_EXTENTS"))
    return tuple(int(v) for v in m.groups()) if m else None


def check_centred(env, what, window, places, failures):
    """Checks that `window` never moved while watched and that its frame is centred on the
    screen; there is no panel on the display, so the work area is the whole screen."""
    extents = wait_for(lambda: frame_extents(env, window), 10, f"the frame extents of {what}")
    left, right, top, bottom = extents
    if not places:
        failures.append(f"{what} never became viewable")
        return
    x, y, width, height = places[-1]
    frame = (width + left + right, height + top + bottom)
    print(f"{what}: frame extents {extents}, frame {frame[0]}x{frame[1]}, client places {places}")
    if len(places) > 1:
        failures.append(f"{what} moved after it was shown: {places}")
    outer = (x - left, y - top)
    centre = ((SCREEN[0] - frame[0]) // 2, (SCREEN[1] - frame[1]) // 2)
    print(f"{what}: frame at {outer}, centred would be {centre}")
    if outer != centre:
        failures.append(f"{what}: frame at {outer}, expected the screen centre {centre}")
    if extents == (0, 0, 0, 0):
        failures.append(f"openbox drew no frame around {what}, so the test shows nothing")


def click(env, window, x, y):
    """A left click at (x, y) of the window's client area."""
    run(env, "xdotool", "mousemove", "--sync", "--window", window, str(x), str(y), "click", "1")


def provoke_no_solution(env, window):
    """N = 1 typed into the selector, 0 into FeldA [1, 1] and 1 into FeldB [1, 1], then a click
    on Rechne: the one pivot is 0, so the command shows "keine Lösung!"."""
    run(env, "xdotool", "windowactivate", "--sync", window)
    click(env, window, SELECTOR[0], SELECTOR[1])
    run(env, "xdotool", "key", "--clearmodifiers", "ctrl+a")
    run(env, "xdotool", "type", "1")
    for cell, text in ((FELD_A_11, "0"), (FELD_B_11, "1")):
        click(env, window, cell[0], cell[1])
        run(env, "xdotool", "type", text)
        run(env, "xdotool", "key", "Return")
    click(env, window, RECHNE[0], RECHNE[1])


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    if missing_tool(("Xvfb", "openbox", "xwininfo", "xprop", "xdotool")):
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
        window = wait_for(lambda: window_named(env, "Gaussverfahren"), 60, "the main window")
        places = watch_places(env, window)
        if places and places[-1][2:] != CLIENT:
            failures.append(f"client area {places[-1][2:]}, expected {CLIENT}")
        check_centred(env, "the main window", window, places, failures)

        provoke_no_solution(env, window)
        dialog = wait_for(lambda: window_named(env, "^Fehler$"), 20, "the error dialog")
        check_centred(env, "the error dialog", dialog, watch_places(env, dialog), failures)
        if app.poll() is not None:
            failures.append(f"the program ended by itself with status {app.returncode}")
    except AssertionError as e:
        failures.append(str(e))
    finally:
        stop(app, "gauss")
        stop(manager, "openbox")
        stop(xvfb, "Xvfb")

    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main())
