#!/usr/bin/env python3
"""The main window's controls have no X windows of their own, before and after the long-work
dialog has shown: on its own Xvfb display under openbox, the program opens a system of 2000
equations given on its command line (on one processor, so that the solve lasts well beyond the
half second after which the progress dialog appears), Ctrl+Return from the X keyboard solves
it, and once the dialog „Gleichungssystem lösen“ has come and gone the main window must still
have no child windows. Qt gives every sibling of a widget that is made native an X window of
its own, and the dialog's siblings are the main window's controls.

    gauss_native_windows_e2e.py <path to gauss>

Exit status 0 on success, 1 on a failed check, 77 (skipped) when Xvfb, openbox or the X11 tools
are missing.
"""
import os
import subprocess
import sys
import tempfile

from xvfb_session import (SKIP, missing_tool, run, start_xvfb, stop, verdict, wait_for,
                          x11_env)

N = 2000
# The dialog's caption „Gleichungssystem lösen“, as a pattern without its umlaut: xdotool
# matches names in the locale of the test, which need not be a UTF-8 one.
DIALOG = "^Gleichungssystem l.+sen$"


def windows(env, name):
    """The ids of the windows whose name matches `name`."""
    return run(env, "xdotool", "search", "--name", name).split()


def main_window(env):
    found = windows(env, "Gaussverfahren")
    return found[0] if found else None


def children(env, window):
    """The lines of `window`'s child windows, as xwininfo lists them."""
    out = run(env, "xwininfo", "-children", "-id", window)
    return [line.strip() for line in out.splitlines() if line.strip().startswith("0x")]


def write_system(path):
    # Diagonally dominant: a solution exists, and the solve is the whole elimination.
    with open(path, "w") as f:
        for r in range(N):
            f.write(";".join(str(N if r == c else (r + c) % 7) for c in range(N + 1)) + "\n")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    if missing_tool(("Xvfb", "openbox", "xwininfo", "xdotool", "xprop", "taskset")):
        return SKIP
    failures = []
    xvfb, display = start_xvfb()
    wm = app = None
    try:
        env = x11_env(display)
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: "window id" in run(env, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                 20, "openbox")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "gross.csv")
            write_system(path)
            cpu = str(sorted(os.sched_getaffinity(0))[0])
            app = subprocess.Popen(["taskset", "-c", cpu, program, path],
                                   env=dict(env, LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8"))
            window = wait_for(lambda: main_window(env), 60, "the main window")
            before = children(env, window)
            if before:
                failures.append(f"at start the main window has child windows: {before}")
            run(env, "xdotool", "windowactivate", "--sync", window)

            # Ctrl+Return until the solve's dialog shows: while the file is still being opened
            # the key is held back.
            def solving():
                if windows(env, DIALOG):
                    return True
                run(env, "xdotool", "key", "--clearmodifiers", "ctrl+Return")
                return bool(windows(env, DIALOG))
            wait_for(solving, 120, "the progress dialog")
            wait_for(lambda: not windows(env, DIALOG), 240, "the solve's end")
            after = children(env, window)
            print(f"child windows of the main window after the dialog: {len(after)}")
            if after:
                failures.append(f"after the progress dialog the main window has {len(after)} "
                                f"child windows: {after}")
            if app.poll() is not None:
                failures.append(f"the program ended with status {app.returncode}")
    finally:
        stop(app, "gauss")
        stop(wm, "openbox")
        stop(xvfb, "Xvfb")
    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main())
