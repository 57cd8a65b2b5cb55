"""What the end-to-end tests share: a private Xvfb display, waiting on a condition with a
deadline, ending a process that was started, running a tool for its output, skipping for a
missing tool and the verdict.

    xvfb, display = start_xvfb((1280, 1024))    # Xvfb picks a free display number, e.g. 99
    wait_for(lambda: window_up(), 10, "the main window")
    stop(xvfb, "Xvfb")                           # SIGTERM, after 5 s SIGKILL
    run(env, "xwininfo", "-root", "-tree")       # the tool's standard output, as text
    if missing_tool(("Xvfb", "xdotool")): return SKIP
    return verdict(failures)                     # prints each as "FAIL: ...", 1 or 0
"""
import contextlib
import fcntl
import os
import shutil
import signal
import subprocess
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


# Held, machine-wide, while an X server starts and while one ends: a server that ends gives up
# its display number before it removes its socket, so a server starting in that moment (in
# another test run on the same machine: CTest's RESOURCE_LOCK covers one run only) can take
# the number and lose its socket to the old one, and its clients find no display.
X_SERVER_LOCK = "/tmp/gauss-tests-x-server.lock"


@contextlib.contextmanager
def x_server_change():
    fd = os.open(X_SERVER_LOCK, os.O_RDONLY | os.O_CREAT | os.O_NOFOLLOW, 0o666)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        yield
    finally:
        os.close(fd)


def start_xvfb(screen=(1280, 1024)):
    """Starts Xvfb on a display number it picks itself (-displayfd), so parallel runs never
    race for one; returns the process and the display number. End it with stop()."""
    with x_server_change():
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 f"{screen[0]}x{screen[1]}x24", "-nolisten", "tcp", "-br"],
                                pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xvfb.x_server = True
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            xvfb.wait()
            raise RuntimeError("Xvfb did not start")
    return xvfb, int(number)


def x11_env(display):
    """The environment of a program shown on `display` through X11, never on a Wayland
    compositor the test runs under."""
    env = dict(os.environ, DISPLAY=f":{display}", QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    return env


def wait_for(predicate, timeout, what, pump=None):
    """The first true result of `predicate`, polled every 50 ms; `pump` runs before each poll
    (an event loop that must deliver what is awaited). AssertionError after `timeout` s."""
    deadline = time.monotonic() + timeout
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
    ending = x_server_change() if getattr(process, "x_server", False) else contextlib.nullcontext()
    with ending:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            print(f"{name} did not end on SIGTERM; killed")
            process.kill()
            process.wait()
