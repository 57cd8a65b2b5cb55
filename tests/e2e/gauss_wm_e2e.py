#!/usr/bin/env python3
"""Starts the built program under a real window manager (openbox on its own Xvfb display) and
checks that the window is centred by its outer size, the manager's frame included: the frame's
left = (screen width - frame width) / 2 and its top likewise. The window must appear there at
once: from the moment it is first viewable, its place never changes (no jump once the manager
has framed it). Then it makes the solve command fail as a user would (N = 1, coefficient 0, right
side 1, a click on Rechne) and checks the "Fehler" dialog that says "keine Lösung!" in the same
way: centred on the screen by its frame, in its place from the first moment. So is the error
box that a cell which is no number brings up.

Then the long work: a pasted block of LONG_N equations and a solve of it. The solve's progress
dialog has a caption of its own, is modal to the window manager and is centred by its frame. A
click on the main window during the solve brings the dialog forward with the keyboard, and
Escape then cancels the solve; the main window's close box still ends the program during a
solve.

At Qt scale factors 2 and 1.5 the main window and "Fehler" are centred as well: the manager's
frame is in screen pixels, the program's places in logical ones; a place is allowed to miss the
centre by the one screen pixel that whole logical pixels cannot reach.

    gauss_wm_e2e.py <path to gauss>

Exit status 0 on success, 1 on a failed check, 77 (skipped) when Xvfb, openbox or the X11 tools
are missing.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

from xvfb_session import (SKIP, SolveHold, missing_tool, run, start_xvfb, stop, verdict,
                          wait_for)

SCREEN = (1280, 1024)
CLIENT = (799, 341)
# The long work: a system this large is pasted in steps and solved on worker threads, the solve
# held by the test (xvfb_session.SolveHold) while it looks at the dialog. The program runs on
# two processors.
LONG_N = 3000
PROCESSORS = 2
# How long a window is watched after it first became viewable.
WATCH = 1.0
# Client coordinates of what the test clicks: the selector's text, the first body cell of FeldA
# and of FeldB (below the header row, right of the header column), the solve button.
SELECTOR = (231, 307)
FELD_A_11 = (115, 55)
FELD_B_11 = (718, 55)
FELD_A_21 = (FELD_A_11[0] + 64, FELD_A_11[1])
RECHNE = (364, 312)


def window_named(env, pattern):
    ids = run(env, "xdotool", "search", "--onlyvisible", "--name", pattern).split()
    return ids[0] if ids else None


def atoms(env, window, prop):
    """The atom names of a window's property, such as _NET_WM_STATE."""
    return set(re.findall(r"_NET_WM_[A-Z_]+", run(env, "xprop", "-id", window, prop)
                          .partition("=")[2]))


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


