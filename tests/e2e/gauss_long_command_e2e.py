#!/usr/bin/python3
"""A long solve holds the program's state, whatever a user or a screen reader does meanwhile:
through the real AT-SPI protocol, on its own Xvfb display and D-Bus session, a system of 2000
equations is pasted, FeldA's context menu is opened over its first cell, "Rechne" is pressed
through its action with the menu still open, and during the solve "Einfügen" is chosen in the
open menu, the selector's text is set through its editable text and "Beispiel" is pressed.
None of it may change a table or N: the solve's result is that of the system pasted, N stays
2000, FeldA keeps its text, and the program lives on and ends with status 0 on SIGTERM. (A paste
during a solve used to free the text the workers were reading: under AddressSanitizer a
heap-use-after-free, in a release build a crash.)

    gauss_long_command_e2e.py <path to gauss>

Exit status 0 on success, 1 on a failed check, 77 (skipped) when Xvfb, D-Bus, the AT-SPI bus,
pyatspi, xdotool or xclip are missing.
"""
import shutil
import signal
import subprocess
import sys
import tempfile

from gauss_atspi_e2e import (SKIP, find, glib_pump, paste_into, press, program_session,
                             program_window, progress_dialog, put_on_clipboard, recorder,
                             script_main)
from xvfb_session import SolveHold, wait_for

N = 2000
# Diagonal 4000, every other coefficient 1, every right-hand side 1: x = 1/5999 in each row.
SOLUTION = "0,00016669"


def popup_window():
    """The id of the program's mapped popup window (the context menu), or None. Qt shows no
    popup menu to AT-SPI among the application's windows, so X is asked."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        words = line.split()
        if '"gauss": ("gauss" "gauss")' in line and "1x1+" not in line and is_mapped(words[0]):
            return words[0]
    return None


def is_mapped(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    return "IsViewable" in info


def inside(program):
    import pyatspi

    failures = []
    check = recorder(failures)
    pump = glib_pump()

    for tool in ("xdotool", "xclip", "xwininfo"):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed")
            return SKIP
    with tempfile.TemporaryDirectory(prefix="gauss-solve-hold-") as folder:
        hold = SolveHold(folder)
        with program_session(program, hold) as app:
            try:
                drive(app, check, pump, hold)
            except AssertionError as e:
                check(False, str(e))
    return 1 if failures else 0


def drive(app, check, pump, hold):
    """The system pasted, the menu opened, the ways in during the solve, the checks after."""
    import pyatspi
    application, window = program_window(pump)
    subprocess.run(["xdotool", "search", "--name", "Gaussverfahren", "windowfocus"],
                   timeout=10, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: window.getState().contains(pyatspi.STATE_ACTIVE), 10,
             "the window to be active", pump)
    spin = find(window, "spin button", "Anzahl der Gleichungen")
    feld_a = find(window, "table", "Koeffizienten A")
    feld_b = find(window, "table", "rechte Seite b")
    feld_x = find(window, "table", "Lösung x")
    rechne = find(window, "push button", "löse das Gleichungssystem")
    beispiel = find(window, "push button", "Beispiel")
    a_table, x_table = feld_a.queryTable(), feld_x.queryTable()

    spin.queryEditableText().setTextContents(str(N))
    wait_for(lambda: a_table.nRows == N, 10, f"tables for N = {N}", pump)
    last = N - 1
    put_on_clipboard("\n".join("\t".join("4000" if c == r else "1" for c in range(N))
                               for r in range(N)) + "\n")
    paste_into(feld_a, pump)
    wait_for(lambda: a_table.getAccessibleAt(last, last).name == "4000", 60,
             f"the {N} x {N} block in FeldA", pump)
    put_on_clipboard("\n".join("1" for _ in range(N)) + "\n")
    paste_into(feld_b, pump)
    wait_for(lambda: feld_b.queryTable().getAccessibleAt(last, 0).name == "1", 30,
             "the right-hand side in FeldB", pump)

    # What the menu would paste over FeldA [1, 1], while the workers read it.
    put_on_clipboard("7\t7\n7\t7\n")
    first = a_table.getAccessibleAt(0, 0)
    first.queryComponent().grabFocus()
    wait_for(lambda: first.getState().contains(pyatspi.STATE_FOCUSED), 10,
             "the focus on FeldA [1, 1]", pump)
    # A right click on it, as a user opens the menu.
    box = first.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "3"], timeout=10)
    menu = wait_for(popup_window, 10, "the context menu", pump)
    # "Einfügen" is its third entry, after "Ausschneiden" and "Kopieren"; the keys reach the
    # menu, which holds the keyboard.
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Down", "Down", "Down"], timeout=10)
    print("context menu open over FeldA [1, 1], Einfügen chosen")

    # Rechne clicks 100 ms after its press, and the solve's work waits on the test's hold until
    # every way in has been tried. The progress dialog, which takes the menu away, comes half a
    # second into the solve; Einfügen is pressed in the open menu as soon as the work is held.
    press(rechne)
    hold.wait_held(1, pump=pump)
    open_at_paste = is_mapped(menu)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], timeout=10)
    wait_for(lambda: progress_dialog(application), 30, "the progress dialog", pump)
    print(f"solving; Einfügen pressed with the menu {'open' if open_at_paste else 'gone'}")
    check(open_at_paste, "the menu was gone before Einfügen: the test proves less")
    check(not is_mapped(menu), "the menu is still open")
    spin.queryEditableText().setTextContents("3")
    spin.queryEditableText().insertText(0, "1", 1)
    press(beispiel)
    # The press holds the button down and clicks it 100 ms later; the solve goes on once the
    # click has come and been refused.
    wait_for(lambda: not beispiel.getState().contains(pyatspi.STATE_PRESSED), 30,
             "Beispiel's click", pump)
    check(progress_dialog(application) is not None,
          "the solve still runs after the ways in (the test proves less than it says)")
    hold.release(1)

    wait_for(lambda: progress_dialog(application) is None, 120, "the end of the solve", pump)
    check(app.poll() is None, "the program is still running after the solve")
    shown = [x_table.getAccessibleAt(r, 0).name for r in (0, 1, last)]
    text = spin.queryText().getText(0, -1)
    corner = a_table.getAccessibleAt(0, 0).name
    print(f"after the solve: FeldX rows 1, 2, {N}: {shown}; selector {text!r}; "
          f"FeldA [1, 1] {corner!r}; FeldA {a_table.nRows} rows")
    check(shown == [SOLUTION] * 3, f"FeldX shows {shown}, expected {SOLUTION}")
    check(text == str(N) and a_table.nRows == N, f"N changed during the solve: {text!r}")
    check(corner == "4000", f"FeldA [1, 1] changed during the solve to {corner!r}")

    app.send_signal(signal.SIGTERM)
    try:
        status = app.wait(10)
        print(f"SIGTERM: exit status {status}")
        check(status == 0, f"the program ended with status {status}")
    except subprocess.TimeoutExpired:
        check(False, "the program did not end within 10 s of SIGTERM")


if __name__ == "__main__":
    sys.exit(script_main(inside, __file__, __doc__))
