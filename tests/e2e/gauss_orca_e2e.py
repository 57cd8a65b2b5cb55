#!/usr/bin/python3
"""The whole job by keyboard alone, as a blind user does it with Orca, checked by what Orca says
(tests/e2e/orca_session.py runs Orca, speech-dispatcher and the program on a private display and
buses). Each case is a function of its own:

  job          start; N set to 3 in the selector; A and b typed; Ctrl+Return: the solution is
               heard without the focus moving
  error        a text that is no number, Ctrl+Return: the error is heard, once
  no_solution  a singular system, Ctrl+Return: "keine Lösung!" is heard, once
  large        N = 2000 typed into the selector: where-am-I and flat review of the selector's line
               and of the lines above it (the tables' last rows) answer within two seconds; Orca
               and the program keep running

    gauss_orca_e2e.py <path to gauss> <work folder> [case ...]   (default: job error no_solution)

Exit status 0 on success, 1 on a failed check, 77 (skipped) when a tool is missing.
"""
import os
import shutil
import sys
import time

from orca_session import OrcaSession, missing
from xvfb_session import SKIP, verdict

# The longest a screen reader may take to answer a where-am-I or a flat review key.
ANSWER_LIMIT = 2.0
# Generous waits for what the program and Orca must do: a loaded machine runs many tests.
WAIT = 20


def heard(orca, mark, text):
    """The utterances since `mark` that contain `text`."""
    return [u for u in orca.spoken(mark) if text in u]


def focus_by_ctrl_tab(orca, name, key="ctrl+Tab"):
    """Ctrl+Tab (or `key`) until Orca names the control `name`: five controls in tab order."""
    for _ in range(5):
        mark = orca.mark()
        orca.keys(key)
        said = orca.wait_spoken(lambda u: True, WAIT, mark, f"the way to {name}")
        orca.settle()
        if any(name in u for u in orca.spoken(mark)):
            return
        print(f"{key}: {said!r}")
    raise AssertionError(f"{key} never reached {name}")


def focus_selector(orca):
    focus_by_ctrl_tab(orca, "Anzahl der Gleichungen")


def set_n(orca, n):
    """N typed into the selector, which has the focus."""
    orca.keys("ctrl+a")
    orca.type(str(n))
    orca.settle()


def new_system(orca, n, size=None):
    """N typed into the selector, then the focus back to FeldA by Ctrl+Shift+Tab: the focus
    leaves the selector, N stays, and FeldA is heard (with `size` in its words, if given)."""
    focus_selector(orca)
    set_n(orca, n)
    mark = orca.mark()
    orca.keys("ctrl+shift+Tab")
    orca.wait_spoken(lambda u: "Koeffizienten A" in u, WAIT, mark, "FeldA after Ctrl+Shift+Tab")
    if size is not None:
        orca.wait_spoken(lambda u: size in u, WAIT, mark, f"FeldA for {n} equations")
    orca.settle()


def case_job(orca, failures):
    """N = 3, a system typed cell by cell with Tab in FeldA and Down in FeldB, Ctrl+Return."""
    new_system(orca, 3, "3 Zeilen")
    # 2x + y - z = 8, -3x - y + 2z = -11, -2x + y + 2z = -3: x = 2, y = 3, z = -1.
    for i, value in enumerate(["2", "1", "-1", "-3", "-1", "2", "-2", "1", "2"]):
        if i:
            orca.keys("Tab")
        orca.type(value)
    orca.settle()
    # Ctrl+Tab three times: the selector, FeldX, FeldB.
    mark = orca.mark()
    orca.keys("ctrl+Tab", "ctrl+Tab", "ctrl+Tab")
    orca.wait_spoken(lambda u: "rechte Seite b" in u, WAIT, mark, "FeldB after Ctrl+Tab")
    orca.settle()
    for i, value in enumerate(["8", "-11", "-3"]):
        if i:
            orca.keys("Down")
        orca.type(value)
    orca.settle()
    # The last right-hand side is still in its open editor: Ctrl+Return reads it as typed.
    mark = orca.mark()
    orca.keys("ctrl+Return")
    said = orca.wait_spoken(lambda u: "X1" in u, WAIT, mark, "the solution")
    print(f"solution: {said!r}")
    if "X1 2, X2 3, X3 -1" not in said:
        failures.append(f"the solution was heard as {said!r}, expected X1 2, X2 3, X3 -1")
    orca.settle()
    # The focus did not move: Orca named no other control.
    others = [u for u in orca.spoken(mark)
              if any(name in u for name in ("Koeffizienten A", "Lösung x", "Anzahl der Gleichungen",
                                            "Beispiel", "löse das Gleichungssystem"))]
    if others:
        failures.append(f"after Ctrl+Return Orca named other controls: {others}")


