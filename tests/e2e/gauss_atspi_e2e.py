#!/usr/bin/python3
"""Drives the built program the way a screen reader does, through the real AT-SPI protocol:
on its own Xvfb display, inside a private D-Bus session with its own accessibility bus, it
finds the running program, presses "Beispiel" and "Rechne" through their actions, reads the
solution 3, -2 and 1 from the cells of the solution table and the row and column headers, and
checks that the current cell is announced as the focus and a changed cell's name. Last it pastes
a system of 2000 equations and presses "Rechne": the long solve's progress dialog must be a
window of the program on the bus whose progress bar (with its value) and "Abbrechen" button a
screen reader reaches, and pressing "Abbrechen" through its action must end the solve. A second
solve is ended by SIGTERM, as when the session ends: the program must exit with status 0.

    gauss_atspi_e2e.py <path to gauss>

Every step has a timeout; everything started is ended. Exit status 0 on success, 1 on a failed
check, 77 (skipped) when Xvfb, D-Bus, the AT-SPI bus, pyatspi, xdotool or xclip are missing.
"""
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xvfb_session import SKIP, SolveHold, start_xvfb, stop, wait_for

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
OVERALL_TIMEOUT = 120
# The long solve: N = 2000 runs on worker threads behind a progress dialog. The test holds it
# (xvfb_session.SolveHold) for as long as it looks at the dialog, however fast the machine. The
# program runs on two processors: on a single one the window paints nothing while the solve
# runs (Qt's raster painting waits for a thread of the pool that the solve holds).
LONG_N = 2000
PROCESSORS = 2
PROGRESS_CAPTION = "Gleichungssystem lösen"


def outer(program, script=__file__):
    """Xvfb, then `script` (this one, or another that drives the program through the bus)
    again inside dbus-run-session, as `script --inside program`."""
    for tool in ("Xvfb", "dbus-run-session", BUS_LAUNCHER):
        if shutil.which(tool) is None and not os.access(tool, os.X_OK):
            print(f"SKIP: {tool} is not installed")
            return SKIP
    probe = subprocess.run([sys.executable, "-c", "import pyatspi"], capture_output=True)
    if probe.returncode != 0:
        print(f"SKIP: pyatspi is not importable by {sys.executable}")
        return SKIP
    xvfb, display = start_xvfb()
    inner = None
    try:
        env = dict(os.environ, DISPLAY=f":{display}")
        for name in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"):
            env.pop(name, None)
        # A session of its own: its own process group, so a timeout ends all of it.
        inner = subprocess.Popen(["dbus-run-session", "--", sys.executable, script, "--inside",
                                  program], env=env, start_new_session=True)
        try:
            return inner.wait(OVERALL_TIMEOUT)
        except subprocess.TimeoutExpired:
            print(f"FAIL: no result after {OVERALL_TIMEOUT} s")
            os.killpg(inner.pid, signal.SIGKILL)
            inner.wait()
            return 1
    finally:
        if inner is not None and inner.poll() is None:
            os.killpg(inner.pid, signal.SIGKILL)
            inner.wait()
        stop(xvfb, "Xvfb")


# --- inside the D-Bus session --------------------------------------------------------------

def find(root, role_name, name, skip_tables=True, depth=0):
    """The first descendant with the role and name; never enumerates a table's cells."""
    if root is None or depth > 30:
        return None
    if root.getRoleName() == role_name and root.name == name:
        return root
    if skip_tables and root.getRoleName() == "table":
        return None
    for i in range(root.childCount):
        found = find(root.getChildAtIndex(i), role_name, name, skip_tables, depth + 1)
        if found is not None:
            return found
    return None


def dump(node, depth=0):
    """What the program shows on the bus, for a failure's log; tables not entered."""
    if node is None or depth > 6:
        return
    print("  " * depth + f"{node.getRoleName()}: {node.name!r} ({node.childCount} children)")
    if node.getRoleName() != "table":
        for i in range(node.childCount):
            dump(node.getChildAtIndex(i), depth + 1)


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise AssertionError(f"{button.name!r} offers no press action, only {names}")
    action.doAction(names.index("Press"))


