"""A screen reader's session for the end-to-end tests: the program and Orca on one private Xvfb
display under openbox, on a D-Bus session and an AT-SPI bus of their own, with a
speech-dispatcher of the session's own that speaks through espeak-ng into ALSA's null device.
What Orca says is read from its debug log, one utterance per line "SPEECH OUTPUT: '...'".

    with OrcaSession(program, workdir) as orca:            # Orca has greeted the program
        mark = orca.mark()
        orca.keys("ctrl+Return")                           # keys from the X keyboard (xdotool)
        orca.wait_spoken(lambda u: "X1 3" in u, 10, mark)  # the utterance, or AssertionError
        orca.settle()                                      # no new utterance for QUIET s
        orca.spoken(mark)                                  # every utterance since `mark`

Everything the session starts is ended when it is left, also after a failure. A second Orca
of the same user (a developer's own, or another test's) does not stop this one: Orca's
launcher refuses to start beside one, and the session starts it without that check.

    python3 orca_session.py --orca ARGS...   # Orca's launcher, its debug log line-buffered
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time

from xvfb_session import start_xvfb, stop, wait_for

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
SPEECH_DISPATCHER = "speech-dispatcher"
ORCA_LAUNCHER = "/usr/bin/orca"
# Orca and pyatspi belong to the system's Python, which need not be the one running the test.
SYSTEM_PYTHON = "/usr/bin/python3"
TOOLS = ("Xvfb", "openbox", "localedef", "dbus-daemon", "dbus-send", "xdotool", "xprop",
         SPEECH_DISPATCHER, BUS_LAUNCHER, ORCA_LAUNCHER, SYSTEM_PYTHON)
LOCALE = "de_DE.UTF-8"
# Orca's speech is quiet for this long: it has said what the last step made it say. Generous, as
# a loaded machine delays Orca's events.
QUIET = 1.0

# Orca 43 writes "SPEECH OUTPUT: 'text'" and, after the closing quote, the voice's settings as
# {...} or, for text spoken in parts, as [{...}].
SPEECH_LINE = re.compile(r"SPEECH OUTPUT: '(.*)'(\[?\{.*\}\]?)?\s*$")

# Orca's settings for a test: speech only (no braille, no sounds), no key echo, no tutorial
# hints, the desktop keyboard layout (where-am-I on KP_Enter, flat review of the previous,
# current and next line on KP_7/8/9, which xdotool names KP_Home, KP_Up and KP_Page_Up: Num Lock
# is off).
ORCA_GENERAL = {
    "enableSpeech": True,
    "enableBraille": False,
    "enableBrailleMonitor": False,
    "enableSound": False,
    "enableKeyEcho": False,
    "enableEchoByCharacter": False,
    "enableEchoByWord": False,
    "enableTutorialMessages": False,
    "keyboardLayout": 1,
    "speechServerFactory": "orca.speechdispatcherfactory",
    "startingProfile": ["Default", "default"],
    "activeProfile": ["Default", "default"],
}

SPEECHD_CONF = """\
DefaultModule espeak-ng
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
AudioOutputMethod "alsa"
AudioALSADevice "null"
DefaultLanguage "de"
"""


def missing():
    """The first tool the session needs that is not installed, or None."""
    for tool in TOOLS:
        if shutil.which(tool) is None and not os.access(tool, os.X_OK):
            return tool
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import pyatspi, orca"], capture_output=True)
    return None if probe.returncode == 0 else "python3-pyatspi / orca for " + SYSTEM_PYTHON


class OrcaSession:
    """The whole session; see the module's description. `program_env` adds to the program's
    environment; `processors` pins the program to that many of the machine's processors; `hold`
    (an xvfb_session.SolveHold) holds the program's long solves until the test lets each go."""

    def __init__(self, program, workdir, program_env=None, processors=None, hold=None):
        self.program = program
        self.workdir = workdir
        self.program_env = program_env or {}
        self.processors = processors
        self.hold = hold
        self.processes = []  # (name, process), ended in reverse order
        self.app = None
        self.log_path = os.path.join(workdir, "orca-debug.log")
        self._log = None
        self._utterances = []
        self._tail = ""

    # --- starting and ending ------------------------------------------------------------

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for name, process in reversed(self.processes):
            if name == "orca" and process.poll() is None:
                # Orca takes seconds to shut down on SIGTERM; its log is written line by line
                # and nothing else of it is kept.
                process.kill()
                process.wait()
            stop(process, name)
        self.processes.clear()
        if self._log is not None:
            self._log.close()
            self._log = None
        return False

    def _german_locale(self):
        """A compiled de_DE.UTF-8 of the session's own: speech-dispatcher ends at once where
        the locale it is given does not exist, and a fresh machine has only C.UTF-8."""
        locales = os.path.join(self.workdir, "locales")
        target = os.path.join(locales, LOCALE)
        if not os.path.isdir(target):
            os.makedirs(locales, exist_ok=True)
            # Status 1 means warnings only; the locale is written all the same.
            subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", target],
                           capture_output=True)
            if not os.path.isdir(target):
                raise RuntimeError(f"localedef could not build {LOCALE}")
        return locales

    def _spawn(self, name, args, **kwargs):
        process = subprocess.Popen(args, env=kwargs.pop("env", self.env),
                                   stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                   stderr=kwargs.pop("stderr", subprocess.DEVNULL), **kwargs)
        self.processes.append((name, process))
        return process

    def _start(self):
        os.makedirs(self.workdir, exist_ok=True)
        xvfb, display = start_xvfb((1280, 1024))
        self.processes.append(("Xvfb", xvfb))
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                            "SPEECHD_ADDRESS", "XDG_RUNTIME_DIR", "LANGUAGE")}
        runtime = os.path.join(self.workdir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(DISPLAY=f":{display}", LANG=LOCALE, LC_ALL=LOCALE, XDG_RUNTIME_DIR=runtime,
                   HOME=self.workdir, XDG_CONFIG_HOME=os.path.join(self.workdir, "config"),
                   XDG_DATA_HOME=os.path.join(self.workdir, "data"),
                   XDG_CACHE_HOME=os.path.join(self.workdir, "cache"),
                   LOCPATH=self._german_locale(), NO_AT_BRIDGE="0", GTK_MODULES="")
        self.env = env

        # The session bus: dbus-daemon says its address on its first line.
        bus = self._spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork",
                                          "--print-address"], stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise RuntimeError("dbus-daemon gave no address")
        env["DBUS_SESSION_BUS_ADDRESS"] = address

        self._spawn("openbox", ["openbox", "--sm-disable"])
        self._spawn("at-spi-bus-launcher", [BUS_LAUNCHER, "--launch-immediately"])

        def a11y_bus_up():
            r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                               env=env, capture_output=True, text=True)
            return r.returncode == 0 and "unix:" in r.stdout
        wait_for(a11y_bus_up, 30, "the AT-SPI bus")
        wait_for(lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
            text=True).stdout, 20, "openbox")

        self._start_speech()
        self._start_program()
        self._start_orca()

    def _start_speech(self):
        conf = os.path.join(self.workdir, "speechd")
        os.makedirs(os.path.join(conf, "modules"), exist_ok=True)
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF)
        module_conf = "/etc/speech-dispatcher/modules/espeak-ng.conf"
        if os.path.exists(module_conf):
            shutil.copy(module_conf, os.path.join(conf, "modules"))
        socket = os.path.join(self.workdir, "speechd.sock")
        logs = os.path.join(self.workdir, "speechd-log")
        os.makedirs(logs, exist_ok=True)
        self._spawn("speech-dispatcher",
                    [SPEECH_DISPATCHER, "-s", "-t", "0", "-C", conf, "-c", "unix_socket",
                     "-l", "2", "-S", socket, "-L", logs],
                    stderr=open(os.path.join(logs, "stderr"), "w"))
        wait_for(lambda: os.path.exists(socket), 20, "speech-dispatcher's socket")
        self.env["SPEECHD_ADDRESS"] = f"unix_socket:{socket}"

    def _start_program(self):
        env = dict(self.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1", **self.program_env)
        if self.hold is not None:
            env = self.hold.env(env)
        args = [self.program]
        if self.processors:
            cpus = sorted(os.sched_getaffinity(0))[:self.processors]
            args = ["taskset", "-c", ",".join(str(c) for c in cpus)] + args
        self.app = self._spawn("gauss", args, env=env, stdout=None, stderr=None)
        wait_for(lambda: self.window_id() is not None, 60, "the main window")
        # On the bus before Orca starts, so that Orca finds it among the running programs.
        wait_for(self._program_on_bus, 30, "the program on the AT-SPI bus")

    def _program_on_bus(self):
        probe = ("import pyatspi\n"
                 "d = pyatspi.Registry.getDesktop(0)\n"
                 "print(any(d.getChildAtIndex(i) is not None and d.getChildAtIndex(i).name == "
                 "'gauss' for i in range(d.childCount)))\n")
        r = subprocess.run([SYSTEM_PYTHON, "-c", probe], env=self.env, capture_output=True,
                           text=True, timeout=30)
        return r.stdout.strip() == "True"

    def _start_orca(self):
        prefs = os.path.join(self.workdir, "orca-prefs")
        os.makedirs(prefs, exist_ok=True)
        profile = {"profile": ["Default", "default"], "pronunciations": {}, "keybindings": {}}
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump({"general": ORCA_GENERAL, "profiles": {"default": profile},
                       "pronunciations": {}, "keybindings": {}}, f, indent=4)
        open(self.log_path, "w").close()
        self._log = open(self.log_path, encoding="utf-8", errors="replace")
        self._spawn("orca", [SYSTEM_PYTHON, os.path.abspath(__file__), "--orca", "-u", prefs,
                             "--debug-file", self.log_path],
                    stdout=open(os.path.join(self.workdir, "orca-stdout.log"), "w"),
                    stderr=subprocess.STDOUT)
        # Orca is up once it speaks; it greets the focused program with its window and control.
        self.wait_spoken(lambda u: "Gaussverfahren" in u or "Koeffizienten" in u, 60, 0,
                         "Orca's first words about the program")
        self.settle()

    # --- the program ----------------------------------------------------------------------

    def window_id(self):
        r = subprocess.run(["xdotool", "search", "--name", "Gaussverfahren"], env=self.env,
                           capture_output=True, text=True)
        ids = r.stdout.split()
        return ids[0] if ids else None

    def running(self):
        """Whether the program and Orca are both still running."""
        orca = dict(self.processes).get("orca")
        return self.app is not None and self.app.poll() is None and \
            orca is not None and orca.poll() is None

    # --- the keyboard ---------------------------------------------------------------------

    def keys(self, *names):
        """Presses the keys one after the other, as xdotool names them ("ctrl+Return", "KP_7")."""
        subprocess.run(["xdotool", "key", "--delay", "80", *names], env=self.env, timeout=30,
                       check=True)

    def type(self, text):
        """Types `text` character by character."""
        subprocess.run(["xdotool", "type", "--delay", "80", "--", text], env=self.env, timeout=60,
                       check=True)

    # --- what Orca says -------------------------------------------------------------------

    def _read(self):
        chunk = self._log.read() if self._log else ""
        if not chunk:
            return
        text = self._tail + chunk
        lines = text.split("\n")
        self._tail = lines.pop()  # a line Orca has not finished writing
        for line in lines:
            m = SPEECH_LINE.search(line)
            if m and m.group(1).strip():
                self._utterances.append(m.group(1))

    def mark(self):
        """The number of utterances so far: spoken(mark) later gives only the newer ones."""
        self._read()
        return len(self._utterances)

    def spoken(self, since=0):
        self._read()
        return self._utterances[since:]

    def wait_spoken(self, predicate, timeout, since, what=None):
        """The first utterance since `since` for which `predicate` holds, waiting up to
        `timeout` s; AssertionError with what was said instead."""
        def found():
            return next((u for u in self.spoken(since) if predicate(u)), None)
        try:
            return wait_for(found, timeout, what or "an utterance")
        except AssertionError as e:
            raise AssertionError(f"{e}; Orca said {self.spoken(since)}") from None

    def settle(self, quiet=QUIET, timeout=30):
        """Waits until Orca has said nothing new for `quiet` s."""
        deadline = time.monotonic() + timeout
        count, since = self.mark(), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.mark()
            if now != count:
                count, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
        raise AssertionError(f"Orca did not fall quiet within {timeout} s")


def run_orca(args):
    """Orca's own launcher, with two changes: its debug log is written line by line, so that a
    test reads each utterance as it is spoken, and it starts beside another Orca of the user."""
    import builtins
    namespace = {"__name__": "orca_launcher", "__file__": ORCA_LAUNCHER}
    with open(ORCA_LAUNCHER, encoding="utf-8") as f:
        code = compile(f.read(), ORCA_LAUNCHER, "exec")
    exec(code, namespace)

    def line_buffered_open(file, mode="r", *rest, **kwargs):
        if "w" in mode and not rest and "buffering" not in kwargs:
            kwargs["buffering"] = 1
        return builtins.open(file, mode, *rest, **kwargs)
    namespace["open"] = line_buffered_open
    namespace["otherOrcas"] = lambda: []
    sys.argv = ["orca"] + args
    return namespace["main"]()


if __name__ == "__main__" and len(sys.argv) > 1 and sys.argv[1] == "--orca":
    sys.exit(run_orca(sys.argv[2:]))