def solve_into_alert(orca, text):
    """Ctrl+Return, then the alert with `text` in its words: the utterances that hold `text`
    and everything spoken since the key."""
    mark = orca.mark()
    orca.keys("ctrl+Return")
    orca.wait_spoken(lambda u: text in u, WAIT, mark, f"the alert {text!r}")
    orca.settle()
    return heard(orca, mark, text), orca.spoken(mark)


def close_alert(orca):
    """Return closes the alert, and Orca is back in the main window."""
    mark = orca.mark()
    orca.keys("Return")
    orca.wait_spoken(lambda u: "Gaussverfahren" in u, WAIT, mark, "the main window again")
    orca.settle()


def case_error(orca, failures):
    """A letter in FeldB's open editor, Ctrl+Return: the error box is heard once; Return closes
    it and the window is back."""
    orca.type("x")
    orca.settle()
    said, spoken = solve_into_alert(orca, "Gleitkommawert")
    print(f"error: {spoken!r}")
    # The editor still holds the last right-hand side, now followed by the letter.
    if said != ["'-3x' ist kein gültiger Gleitkommawert."]:
        failures.append(f"the error was heard as {said}, expected once")
    close_alert(orca)


def case_no_solution(orca, failures):
    """0 x = 1: "keine Lösung!" is heard once."""
    new_system(orca, 1)
    orca.type("0")
    focus_by_ctrl_tab(orca, "rechte Seite b")
    orca.type("1")
    orca.settle()
    said, spoken = solve_into_alert(orca, "keine Lösung!")
    print(f"no solution: {spoken!r}")
    if len(said) != 1:
        failures.append(f'"keine Lösung!" was heard {len(said)} times: {spoken}')
    close_alert(orca)


def answer_time(orca, key, what, failures):
    """Seconds from `key` to Orca's first word about it; a failure when over ANSWER_LIMIT."""
    orca.settle()
    mark = orca.mark()
    start = time.monotonic()
    orca.keys(key)
    try:
        orca.wait_spoken(lambda u: True, WAIT, mark, what)
    except AssertionError as e:
        failures.append(str(e))
        return None
    took = time.monotonic() - start
    orca.settle(timeout=60)
    print(f"{what}: {took:.2f} s, {orca.spoken(mark)!r}")
    if took > ANSWER_LIMIT:
        failures.append(f"{what} took {took:.2f} s, more than {ANSWER_LIMIT} s")
    return took


def case_large(orca, failures):
    """N = 2000 typed into the selector, which keeps the focus."""
    focus_selector(orca)
    set_n(orca, 2000)
    orca.settle(timeout=60)
    answer_time(orca, "KP_Enter", "where-am-I on the selector", failures)
    answer_time(orca, "KP_Up", "flat review of the selector's line", failures)
    # Above the selector's line Orca's review finds the label's line, then the tables' last rows.
    answer_time(orca, "KP_Home", "flat review of the line above", failures)
    answer_time(orca, "KP_Home", "flat review of the tables' last rows", failures)
    if not orca.running():
        failures.append("Orca or the program ended")


CASES = {"job": case_job, "error": case_error, "no_solution": case_no_solution,
         "large": case_large}


def run_cases(doc, cases, default, prepare=None, **session):
    """The command line `<path to gauss> <work folder> [case ...]`: the named `cases` (else
    `default`) one after the other in one OrcaSession(**session), after `prepare(workdir)`; stops
    at the first case that times out or ends Orca or the program. The exit status."""
    if len(sys.argv) < 3:
        print(doc)
        return 2
    program, workdir = sys.argv[1], sys.argv[2]
    names = sys.argv[3:] or default
    tool = missing()
    if tool:
        print(f"SKIP: {tool} is not installed")
        return SKIP
    shutil.rmtree(workdir, ignore_errors=True)
    if prepare:
        os.makedirs(workdir)
        prepare(workdir)
    failures = []
    with OrcaSession(program, workdir, **session) as orca:
        print(f"start: {orca.spoken()!r}")
        for name in names:
            print(f"== {name}")
            try:
                cases[name](orca, failures)
            except AssertionError as e:
                failures.append(f"{name}: {e}")
                break
            if not orca.running():
                failures.append(f"{name}: Orca or the program ended")
                break
    return verdict(failures)


def main():
    return run_cases(__doc__, CASES, ["job", "error", "no_solution"])


if __name__ == "__main__":
    sys.exit(main())
