#!/usr/bin/python3
"""The jobs around the system by the X keyboard alone, as a blind user does them with Orca, checked
by what Orca says (tests/e2e/orca_session.py: Orca, speech-dispatcher and the program on a private
display and buses). The program's home folder holds system.csv (the example) and gross.csv
(2000 equations). Each case is a function of its own, run in one session in this order:

  keys       Ctrl+Shift+Tab from FeldA reaches „Beispiel“ and back, however Qt gets the key; the
             table's description names its keys; F1 reads the help, Escape closes it
  open       Ctrl+O, the name typed, Return: the table is heard, and where-am-I finds it
  editor     a cell's text read whole as its editor opens (F2): „-3x“, not „-3“
  menu       Shift+F10 and the Menu key read the first entry at once, named without its key; from
             an open editor too, the table's menu
  undo       Ctrl+Z after typing into the current cell: „Rückgängig: Eingabe, Zeile …“; redone
             by Ctrl+Y and Ctrl+Shift+Z
  notices    „Beispiel geladen“, „Eingefügt: 1 Zeile“, „Gespeichert: system.csv“
  more       Tab and Shift+Tab among the cells, Ctrl+X taken back, Ctrl+Enter on the keypad
  questions  the replace question and the missing file are read with their text
  cancel     Escape during a long solve: „Lösen abgebrochen“, once

    gauss_orca_keys_e2e.py <path to gauss> <work folder> [case ...]   (default: all, in order)

Exit status 0 on success, 1 on a failed check, 77 (skipped) when a tool is missing.
"""
import os
import sys

from gauss_orca_e2e import run_cases

# Generous waits for what the program and Orca must do: a loaded machine runs many tests.
WAIT = 20
EXAMPLE = "1;2;5;4\n3;1;4;11\n-2;5;9;-7\n"
LARGE_N = 2000
# Orca's answer when it knows no focused object.
NO_POSITION = "Aktuelle Position konnte nicht gefunden werden"


def write_files(home):
    with open(os.path.join(home, "system.csv"), "w") as f:
        f.write(EXAMPLE)
    # Diagonally dominant: the solve is the whole elimination.
    with open(os.path.join(home, "gross.csv"), "w") as f:
        for r in range(LARGE_N):
            f.write(";".join(str(LARGE_N if r == c else (r + c) % 7)
                             for c in range(LARGE_N + 1)) + "\n")


def step(orca, keys=(), text=None, expect=None, what=None):
    """Presses `keys` (then types `text`); with `expect`, waits for the first utterance that
    holds it. Returns everything Orca said about it once it has fallen quiet."""
    mark = orca.mark()
    if keys:
        orca.keys(*keys)
    if text is not None:
        orca.type(text)
    if expect is not None:
        orca.wait_spoken(lambda u: expect in u, WAIT, mark, what or repr(expect))
    orca.settle()
    said = orca.spoken(mark)
    print(f"{' '.join(keys)} {text or ''}: {said!r}")
    return said


def check(failures, condition, message):
    if not condition:
        failures.append(message)


def case_keys(orca, failures):
    # Qt offers xdotool's Ctrl+Shift+Tab as Ctrl+Shift+Tab and Ctrl+Backtab; both must move.
    for keys in (("ctrl+shift+Tab",), ("ctrl+shift+ISO_Left_Tab",)):
        step(orca, keys, expect="Beispiel", what=f"{keys[0]} from FeldA to Beispiel")
        step(orca, ("ctrl+Tab",), expect="Koeffizienten A", what="Ctrl+Tab back")
    # FeldA's description, read as Orca first meets the table.
    greeting = orca.spoken(0)
    check(failures, any("F2: Zelle bearbeiten" in u and "Strg+Tab" in u for u in greeting),
          f"FeldA's keys were not heard with it: {greeting}")
    said = step(orca, ("F1",), expect="Strg+Eingabe", what="the help's text")
    check(failures, any("Hilfe" in u for u in said), f"the help was not named: {said}")
    step(orca, ("Escape",), expect="Koeffizienten A", what="the table after the help")


def case_open(orca, failures):
    step(orca, ("ctrl+o",), expect="öffnen", what="the open dialog")
    step(orca, (), text="system.csv")
    said = step(orca, ("Return",), expect="Koeffizienten A", what="the table after the open")
    said = step(orca, ("KP_Enter",), expect="", what="where-am-I after the open")
    check(failures, not any(NO_POSITION in u for u in said) and said,
          f"where-am-I after the open found nothing: {said}")
    # Keys are heard again: Down moves the cell, and Orca reads the new one.
    said = step(orca, ("Down",), expect="3", what="the cell below after the open")


def case_editor(orca, failures):
    # The current cell after the open is [1, 2] (3); the text is typed, closed and opened again.
    step(orca, (), text="-3x")
    step(orca, ("Return",))
    said = step(orca, ("F2",), expect="-3", what="the editor's text")
    check(failures, any("-3x" in u for u in said), f"the editor's text was read short: {said}")
    step(orca, ("Return",))
    # Typing replaces the cell's text; the editor, opened again, reads it whole.
    step(orca, (), text="12")
    step(orca, ("Return",))
    said = step(orca, ("F2",), expect="1", what="the editor's text")
    check(failures, any("12" in u for u in said), f"the editor's text was read short: {said}")
    step(orca, ("Return",))