def put_on_clipboard(text):
    """Makes xclip the owner of the clipboard with `text`; it serves every request (the large
    ones in increments) until another client takes the clipboard over."""
    clip = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    clip.communicate(text.encode(), timeout=20)


def paste_into(table, pump):
    """Ctrl+V into the table's first body cell: the cell is focused through AT-SPI, the keys come
    from the keyboard (xdotool), as a user's would."""
    import pyatspi
    first = table.queryTable().getAccessibleAt(0, 0)
    first.queryComponent().grabFocus()
    wait_for(lambda: first.getState().contains(pyatspi.STATE_FOCUSED), 10,
             f"the focus in {table.name!r}", pump)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+v"], timeout=10)


def typing_into_a_large_cell(controls, pump, check):
    """A key typed at the end of a 2 MB cell: what the bus carries for it is the change, one
    character inserted and the caret moved, not the cell's whole text."""
    import pyatspi
    big = 2_000_000
    put_on_clipboard("1" * big)
    b_table = controls["rechte Seite b"]
    paste_into(b_table, pump)
    first = b_table.queryTable().getAccessibleAt(0, 0)
    wait_for(lambda: first.name.startswith("111"), 20, "the 2 MB cell", pump)
    heard = []

    def on_text(event):
        data = event.any_data if isinstance(event.any_data, str) else ""
        heard.append((event.type, event.detail1, len(data), data[:10]))

    pyatspi.Registry.registerEventListener(on_text, "object:text-changed")
    pyatspi.Registry.registerEventListener(on_text, "object:text-caret-moved")
    try:
        subprocess.run(["xdotool", "key", "F2"], timeout=10)
        wait_for(lambda: any(t == "object:text-caret-moved" for (t, *_) in heard), 10,
                 "the editor open on the 2 MB cell", pump)
        heard.clear()
        start = time.monotonic()
        subprocess.run(["xdotool", "type", "2"], timeout=10)
        wait_for(lambda: any(t.startswith("object:text-changed:insert") for (t, *_) in heard), 10,
                 "the typed character on the bus", pump)
        took = time.monotonic() - start
        time.sleep(0.5)
        pump()
        carried = sum(n for (_, _, n, _) in heard)
        print(f"a key at the end of a {big} byte cell: on the bus after {took:.3f} s, "
              f"{len(heard)} events carrying {carried} characters: {heard}")
        inserts = [(d1, data) for (t, d1, _, data) in heard if t.startswith("object:text-changed:ins")]
        check(inserts == [(big, "2")], f"the insertion is one character at {big}: {inserts}")
        check(carried < 100, f"the events of one key carry {carried} characters, not the text")
        subprocess.run(["xdotool", "key", "Return"], timeout=10)
    finally:
        pyatspi.Registry.deregisterEventListener(on_text, "object:text-changed")
        pyatspi.Registry.deregisterEventListener(on_text, "object:text-caret-moved")


def progress_dialog(application):
    """The long operation's dialog among the program's windows, or None. The dialog can go
    while it is being looked at (it closes when the solve ends); a window gone in the middle
    of the question is no dialog."""
    from gi.repository import GLib
    for i in range(application.childCount):
        try:
            child = application.getChildAtIndex(i)
            if child is not None and child.getRoleName() == "dialog" and \
                    find(child, "progress bar", "Fortschritt") is not None:
                return child
        except GLib.GError:
            continue
    return None


