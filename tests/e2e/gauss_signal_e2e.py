#!/usr/bin/env python3
"""Ends the built program as the session does when it ends: with SIGTERM, and with SIGHUP
(the terminal or the login session going away), and as Ctrl+C in its terminal does: SIGINT. Each time the program, idle on its own Xvfb
display, must close its window and end by itself with exit status 0, not be killed by the
signal (status -15, -1 or -2 here).

    gauss_signal_e2e.py <path to gauss>

Exit status 0 on success, 1 on a failed check, 77 (skipped) when Xvfb or xwininfo is missing.
"""
import signal
import subprocess
import sys

from xvfb_session import (SKIP, missing_tool, run, start_xvfb, stop, verdict, wait_for,
                          x11_env)

# How long the program may take to end after the signal.
EXIT_TIMEOUT = 5


def window_up(env):
    # The part of the caption without the umlaut, whichever way xwininfo prints it.
    tree = run(env, "xwininfo", "-root", "-tree")
    return "Gaussverfahren f" in tree and "lineare Gleichungssysteme" in tree


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    if missing_tool(("Xvfb", "xwininfo")):
        return SKIP

    xvfb, display = start_xvfb()
    failures = []
    try:
        env = x11_env(display)
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            app = subprocess.Popen([program], env=env)
            try:
                wait_for(lambda: window_up(env), 60, "the main window")
                app.send_signal(sig)
                try:
                    status = app.wait(EXIT_TIMEOUT)
                except subprocess.TimeoutExpired:
                    failures.append(f"{sig.name}: still running after {EXIT_TIMEOUT} s")
                    continue
                print(f"{sig.name}: the program ended with status {status}")
                if status != 0:
                    failures.append(f"{sig.name}: exit status {status}, expected 0")
            finally:
                if app.poll() is None:
                    app.kill()
                    app.wait()
    finally:
        stop(xvfb, "Xvfb")

    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main())
