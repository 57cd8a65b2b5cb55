#!/usr/bin/python3
"""The window "Rechenweg" with Orca, by keyboard alone, checked by what Orca says
(tests/e2e/orca_session.py runs Orca, speech-dispatcher and the program on a private display and
buses): the example loaded with "Beispiel", Ctrl+R opens the window and Orca names its first
heading as a heading; Tab walks the steps to the scheme after column 1, and a cell of it is
spoken with its value and its column header; Escape closes the window and Orca is back in the main window.

    gauss_rechenweg_e2e.py <path to gauss> <work folder>

Exit status 0 on success, 1 on a failed check, 77 (skipped) when a tool is missing.
"""
import shutil
import sys

from gauss_orca_e2e import focus_by_ctrl_tab
from orca_session import OrcaSession, missing
from xvfb_session import SKIP, verdict

# Generous waits for what the program and Orca must do: a loaded machine runs many tests.
WAIT = 20
# The steps before the scheme after column 1, with some to spare.
MOST_TABS = 40


def load_example(orca):
    """Ctrl+Tab from FeldA to "Beispiel", then Space."""
    focus_by_ctrl_tab(orca, "Beispiel")
    orca.keys("space")
    orca.settle()


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    program, workdir = sys.argv[1], sys.argv[2]
    tool = missing()
    if tool:
        print(f"SKIP: {tool} is not installed")
        return SKIP
    shutil.rmtree(workdir, ignore_errors=True)
    failures = []
    with OrcaSession(program, workdir) as orca:
        print(f"start: {orca.spoken()!r}")
        try:
            load_example(orca)

            # Ctrl+R: the window, its first heading with the focus.
            mark = orca.mark()
            orca.keys("ctrl+r")
            said = orca.wait_spoken(lambda u: "Rechenweg für 3 Gleichungen" in u, WAIT, mark,
                                    "the first heading")
            orca.settle()
            print(f"Ctrl+R: {orca.spoken(mark)!r}")
            if not any(word in said for word in ("Überschrift", "heading")):
                failures.append(f"the first heading was not spoken as a heading: {said!r}")

            # Tab through the steps to the table "Schema nach Spalte 1".
            for _ in range(MOST_TABS):
                mark = orca.mark()
                orca.keys("Tab")
                orca.wait_spoken(lambda u: True, WAIT, mark, "the next step")
                orca.settle()
                spoken = orca.spoken(mark)
                print(f"Tab: {spoken!r}")
                # The table's name and its role come as utterances of their own.
                if "Schema nach Spalte 1." in spoken and \
                        any("Tabelle" in u or "table" in u for u in spoken):
                    print(f"the scheme: {spoken!r}")
                    break
            else:
                raise AssertionError("Tab never reached the table \"Schema nach Spalte 1\"")

            # The focus enters the scheme at its first cell; Down and Right move to row 2,
            # column x2, which holds 5/3 after the update: spoken with its column header.
            mark = orca.mark()
            orca.keys("Down", "Right")
            said = orca.wait_spoken(lambda u: "1,666666667" in u and "x2" in u, WAIT, mark,
                                    "the scheme's cell in row 2, column x2, with its header")
            orca.settle()
            print(f"the cell: {orca.spoken(mark)!r}")

            # Escape: back in the main window.
            mark = orca.mark()
            orca.keys("Escape")
            orca.wait_spoken(lambda u: "Gaussverfahren" in u, WAIT, mark, "the main window again")
        except AssertionError as e:
            failures.append(str(e))
        if not orca.running():
            failures.append("Orca or the program ended")
    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main())