def check_centred(env, what, window, places, failures, screen=SCREEN, slack=0):
    """Checks that `window` never moved while watched and that its frame is centred on the
    screen, to within `slack` screen pixels; there is no panel on the display, so the work area
    is the whole screen."""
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
    centre = ((screen[0] - frame[0]) // 2, (screen[1] - frame[1]) // 2)
    print(f"{what}: frame at {outer}, centred would be {centre}")
    if abs(outer[0] - centre[0]) > slack or abs(outer[1] - centre[1]) > slack:
        failures.append(f"{what}: frame at {outer}, expected the screen centre {centre}")
    if extents == (0, 0, 0, 0):
        failures.append(f"openbox drew no frame around {what}, so the test shows nothing")


def click(env, window, x, y):
    """A left click at (x, y), in logical pixels, of the window's client area."""
    scale = float(env.get("QT_SCALE_FACTOR", "1"))
    run(env, "xdotool", "mousemove", "--sync", "--window", window, str(round(x * scale)),
        str(round(y * scale)), "click", "1")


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


def set_dimension(env, window, n):
    """The selector's text replaced by `n`, as typed."""
    click(env, window, SELECTOR[0], SELECTOR[1])
    run(env, "xdotool", "key", "--clearmodifiers", "ctrl+a")
    run(env, "xdotool", "type", str(n))


def check_error_box(env, window, failures):
    """A cell that holds no number, then Rechne: the error box, captioned with the application
    title, centred by its frame. N is 1 from the error dialog before."""
    click(env, window, FELD_A_11[0], FELD_A_11[1])
    run(env, "xdotool", "type", "x")
    run(env, "xdotool", "key", "Return")
    click(env, window, RECHNE[0], RECHNE[1])
    box = wait_for(lambda: window_named(env, "^gauss$"), 20, "the error box")
    check_centred(env, "the error box", box, watch_places(env, box), failures)
    run(env, "xdotool", "key", "--window", box, "Return")
    wait_for(lambda: window_named(env, "^gauss$") is None, 10, "the error box to close")


def paste_block(env, window, cell, back, text):
    """`text` on the clipboard, pasted with Ctrl+V at the cell that the key `back` goes to from
    `cell`: a click on the current cell would open its editor, so the cell beside it is clicked
    and the grid goes back by one, still browsing. Returns once the paste has ended."""
    clip = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], env=env,
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    clip.communicate(text.encode())
    # xclip owns the clipboard once it has read its input and gone to the background; then it
    # answers which forms it offers.
    wait_for(lambda: "STRING" in run(env, "xclip", "-selection", "clipboard", "-o", "-t",
                                     "TARGETS"), 30, "xclip to own the clipboard")
    click(env, window, cell[0], cell[1])
    run(env, "xdotool", "key", back, "ctrl+v")
    # A long paste shows its dialog after half a second and takes input again once it is gone.
    time.sleep(1)
    wait_for(lambda: window_named(env, "^Zellen einf") is None, 120, "the paste's end")


def closable(env, window):
    """Whether the window lets the manager close it: the Motif hints' functions (flags, then
    functions; bit 0 of the flags says they count) hold "all" or "close"."""
    values = re.findall(r"0x[0-9a-f]+", run(env, "xprop", "-id", window, "_MOTIF_WM_HINTS"))
    if len(values) < 2 or not int(values[0], 16) & 1:
        return True
    return bool(int(values[1], 16) & (0x1 | 0x20))


def check_progress_dialog(env, what, caption, failures):
    """The progress dialog: its own caption, modal to the manager, centred, closable (the work
    may be cancelled). Returns its window id."""
    dialog = wait_for(lambda: window_named(env, f"^{caption}"), 30, what)
    check_centred(env, what, dialog, watch_places(env, dialog), failures)
    state = atoms(env, dialog, "_NET_WM_STATE")
    print(f"{what}: _NET_WM_STATE {sorted(state)}")
    if "_NET_WM_STATE_MODAL" not in state:
        failures.append(f"{what} is not modal to the window manager: {sorted(state)}")
    if not closable(env, dialog):
        failures.append(f"{what} cannot be closed by the window manager")
    return dialog


def long_work(env, window, failures, hold):
    """A system of LONG_N equations pasted into FeldA and FeldB (a paste writes beyond the
    table's size), then N = LONG_N typed into the selector and Rechne clicked, which leaves the
    selector's text as it is; a click on the main window during the solve, then Escape. The
    solve is held (`hold`) until Escape cancels it, however fast the machine."""
    set_dimension(env, window, 10)
    paste_block(env, window, FELD_A_21, "Left", "\n".join(
        "\t".join("4000" if c == r else "1" for c in range(LONG_N)) for r in range(LONG_N)))
    paste_block(env, window, (FELD_B_11[0], FELD_B_11[1] + 24), "Up", "\n".join("1" * LONG_N))
    set_dimension(env, window, LONG_N)
    click(env, window, RECHNE[0], RECHNE[1])
    dialog = check_progress_dialog(env, "the solve dialog", "Gleichungssystem l", failures)
    if not hold.held(1):
        failures.append("the solve dialog was watched while the solve was not held")
    click(env, window, FELD_A_11[0], FELD_A_11[1])
    try:
        wait_for(lambda: run(env, "xdotool", "getactivewindow").strip() == dialog, 5,
                 "the solve dialog to come forward")
    except AssertionError:
        failures.append("a click on the main window during the solve left the dialog behind")
    run(env, "xdotool", "key", "Escape")
    try:
        wait_for(lambda: window_named(env, "^Gleichungssystem l") is None, 10,
                 "Escape to cancel the solve")
    except AssertionError as e:
        failures.append(str(e))