def long_solve(application, window, controls, pump, check, app, hold):
    """A system of LONG_N equations (strictly diagonally dominant, so the elimination runs
    through every column) pasted into FeldA and FeldB, then "Rechne": while it is solved, the
    progress dialog is a window a screen reader finds, with the progress bar, its value and the
    button "Abbrechen", whose press action stops the solve and leaves the solution table as it
    was."""
    import pyatspi
    spin = find(window, "spin button", "Anzahl der Gleichungen")
    # The text, not the value: the value is clamped to 1..10 as the arrow buttons are.
    spin.queryEditableText().setTextContents(str(LONG_N))
    a_table, b_table = controls["Koeffizienten A"], controls["rechte Seite b"]
    x_table = controls["Lösung x"].queryTable()
    wait_for(lambda: a_table.queryTable().nRows == LONG_N and x_table.nRows == LONG_N, 10,
             f"tables for N = {LONG_N}", pump)

    last = LONG_N - 1
    put_on_clipboard("\n".join("\t".join("4000" if c == r else "1" for c in range(LONG_N))
                               for r in range(LONG_N)) + "\n")
    paste_into(a_table, pump)
    wait_for(lambda: a_table.queryTable().getAccessibleAt(last, last).name == "4000", 60,
             f"the {LONG_N} x {LONG_N} block in FeldA", pump)
    put_on_clipboard("\n".join("1" for _ in range(LONG_N)) + "\n")
    paste_into(b_table, pump)
    wait_for(lambda: b_table.queryTable().getAccessibleAt(last, 0).name == "1", 30,
             "the right-hand side in FeldB", pump)
    print(f"pasted a system of {LONG_N} equations")

    shown_before = x_table.getAccessibleAt(0, 0).name
    press(controls["löse das Gleichungssystem"])
    dialog = wait_for(lambda: progress_dialog(application), 20, "the progress dialog", pump)
    check(hold.held(1), "the solve was not held: the dialog shows something else")
    print(f"progress dialog: {dialog.getRoleName()} {dialog.name!r} ({dialog.description!r})")
    check(dialog.name == PROGRESS_CAPTION, f"the progress dialog is called {dialog.name!r}")
    check(dialog.description == "Gleichungssystem wird gelöst …",
          f"the progress dialog says {dialog.description!r}")
    bar = find(dialog, "progress bar", "Fortschritt")
    value = bar.queryValue()
    print(f"Fortschritt: {value.currentValue} in {value.minimumValue}..{value.maximumValue}")
    # In steps of a thousandth of the work: the conversion of the cells, then the elimination.
    check((value.minimumValue, value.maximumValue) == (0, 1000),
          "the progress bar runs over 0..1000")
    check(0 <= value.currentValue <= 1000, f"the progress value {value.currentValue}")
    cancel = find(dialog, "push button", "Abbrechen")
    check(cancel is not None, "the progress dialog has a button Abbrechen")
    if cancel is None:
        dump(dialog)
        return
    check(cancel.getState().contains(pyatspi.STATE_SHOWING),
          "Abbrechen is showing")
    press(cancel)
    wait_for(lambda: progress_dialog(application) is None, 20, "the dialog to go after Abbrechen",
             pump)
    check(app.poll() is None, "the program is still running after Abbrechen")
    # Cancelled: FeldX keeps what it showed, the first solve's 3.
    shown = x_table.getAccessibleAt(0, 0).name
    print(f"after Abbrechen: FeldX row 1 shows {shown!r}, before {shown_before!r}")
    check(shown == shown_before, f"a cancelled solve changed FeldX row 1 to {shown!r}")


def end_during_solve(application, controls, pump, check, app, hold):
    """The session ends while a solve runs: SIGTERM cancels it, and the program ends promptly
    with status 0, its workers stopped, instead of being killed in the middle."""
    press(controls["löse das Gleichungssystem"])
    wait_for(lambda: progress_dialog(application), 20, "the progress dialog again", pump)
    hold.wait_held(2, pump=pump)
    app.send_signal(signal.SIGTERM)
    try:
        status = app.wait(5)
    except subprocess.TimeoutExpired:
        check(False, "the program did not end within 5 s of SIGTERM during a solve")
        return
    print(f"SIGTERM during a solve: exit status {status}")
    check(status == 0, f"the program ended with status {status} on SIGTERM during a solve")


def start_program(program, listen=None, hold=None):
    """The accessibility bus of the session, then the program on it (xcb, accessibility on, a
    German locale, PROCESSORS processors, its long solves held by `hold`, a SolveHold);
    returns both processes. `listen` registers the
    test's event listeners on the bus before the program starts: the program asks once which
    events are listened to, and one registered while it starts may reach it never."""
    launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def bus_up():
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                           capture_output=True, text=True)
        return r.returncode == 0 and "unix:" in r.stdout
    try:
        wait_for(bus_up, 20, "the AT-SPI bus")
    except AssertionError:
        stop(launcher, "at-spi-bus-launcher")
        raise
    if listen is not None:
        listen()
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1", LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8")
    if hold is not None:
        env = hold.env(env)
    processors = ",".join(str(p) for p in sorted(os.sched_getaffinity(0))[:PROCESSORS])
    return launcher, subprocess.Popen(["taskset", "-c", processors, program], env=env)