def case_menu(orca, failures):
    for key in ("shift+F10", "Menu"):
        said = step(orca, (key,), expect="Ausschneiden", what=f"the menu's first entry by {key}")
        check(failures, not any("\\t" in u or "\t" in u for u in said),
              f"an entry was read with its tab: {said}")
        step(orca, ("Escape",))
    # In an open editor: the table's menu for the edited cell, its first enabled entry.
    step(orca, (), text="5")
    said = step(orca, ("shift+F10",), expect="Kopieren", what="the table's menu from the editor")
    step(orca, ("Escape",))
    step(orca, ("Return",))


def case_undo(orca, failures):
    step(orca, ("Up",), text="7")
    step(orca, ("Return",))
    said = step(orca, ("ctrl+z",), expect="Rückgängig", what="the undo")
    check(failures, any("Rückgängig: Eingabe, Zeile" in u for u in said),
          f"the undo was not said with its step and cell: {said}")
    # Redone by either key.
    for keys in (("ctrl+y",), ("ctrl+z", "ctrl+shift+z")):
        said = step(orca, keys, expect="Wiederholen", what=f"the redo by {keys[-1]}")
        check(failures, any("Wiederholen: Eingabe, Zeile" in u for u in said),
              f"the redo by {keys[-1]} was not said with its step and cell: {said}")


def case_notices(orca, failures):
    step(orca, ("ctrl+c",))
    said = step(orca, ("ctrl+v",), expect="Eingefügt", what="the paste")
    check(failures, any("Eingefügt: 1 Zeile" in u for u in said), f"the paste: {said}")
    said = step(orca, ("ctrl+s",), expect="Gespeichert", what="the save")
    check(failures, any("Gespeichert: system.csv" in u for u in said), f"the save: {said}")
    # Beispiel by Ctrl+Shift+Tab and Space.
    step(orca, ("ctrl+shift+Tab",), expect="Beispiel", what="the example button")
    said = step(orca, ("space",), expect="Beispiel geladen", what="the example loaded")
    check(failures, sum("Beispiel geladen" in u for u in said) == 1,
          f"„Beispiel geladen“ not said once: {said}")
    step(orca, ("ctrl+Tab",), expect="Koeffizienten A", what="FeldA again")


def case_more(orca, failures):
    """The README's other keys on the example: Tab and Shift+Tab among the cells, Ctrl+X (taken
    back by Ctrl+Z), Ctrl+Enter on the keypad."""
    step(orca, ("Tab",), expect="2", what="the next cell by Tab")
    step(orca, ("shift+Tab",), expect="1", what="the previous cell by Shift+Tab")
    step(orca, ("ctrl+x",))
    said = step(orca, ("ctrl+z",), expect="Rückgängig", what="the cut taken back")
    check(failures, any("Rückgängig: Ausschneiden, Zeile 1, Spalte 1" in u for u in said),
          f"the cut's undo: {said}")
    said = step(orca, ("ctrl+KP_Enter",), expect="X1", what="the solution by Ctrl+Enter")
    check(failures, any("X1 3, X2 -2, X3 1" in u for u in said), f"the solution: {said}")


def case_questions(orca, failures):
    step(orca, ("ctrl+shift+s",), expect="speichern", what="the save dialog")
    step(orca, ("ctrl+a",), text="system.csv")
    said = step(orca, ("Return",), expect="gibt es schon", what="the replace question")
    print(f"replace question: {said!r}")
    step(orca, ("Escape",))
    step(orca, ("Escape",), expect="Koeffizienten A", what="the table after the save dialog")
    step(orca, ("ctrl+o",), expect="öffnen", what="the open dialog")
    step(orca, ("ctrl+a",), text="fehlt.csv")
    said = step(orca, ("Return",), expect="gibt es nicht", what="the missing file")
    step(orca, ("Return",))
    step(orca, ("Escape",), expect="Koeffizienten A", what="the table after the open dialog")


def case_cancel(orca, failures):
    step(orca, ("ctrl+o",), expect="öffnen", what="the open dialog")
    step(orca, ("ctrl+a",), text="gross.csv")
    step(orca, ("Return",), expect="Koeffizienten A", what="the large system opened")
    # Escape cancels wherever it is typed, before the progress dialog too; on one processor the
    # solve of 2000 equations lasts seconds.
    said = step(orca, ("ctrl+Return", "Escape"), expect="Lösen abgebrochen", what="the cancel")
    check(failures, sum("Lösen abgebrochen" in u for u in said) == 1,
          f"„Lösen abgebrochen“ not said once: {said}")


CASES = {"keys": case_keys, "open": case_open, "editor": case_editor, "menu": case_menu,
         "undo": case_undo, "notices": case_notices, "more": case_more,
         "questions": case_questions,
         "cancel": case_cancel}


def main():
    # One processor: the long solve lasts until Escape reaches it.
    return run_cases(__doc__, CASES, list(CASES), prepare=write_files, processors=1)


if __name__ == "__main__":
    sys.exit(main())