def close_during_solve(env, window, app, failures, hold):
    """The main window's close box clicked while a solve runs and its dialog, modal to the
    manager, is up: the program ends, with status 0."""
    click(env, window, RECHNE[0], RECHNE[1])
    wait_for(lambda: window_named(env, "^Gleichungssystem l"), 30, "the solve dialog again")
    hold.wait_held(2)
    _, x, y, width, _ = client_place(env, window)
    left, right, top, _ = frame_extents(env, window)
    # openbox's close button: the title bar's last button, at its right end.
    run(env, "xdotool", "mousemove", "--sync", str(x + width + right - 10), str(y - top // 2),
        "click", "1")
    try:
        status = app.wait(10)
    except subprocess.TimeoutExpired:
        failures.append("the main window's close box did not end the program during a solve")
        return
    print(f"closed during a solve: exit status {status}")
    if status != 0:
        failures.append(f"closed during a solve, the program ended with status {status}")


def session(program, scale, failures, hold):
    """The program on a display of its own under openbox at Qt scale factor `scale`, its long
    solves held by `hold`."""
    screen = (SCREEN[0], SCREEN[1]) if scale == 1 else (2560, 1600)
    slack = 0 if scale == 1 else 1
    xvfb, display = start_xvfb(screen)
    manager = app = None
    try:
        env = dict(os.environ, DISPLAY=f":{display}", QT_QPA_PLATFORM="xcb",
                   QT_SCALE_FACTOR=str(scale))
        for name in ("WAYLAND_DISPLAY", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                     "QT_ENABLE_HIGHDPI_SCALING"):
            env.pop(name, None)
        wait_for(lambda: "Window id" in run(env, "xwininfo", "-root"), 10, "the X server")
        manager = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: "window id" in run(env, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                 10, "openbox")
        command = [program]
        if scale == 1:
            command = ["taskset", "-c", ",".join(
                str(c) for c in sorted(os.sched_getaffinity(0))[:PROCESSORS]), program]
        app = subprocess.Popen(command, env=hold.env(env))
        window = wait_for(lambda: window_named(env, "Gaussverfahren"), 60, "the main window")
        places = watch_places(env, window)
        client = (int(CLIENT[0] * scale + 0.5), int(CLIENT[1] * scale + 0.5))
        if places and places[-1][2:] != client:
            failures.append(f"scale {scale}: client area {places[-1][2:]}, expected {client}")
        check_centred(env, f"the main window at scale {scale}", window, places, failures,
                      screen, slack)

        provoke_no_solution(env, window)
        dialog = wait_for(lambda: window_named(env, "^Fehler$"), 20, "the error dialog")
        check_centred(env, f"the error dialog at scale {scale}", dialog,
                      watch_places(env, dialog), failures, screen, slack)
        if scale == 1:
            run(env, "xdotool", "key", "--window", dialog, "Return")
            wait_for(lambda: window_named(env, "^Fehler$") is None, 10, "the error dialog to close")
            check_error_box(env, window, failures)
            long_work(env, window, failures, hold)
            close_during_solve(env, window, app, failures, hold)
            return
        if app.poll() is not None:
            failures.append(f"scale {scale}: the program ended by itself with status "
                            f"{app.returncode}")
    except AssertionError as e:
        failures.append(f"scale {scale}: {e}")
    finally:
        stop(app, "gauss")
        stop(manager, "openbox")
        stop(xvfb, "Xvfb")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    if missing_tool(("Xvfb", "openbox", "xwininfo", "xprop", "xdotool", "xclip", "taskset")):
        return SKIP
    failures = []
    for scale in (1, 2, 1.5):
        with tempfile.TemporaryDirectory(prefix="gauss-solve-hold-") as folder:
            session(program, scale, failures, SolveHold(folder))
    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main())
