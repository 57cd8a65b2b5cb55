#!/usr/bin/env python3
"""The built program's command line as a user meets it. Without a display: --help prints the
usage on standard output and ends with 0, --version the name and version with 0, and an
unknown option, a file name that begins with "-", or two files print a German message and the
usage on standard error and end with 2 without starting the window (which would end with 1
here, having no display); a --help that cannot be written ends with 1. The options --help
lists are those of the manual page. Then on a private Xvfb display `gauss -- -x.csv` opens
the file named "-x.csv": Ctrl+S writes the tables back to it in the plain form.

    gauss_command_line_e2e.py <path to gauss> <version> <manual page>

Exit status 0 on success, 1 on a failed check, 77 (skipped) when Xvfb or the X11 tools are
missing.
"""
import os
import re
import subprocess
import sys
import tempfile

from gauss_open_e2e import SAVED, WRITTEN, end, main_window
from xvfb_session import SKIP, missing_tool, run, start_xvfb, stop, verdict, wait_for, x11_env


def options_of_help(text):
    return sorted(re.findall(r"^ +(--[a-z]*)", text, re.MULTILINE))


def options_of_manual(path):
    # The tags of OPTIONEN: ".TP" and then the option on the next line, in bold.
    page = open(path, encoding="utf-8").read()
    section = page.split(".SH OPTIONEN", 1)[1].split(".SH ", 1)[0]
    tags = re.findall(r"^\.TP\n\.B (\S+)", section, re.MULTILINE)
    return sorted(tag.replace("\\-", "-") for tag in tags if tag.startswith("\\-"))


def without_display(program, version, manual, folder):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY")}
    env["LC_ALL"] = "C.UTF-8"
    name = os.path.basename(program)
    usage_start = f"Aufruf: {name} [OPTION]… [DATEI]\n"
    failures = []

    def call(*args, stdout=subprocess.PIPE):
        result = subprocess.run([program, *args], env=env, cwd=folder, stdout=stdout,
                                stderr=subprocess.PIPE, timeout=30)
        out = (result.stdout or b"").decode("utf-8", errors="replace")
        err = result.stderr.decode("utf-8", errors="replace")
        print(f"{list(args)}: status {result.returncode}, stdout {out[:60]!r}, stderr {err[:90]!r}")
        return result.returncode, out, err

    status, out, err = call("--help")
    if (status, err) != (0, "") or not out.startswith(usage_start):
        failures.append(f"--help: status {status}, stdout {out!r}, stderr {err!r}")
    usage = out
    if options_of_help(usage) != options_of_manual(manual):
        failures.append(f"--help lists {options_of_help(usage)}, the manual page "
                        f"{options_of_manual(manual)}")

    status, out, err = call("--version")
    if (status, err) != (0, "") or out.splitlines()[:1] != [f"gauss {version}"]:
        failures.append(f"--version: status {status}, stdout {out!r}, stderr {err!r}")

    misuses = [
        (["--farbe"], "Unbekannte Option „--farbe“."),
        (["-x.csv"], "Unbekannte Option „-x.csv“."),
        (["a.csv", "b.csv"], "Zu viele Dateien: „b.csv“ (höchstens eine DATEI)."),
    ]
    for args, message in misuses:
        status, out, err = call(*args)
        if (status, out) != (2, "") or err != f"{name}: {message}\n\n{usage}":
            failures.append(f"{args}: status {status}, stdout {out!r}, stderr {err!r}")

    # A full disk: the text is not printed, and the status says so.
    with open("/dev/full", "wb") as full:
        status, _, err = call("--help", stdout=full)
    if status != 1 or not err.startswith(f"{name}: Schreibfehler: "):
        failures.append(f"--help into /dev/full: status {status}, stderr {err!r}")
    return failures


def dash_file(program, folder):
    """`gauss -- -x.csv` opens the file named "-x.csv" in the working folder."""
    if missing_tool(("Xvfb", "xwininfo", "xdotool")):
        return None
    path = os.path.join(folder, "-x.csv")
    with open(path, "wb") as f:
        f.write(WRITTEN)
    xvfb, display = start_xvfb()
    app = None
    try:
        env = x11_env(display)
        app = subprocess.Popen([program, "--", "-x.csv"], cwd=folder,
                               env=dict(env, LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8"))
        window = wait_for(lambda: main_window(env), 60, "the main window")

        def saved():
            # No window manager: the window gets the focus from the X server directly. Ctrl+S
            # again until it is seen: saving the same tables twice writes the same file.
            run(env, "xdotool", "windowfocus", "--sync", window)
            run(env, "xdotool", "key", "--clearmodifiers", "ctrl+s")
            return open(path, "rb").read() == SAVED

        try:
            wait_for(saved, 30, "the file saved")
        except AssertionError:
            return [f"after `gauss -- -x.csv` and Ctrl+S the file holds "
                    f"{open(path, 'rb').read()!r}, expected {SAVED!r}"]
        return []
    finally:
        if app is not None:
            end(app)
        stop(xvfb, "Xvfb")


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    program, version, manual = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory() as folder:
        failures = without_display(program, version, manual, folder)
    with tempfile.TemporaryDirectory() as folder:
        opened = dash_file(program, folder)
    if opened is None:
        return SKIP
    return verdict(failures + opened)


if __name__ == "__main__":
    sys.exit(main())
