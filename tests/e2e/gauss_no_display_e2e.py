#!/usr/bin/env python3
"""Starts the built program where it has no display: without DISPLAY, and with a DISPLAY that
names no X server. Each time it must say in German on stderr which display it could not open,
print none of Qt's English start-up lines, and end by itself with exit status 1: no abort
(SIGABRT), so no core file.

    gauss_no_display_e2e.py <path to gauss>

Exit status 0 on success, 1 on a failed check.
"""
import os
import resource
import subprocess
import sys
import tempfile

from xvfb_session import unserved_display, verdict


def allow_core():
    # Were the program to abort, the kernel would be allowed to write a core file for it.
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


def start(program, env, folder):
    return subprocess.run([program], env=env, cwd=folder, capture_output=True, timeout=30,
                          preexec_fn=allow_core)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    held, missing = unserved_display()
    try:
        return check(program, missing)
    finally:
        held.close()


def check(program, missing):
    base = {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY")}
    cases = [
        # The desktop's default platform, no display named at all.
        ("no DISPLAY", dict(base), ["Keine Anzeige angegeben (DISPLAY ist nicht gesetzt)"]),
        ("empty DISPLAY", dict(base, DISPLAY=""), ["Keine Anzeige angegeben (DISPLAY ist leer)"]),
        ("missing server", dict(base, DISPLAY=missing, QT_QPA_PLATFORM="xcb"),
         [f"Die Anzeige „{missing}“ lässt sich nicht öffnen."]),
    ]
    failures = []
    for name, env, expected in cases:
        with tempfile.TemporaryDirectory() as folder:
            result = start(program, env, folder)
            err = result.stderr.decode("utf-8", errors="replace")
            print(f"{name}: status {result.returncode}, stderr {err!r}")
            if result.returncode != 1:
                failures.append(f"{name}: exit status {result.returncode}, expected 1")
            for text in expected:
                if text not in err:
                    failures.append(f"{name}: stderr does not say {text!r}")
            if not err.startswith(os.path.basename(program) + ": "):
                failures.append(f"{name}: the message does not start with the program's name")
            for english in ("qt.qpa", "could not connect", "This application failed"):
                if english in err:
                    failures.append(f"{name}: Qt's English line {english!r} is shown")
            cores = [f for f in os.listdir(folder) if f.startswith("core")]
            if cores:
                failures.append(f"{name}: core files {cores}")
    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main())
