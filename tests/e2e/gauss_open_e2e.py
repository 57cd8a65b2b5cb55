#!/usr/bin/env python3
"""Starts the built program as the desktop does for a file, `gauss FILE`, on its own Xvfb
display with a German locale, and checks that it opened the file: the file is written with
semicolons, as programs on such a desktop write it, with a byte-order mark, CRLF line ends,
empty fields after the last cell and an empty last line; Ctrl+S then writes the tables back to
the same file in the type it was opened with, which must hold the three equations in the plain
form. Then `gauss MISSING` must
show the German error in a message box while the window stays up.

    gauss_open_e2e.py <path to gauss>

Exit status 0 on success, 1 on a failed check, 77 (skipped) when Xvfb or the X11 tools are
missing.
"""
import os
import subprocess
import sys
import tempfile
import time

from xvfb_session import (SKIP, missing_tool, run, start_xvfb, stop, verdict, wait_for,
                          x11_env)

WRITTEN = b"\xef\xbb\xbf1;2;5;4;;\r\n3;1;4;11;\r\n-2;5;9;-7\r\n\r\n"
SAVED = b"1;2;5;4\n3;1;4;11\n-2;5;9;-7\n"


def window_named(env, words):
    for line in run(env, "xwininfo", "-root", "-tree").splitlines():
        if all(w in line for w in words):
            return line.split()[0]
    return None


def main_window(env):
    return window_named(env, ("Gaussverfahren f", "lineare Gleichungssysteme"))


def start(program, path, env):
    # The program alone reads the German locale (Qt takes it from the variables); the X tools
    # keep theirs, which need not be installed for the C library.
    app = subprocess.Popen([program, path], env=dict(env, LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8"))
    wait_for(lambda: main_window(env), 60, "the main window")
    return app


def end(app):
    if app.poll() is None:
        app.terminate()
        try:
            app.wait(5)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    if missing_tool(("Xvfb", "xwininfo", "xdotool")):
        return SKIP

    xvfb, display = start_xvfb()
    failures = []
    try:
        env = x11_env(display)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "Gleichungssystem.csv")
            with open(path, "wb") as f:
                f.write(WRITTEN)
            app = start(program, path, env)
            try:
                window = main_window(env)
                # No window manager: the window gets the focus from the X server directly.
                run(env, "xdotool", "windowfocus", "--sync", window)
                # Qt takes the focus a moment after the X server has given it, so a key may
                # still go nowhere: Ctrl+S again until the save shows (a second save writes the
                # same text), for as long as only a fault takes.
                saved = lambda: open(path, "rb").read() == SAVED
                deadline = time.monotonic() + 60
                while not saved() and time.monotonic() < deadline:
                    run(env, "xdotool", "key", "--clearmodifiers", "ctrl+s")
                    answer = time.monotonic() + 2
                    while not saved() and time.monotonic() < answer:
                        time.sleep(0.05)
                if not saved():
                    failures.append(f"after Ctrl+S the file holds {open(path, 'rb').read()!r}, "
                                    f"expected {SAVED!r}")
                if sorted(os.listdir(folder)) != ["Gleichungssystem.csv"]:
                    failures.append(f"the folder holds {sorted(os.listdir(folder))}")
            finally:
                end(app)

            missing = os.path.join(folder, "fehlt.csv")
            app = start(program, missing, env)
            try:
                # The message box has the application title, the executable's name, as its
                # caption; the hidden window of that name has no class.
                wait_for(lambda: window_named(env, ('"gauss": ("gauss" "gauss")',)), 20,
                         "the error box")
                if app.poll() is not None:
                    failures.append("the program ended after the error")
            except AssertionError as e:
                failures.append(str(e))
            finally:
                end(app)
    finally:
        stop(xvfb, "Xvfb")
    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main())