@contextlib.contextmanager
def program_session(program, hold=None):
    """start_program() for a `with` block: both processes are ended when it is left."""
    launcher, app = start_program(program, hold=hold)
    try:
        yield app
    finally:
        stop(app, "gauss")
        stop(launcher, "at-spi-bus-launcher")


def program_window(pump):
    """The program's application and main window on the bus."""
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)

    def gauss_app():
        for i in range(desktop.childCount):
            child = desktop.getChildAtIndex(i)
            if child is not None and child.name == "gauss":
                return child
        return None
    application = wait_for(gauss_app, 30, "the program on the AT-SPI bus", pump)
    try:
        window = wait_for(lambda: find(application, "frame",
                                       "Gaussverfahren für lineare Gleichungssysteme"),
                          20, "the main window", pump)
    except AssertionError:
        dump(application)
        raise
    return application, window


def recorder(failures):
    """check(condition, message): records and prints the message of a condition that fails."""
    def check(condition, message):
        if not condition:
            failures.append(message)
            print("FAIL:", message)
    return check


def glib_pump():
    """pump(): delivers what the bus has sent so far, without waiting for more."""
    from gi.repository import GLib
    context = GLib.MainContext.default()

    def pump():
        while context.iteration(False):
            pass
    return pump


def inside(program):
    import pyatspi

    failures = []
    seen = []  # (event type, role of source, name of source)
    check = recorder(failures)
    pump = glib_pump()

    launcher = None
    app = None
    held = tempfile.TemporaryDirectory(prefix="gauss-solve-hold-")
    hold = SolveHold(held.name)
    try:
        def on_event(event):
            try:
                seen.append((event.type, event.source.getRoleName(), event.source.name))
            except Exception:  # the source may be gone already
                seen.append((event.type, None, None))

        def listen():
            for kind in ("object:state-changed:focused", "object:property-change:accessible-name"):
                pyatspi.Registry.registerEventListener(on_event, kind)

        launcher, app = start_program(program, listen, hold)

        application, window = program_window(pump)

        # What a screen reader finds: role and German name of every control.
        expected = [("table", "Koeffizienten A"), ("table", "Lösung x"),
                    ("table", "rechte Seite b"), ("spin button", "Anzahl der Gleichungen"),
                    ("push button", "löse das Gleichungssystem"), ("push button", "Beispiel"),
                    ("label", "mal"), ("label", "gleich"), ("label", "Anzahl der Gleichungen")]
        controls = {}
        for role, name in expected:
            control = find(window, role, name)
            check(control is not None, f"no {role} named {name!r}")
            print(f"{role}: {name!r}" + ("" if control is None else
                                          f" ({control.description!r})" if control.description
                                          else ""))
            controls[name] = control
        feld_a, feld_x = controls["Koeffizienten A"], controls["Lösung x"]
        if failures:
            return 1

        press(controls["Beispiel"])
        x_table = feld_x.queryTable()
        wait_for(lambda: x_table.nRows == 3, 10, "three rows in the solution table", pump)
        # Cells asked for before the solve announce their new text when it arrives.
        cells = [x_table.getAccessibleAt(r, 0) for r in range(3)]
        check([c.name for c in cells] == ["leer"] * 3, "the solution is empty, \"leer\", before Rechne")
        press(controls["löse das Gleichungssystem"])
        wait_for(lambda: x_table.getAccessibleAt(2, 0).name == "1", 10, "the solution", pump)
        solution = [x_table.getAccessibleAt(r, 0).name for r in range(3)]
        print(f"Lösung x: rows {x_table.nRows}, columns {x_table.nColumns}, cells {solution}")
        check(solution == ["3", "-2", "1"], f"solution {solution}, expected 3, -2, 1")
        check(all(x_table.getAccessibleAt(r, 0).getRoleName() == "table cell" for r in range(3)),
              "the solution's cells are table cells")
        row_headers = [x_table.getRowHeader(r).name for r in range(3)]
        print(f"Lösung x: row headers {row_headers}")
        check(row_headers == ["X1", "X2", "X3"], f"row headers {row_headers}")
        def renamed():
            return {n for (t, role, n) in seen
                    if t.startswith("object:property-change:accessible-name")
                    and role == "table cell"}
        # The events come on the bus after the texts they announce; under load, later.
        try:
            wait_for(lambda: {"3", "-2", "1"} <= renamed(), 10, "the name changes", pump)
        except AssertionError:
            pass
        check({"3", "-2", "1"} <= renamed(), f"name changes seen for {sorted(renamed())}")

        a_table = feld_a.queryTable()
        print(f"Koeffizienten A: rows {a_table.nRows}, columns {a_table.nColumns}")
        check((a_table.nRows, a_table.nColumns) == (3, 3), "FeldA is 3 x 3")
        col_headers = [a_table.getColumnHeader(c).name for c in range(3)]
        a_rows = [a_table.getRowHeader(r).name for r in range(3)]
        print(f"Koeffizienten A: column headers {col_headers}, row headers {a_rows}")
        check(col_headers == ["1", "2", "3"] and a_rows == ["1", "2", "3"], "FeldA's headers")
        # Row 1, column 2 of the body: the reader's "Zeile 2, Spalte 3", under the headers
        # "2" and "3".
        cell = a_table.getAccessibleAt(1, 2)
        index = a_table.getIndexAt(1, 2)
        position = (a_table.getRowAtIndex(index), a_table.getColumnAtIndex(index))
        print(f"Koeffizienten A cell (1, 2): {cell.getRoleName()} {cell.name!r}, child {index}, "
              f"position {position}, headers {a_table.getRowHeader(1).name!r}, "
              f"{a_table.getColumnHeader(2).name!r}")
        check(position == (1, 2), f"position {position}")
        check(a_table.getRowHeader(1).getRoleName() == "table row header", "a row header role")
        # Qt's bridge answers GetRowColumnExtentsAtIndex by dividing the child index, headers
        # counted, by the body's column count; the last cell's index lies past the body rows.
        last = a_table.getIndexAt(2, 2)
        extents = a_table.getRowColumnExtentsAtIndex(last)
        print(f"Koeffizienten A extents at child {last}: {extents}")
        for row, column in ((3, 0), (0, 3), (-1, 0)):
            header = a_table.getRowHeader(row) if column == 0 else a_table.getColumnHeader(column)
            check(header is None, f"a header outside the table at {(row, column)}")
        for row, column in ((3, 0), (0, 3), (-1, -1), (7, 7)):
            check(not a_table.isSelected(row, column), f"a selected cell at {(row, column)}")
            print(f"Koeffizienten A extents at {(row, column)}: "
                  f"{a_table.getRowColumnExtentsAtIndex(a_table.getIndexAt(row, column))}")
        check(app.poll() is None, "the program survives questions about cells outside the table")

        # N set through AT-SPI, by the spin button's value and by its text, resizes the tables
        # as typing does.
        spin = find(window, "spin button", "Anzahl der Gleichungen")
        value = spin.queryValue()
        print(f"Anzahl der Gleichungen: value {value.currentValue}, "
              f"range {value.minimumValue}..{value.maximumValue}")
        check((value.currentValue, value.minimumValue, value.maximumValue) == (3, 1, 10),
              "the spin button's value is 3 in 1..10")
        # One spin button, as Qt's own spin box: its text box is a part of it, not a child.
        check(spin.childCount == 0, f"the spin button has {spin.childCount} children, none")
        edit = spin
        b_table = controls["rechte Seite b"].queryTable()

        def sizes():
            return (a_table.nRows, a_table.nColumns, b_table.nRows, x_table.nRows)

        for how, action, n in (
                ("value 4", lambda: setattr(value, "currentValue", 4.0), 4),
                ("text 6", lambda: edit.queryEditableText().setTextContents("6"), 6),
                ("value 15, clamped", lambda: setattr(value, "currentValue", 15.0), 10)):
            action()
            try:
                wait_for(lambda: sizes() == (n, n, n, n), 10, f"tables for N = {n} after {how}",
                         pump)
            except AssertionError as e:
                check(False, f"{e}: sizes {sizes()}")
            shown = edit.queryText().getText(0, -1)
            print(f"{how}: selector shows {shown!r}, value {value.currentValue}, "
                  f"FeldA {a_table.nRows} x {a_table.nColumns}, FeldB {b_table.nRows} rows, "
                  f"FeldX {x_table.nRows} rows")
            check(shown == str(n) and value.currentValue == n, f"{how}: the selector shows {n}")
        last_label = a_table.getRowHeader(9).name if a_table.nRows == 10 else None
        check(last_label == "10", f"the last row header of FeldA is {last_label!r}")

        # At N = 2000 FeldA holds 4,004,001 cells: a reader that walks the window meets the
        # cells in view only, while every cell, header and count stays exact through the table.
        # The selector's text is read whole, and a line question at its end answers.
        edit.queryEditableText().setTextContents("2000")
        wait_for(lambda: a_table.nRows == 2000, 10, "tables for N = 2000", pump)
        children = controls["Koeffizienten A"].childCount
        far = a_table.getAccessibleAt(1999, 1999)
        far_header = a_table.getRowHeader(1999)
        line = tuple(edit.queryText().getTextAtOffset(4, pyatspi.TEXT_BOUNDARY_LINE_START))
        print(f"N = 2000: FeldA {a_table.nRows} x {a_table.nColumns}, {children} children, "
              f"cell (1999, 1999) {far.name!r}, row header {far_header.name!r}; "
              f"selector line at 4: {line}")
        check(0 < children < 200, f"FeldA at N = 2000 shows {children} children, the view")
        check(far.name == "leer" and far_header.name == "2000",
              "cell (1999, 1999) and its header are reached through the table")
        check(line == ("2000", 0, 4),
              "the selector's line at offset 4 is its whole text")
        edit.queryEditableText().setTextContents("10")
        wait_for(lambda: a_table.nRows == 10, 10, "tables for N = 10 again", pump)
        cell = a_table.getAccessibleAt(1, 2)

        # Focusing a cell makes it current: the reader hears the cell, not only the table. With
        # no window manager on the display, the window is given the input focus by hand first.
        if shutil.which("xdotool") is None:
            print("SKIP: the focus check needs xdotool")
            return 1 if failures else SKIP
        subprocess.run(["xdotool", "search", "--name", "Gaussverfahren", "windowfocus"],
                       timeout=10, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: window.getState().contains(pyatspi.STATE_ACTIVE), 10,
                 "the window to be active", pump)
        seen.clear()
        cell.queryComponent().grabFocus()
        wait_for(lambda: any(t == "object:state-changed:focused" and role == "table cell"
                             and n == cell.name for (t, role, n) in seen), 10,
                 "the focus event of the current cell", pump)
        check(cell.getState().contains(pyatspi.STATE_FOCUSED), "the current cell is focused")
        print(f"focus: table cell {cell.name!r} (Zeile 2, Spalte 3)")

        if shutil.which("xclip") is None:
            print("SKIP: the long solve check needs xclip")
            return 1 if failures else SKIP
        typing_into_a_large_cell(controls, pump, check)
        long_solve(application, window, controls, pump, check, app, hold)
        check(app.poll() is None, "the program is still running")
        end_during_solve(application, controls, pump, check, app, hold)
    except AssertionError as e:
        failures.append(str(e))
        print("FAIL:", e)
    finally:
        stop(app, "gauss")
        stop(launcher, "at-spi-bus-launcher")
        held.cleanup()
    return 1 if failures else 0


def script_main(inside_session, script, usage):
    """A script's command line: `script program` starts the session, in which `script --inside
    program` runs `inside_session(program)`."""
    if len(sys.argv) == 3 and sys.argv[1] == "--inside":
        return inside_session(sys.argv[2])
    if len(sys.argv) != 2:
        print(usage)
        return 2
    return outer(sys.argv[1], script)


if __name__ == "__main__":
    sys.exit(script_main(inside, __file__, __doc__))
