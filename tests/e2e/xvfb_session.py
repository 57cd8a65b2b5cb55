"""What the end-to-end tests share: a private Xvfb display, waiting on a condition with a
deadline, ending a process that was started, running a tool for its output, skipping for a
missing tool and the verdict.

    xvfb, display = start_xvfb((1280, 1024))    # Xvfb picks a free display number, e.g. 3
    held, missing = unserved_display()           # ":1000", which no server can take meanwhile
    wait_for(lambda: window_up(), 10, "the main window")
    stop(xvfb, "Xvfb")                           # SIGTERM, after 5 s SIGKILL
    run(env, "xwininfo", "-root", "-tree")       # the tool's standard output, as text
    if missing_tool(("Xvfb", "xdotool")): return SKIP
    return verdict(failures)                     # prints each as "FAIL: ...", 1 or 0

    python3 xvfb_session.py PROGRAM ARGS...      # PROGRAM on a display of its own (as xvfb-run)
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

# CTest's SKIP_RETURN_CODE for these tests: a tool the check needs is not installed.
SKIP = 77


def missing_tool(tools):
    """The first of `tools` not found on PATH, announced as the reason to skip; None when all
    are there."""
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed")
            return tool
    return None


def run(env, *args):
    """The standard output of `args` run in `env`, as text; undecodable bytes replaced."""
    return subprocess.run(args, env=env, capture_output=True, text=True, errors="replace").stdout


def verdict(failures):
    """Prints each failure and gives the exit status: 1 when there was one, else 0."""
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


def start_xvfb(screen=(1280, 1024)):
    """Starts Xvfb on a display number it picks itself and hands back on a pipe (-displayfd):
    the server takes the first number whose sockets it can bind, so another program's server,
    a second test run or a server still ending can never share it, and no lock or counter of
    the tests' own is needed. It never resets: a server resets when its last client leaves and
    drops a connection that arrives meanwhile, so a program started just as a tool (xdotool,
    dbus-send's bus launcher) disconnects would find no display, on a busy machine now and then.
    Returns the process and the display number; end it with stop()."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             f"{screen[0]}x{screen[1]}x24", "-nolisten", "tcp", "-noreset", "-br"],
                            pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    # The number is written once the server listens; a server that fails closes the pipe.
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.wait()
        raise RuntimeError("Xvfb did not start")
    return xvfb, int(number)


def unserved_display():
    """A display that no X server can serve while the returned socket is open: its abstract
    socket name bound by the test itself and not listening, so a client's connection is
    refused and a server's bind fails. The first free number from 1000 up, as the kernel
    answers, never a fixed one. Returns (socket, ":number"); close the socket after use."""
    for number in range(1000, 60000):
        held = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            held.bind(f"\0/tmp/.X11-unix/X{number}")
        except OSError:
            held.close()
            continue
        if os.path.exists(f"/tmp/.X11-unix/X{number}"):
            held.close()
            continue
        return held, f":{number}"
    raise RuntimeError("no display number is free")


def x11_env(display):
    """The environment of a program shown on `display` through X11, never on a Wayland
    compositor the test runs under."""
    env = dict(os.environ, DISPLAY=f":{display}", QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    return env


# The least time any wait is given before it fails: what takes a millisecond on an idle machine
# (a window mapped, a bus name taken) can take seconds on two busy cores, and only a fault takes
# this long.
LEAST_WAIT = 30


def wait_for(predicate, timeout, what, pump=None):
    """The first true result of `predicate`, polled every 50 ms; `pump` runs before each poll
    (an event loop that must deliver what is awaited). AssertionError after `timeout` s, or
    LEAST_WAIT s when that is longer."""
    deadline = time.monotonic() + max(timeout, LEAST_WAIT)
    while time.monotonic() < deadline:
        if pump:
            pump()
        result = predicate()
        if result:
            return result
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def stop(process, name):
    """Ends `process` if it still runs: SIGTERM, and SIGKILL when that takes over 5 s."""
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        print(f"{name} did not end on SIGTERM; killed")
        process.kill()
        process.wait()


class SolveHold:
    """Holds the program's long solves until the test lets each go, so that what the test does
    during one meets it still running on any machine (solve_hold_preload.cpp, preloaded into
    the program). CTest names the library in GAUSS_SOLVE_HOLD_LIBRARY.

        hold = SolveHold(folder)                    # a folder of the test's own
        app = subprocess.Popen([program], env=hold.env(env))
        ... Rechne at N = 2000
        hold.wait_held(1, 30)                       # the first long solve waits
        ... act while it runs
        hold.release(1)                             # and it goes on
    """

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.library = os.environ.get("GAUSS_SOLVE_HOLD_LIBRARY", "")
        if not os.path.exists(self.library):
            raise RuntimeError(f"no solve hold library at {self.library!r} "
                               "(GAUSS_SOLVE_HOLD_LIBRARY)")

    def env(self, env):
        """`env` with the hold preloaded. A library built with AddressSanitizer needs its
        runtime loaded first."""
        preload = [self.library]
        for line in run(env, "ldd", self.library).splitlines():
            words = line.split()
            if words and words[0].startswith("libasan") and len(words) > 2:
                preload.insert(0, words[2])
        return dict(env, LD_PRELOAD=" ".join(preload), GAUSS_TEST_SOLVE_HOLD=self.folder)

    def held(self, k=1):
        """Whether the k-th long solve has come to the hold."""
        return os.path.exists(os.path.join(self.folder, f"held-{k}"))

    def wait_held(self, k=1, timeout=60, pump=None):
        wait_for(lambda: self.held(k), timeout, f"long solve {k} to be held", pump)

    def release(self, k=1):
        open(os.path.join(self.folder, f"release-{k}"), "w").close()


def run_on_own_display(args):
    """`args` run on an Xvfb display of its own, 1024 x 768; its exit status."""
    xvfb, display = start_xvfb((1024, 768))
    try:
        return subprocess.run(args, env=dict(os.environ, DISPLAY=f":{display}")).returncode
    finally:
        stop(xvfb, "Xvfb")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(run_on_own_display(sys.argv[1:]))
