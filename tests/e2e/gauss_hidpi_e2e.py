#!/usr/bin/env python3
"""Starts the built program on its own Xvfb display at Qt scale factors 2 and 1.5 and checks a
screenshot of the solve button: the calculator is drawn for the screen, not enlarged from its
16 px design. Inside its black outline every pixel is one of the design's colours (no smoothing,
so every edge is sharp), and the outline is one screen pixel wide, finer than the two pixels the
enlarged design would give at scale 2. The window's client area scales with the factor.

The grids are drawn for the screen as well: their sunken border covers the whole frame that
the grid leaves around its cells, so the window's green shows nowhere inside a grid, and at
scale 2 the focus rectangle's dots are two screen pixels, one logical one, as the lines are.

    gauss_hidpi_e2e.py <path to gauss> <output directory>

Exit status 0 on success, 1 on a failed check, 77 (skipped) when Xvfb or the X11 tools are
missing.
"""
import itertools
import os
import re
import subprocess
import sys

from xvfb_session import SKIP, missing_tool, run, start_xvfb, stop, verdict, wait_for

SCREEN = (2560, 1600)
CLIENT = (799, 341)
# The solve button and the picture's place in it, in logical pixels: 16 x 16, centred in 25 x 33.
BUTTON = (352, 296, 25, 33)
PICTURE = (BUTTON[0] + (25 - 16) // 2, BUTTON[1] + (33 - 16) // 2)
DESIGN_COLOURS = {(0, 0, 0), (255, 255, 255), (192, 192, 192), (128, 128, 128), (0, 255, 255),
                  (255, 0, 0)}
BLACK, WHITE = (0, 0, 0), (255, 255, 255)
GREEN = (0, 128, 0)
# The three grids (left, top, width, height) and the frame each leaves around its cells.
GRIDS = {"FeldA": (16, 16, 361, 250), "FeldX": (419, 16, 153, 250), "FeldB": (619, 16, 153, 250)}
GRID_FRAME = 2
# FeldA's cell [2, 2] in the window: the frame, the header column and row, one body cell and
# the grid lines before it (cells 64 x 24, lines 1).
CELL_22 = (16 + GRID_FRAME + 2 * 65, 16 + GRID_FRAME + 2 * 25, 64, 24)


def find_window(env):
    ids = run(env, "xdotool", "search", "--name", "Gaussverfahren").split()
    if not ids:
        return None
    info = run(env, "xwininfo", "-id", ids[0])
    if "IsViewable" not in info:
        return None
    size = re.search(r"Width: (\d+)\s+Height: (\d+)", info)
    return ids[0], (int(size.group(1)), int(size.group(2)))


def read_region(png, x, y, width, height):
    """The pixels of a rectangle of the screenshot as rows of (r, g, b)."""
    ppm = subprocess.run(["convert", png, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                          "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    # P6, width, height, maxval, one whitespace, then the pixels.
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
    data = ppm[fields.end():]
    w, h = int(fields.group(1)), int(fields.group(2))
    return [[tuple(data[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]


def check_grids(env, window, shot, scale, failures):
    """The window's green inside no grid's frame; FeldA's focus rectangle, on [2, 2] after a
    click there, dotted in logical pixels at scale 2."""
    run(env, "xdotool", "mousemove", "--sync", "--window", window,
        str(round((CELL_22[0] + 30) * scale)), str(round((CELL_22[1] + 12) * scale)), "click", "1")
    dev = lambda v: int(v * scale + 0.5)  # as Qt rounds: halves up
    cell_top = dev(CELL_22[1])
    left, right = dev(CELL_22[0]), dev(CELL_22[0] + CELL_22[2])

    # As for the calculator: two shots in a row alike, the last one read below.
    seen = []

    def focused():
        subprocess.run(["import", "-window", window, shot], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rows = read_region(shot, left, cell_top, right - left, 2)
        stable = seen and seen[-1] == rows
        seen.append(rows)
        return rows if stable and len(set(rows[0])) > 1 else None
    edge = wait_for(focused, 10, f"the focus rectangle at scale {scale}")
    for name, (x, y, w, h) in GRIDS.items():
        region = read_region(shot, dev(x), dev(y), dev(x + w) - dev(x), dev(y + h) - dev(y))
        inner = (dev(x + GRID_FRAME) - dev(x), dev(y + GRID_FRAME) - dev(y),
                 dev(x + w - GRID_FRAME) - dev(x), dev(y + h - GRID_FRAME) - dev(y))
        green = [(c, r) for r, row in enumerate(region) for c, pixel in enumerate(row)
                 if pixel == GREEN and not (inner[0] <= c < inner[2] and inner[1] <= r < inner[3])]
        if green:
            failures.append(f"scale {scale}: the window's green in {name}'s frame at "
                            f"{len(green)} pixels, the first {green[:4]}")
    if scale == 2:
        top, below = edge
        print(f"scale {scale}: focus rectangle's top edge {top[:8]}, below {below[:8]}")
        runs = [len(list(group)) for _, group in itertools.groupby(top[2:-2])]
        if top != below or any(r % 2 for r in runs[1:-1]):
            failures.append(f"scale {scale}: the focus rectangle is not dotted in logical pixels: "
                            f"{top[:8]} over {below[:8]}")


def check_scale(program, outdir, scale, failures):
    xvfb, display = start_xvfb(SCREEN)
    app = None
    try:
        env = dict(os.environ, DISPLAY=f":{display}", QT_QPA_PLATFORM="xcb",
                   QT_SCALE_FACTOR=str(scale))
        for name in ("WAYLAND_DISPLAY", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                     "QT_ENABLE_HIGHDPI_SCALING"):
            env.pop(name, None)
        wait_for(lambda: "Window id" in run(env, "xwininfo", "-root"), 10, "the X server")
        app = subprocess.Popen([program], env=env)
        window, size = wait_for(lambda: find_window(env), 60, "the main window")
        expected = (int(CLIENT[0] * scale + 0.5), int(CLIENT[1] * scale + 0.5))
        print(f"scale {scale}: client area {size[0]}x{size[1]}")
        if size != expected:
            failures.append(f"scale {scale}: client area {size}, expected {expected}")

        shot = os.path.join(outdir, f"gauss-scale-{scale}.png")
        left, top = round(PICTURE[0] * scale), round(PICTURE[1] * scale)
        side = round(16 * scale)

        # Painted once two screenshots in a row show the same picture with its black outline and
        # its white edge in it: a window just mapped is black until it is painted, and on a
        # busy machine one shot can catch it half painted.
        seen = []

        def painted():
            subprocess.run(["import", "-window", window, shot], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not os.path.exists(shot):
                return None
            region = read_region(shot, left, top, side, side)
            stable = seen and seen[-1] == region
            seen.append(region)
            return region if stable and any(BLACK in row for row in region) and \
                any(WHITE in row for row in region) else None
        region = wait_for(painted, 10, f"the calculator at scale {scale}")
        print(f"scale {scale}: screenshot {shot}, calculator at {left},{top}, {side} px")

        # The body's black outline, found from the middle row and column.
        middle_row = region[side // 2]
        middle_col = [row[side // 2] for row in region]
        if BLACK not in middle_row or BLACK not in middle_col:
            failures.append(f"scale {scale}: no sharp black outline across the calculator: "
                            f"{middle_row}")
            return
        x0, x1 = middle_row.index(BLACK), side - 1 - middle_row[::-1].index(BLACK)
        y0, y1 = middle_col.index(BLACK), side - 1 - middle_col[::-1].index(BLACK)
        print(f"scale {scale}: body {x0}..{x1} x {y0}..{y1}")
        body_width = round(14 * scale) - round(2 * scale)
        if x1 - x0 + 1 != body_width or y1 - y0 + 1 != side:
            failures.append(f"scale {scale}: body {x1 - x0 + 1} x {y1 - y0 + 1} px, expected "
                            f"{body_width} x {side}")
        # One pixel of outline, then the lit edge: finer than two screen pixels.
        if middle_row[x0 + 1] != WHITE or middle_col[y0 + 1] != WHITE:
            failures.append(f"scale {scale}: the outline is wider than one pixel: "
                            f"{middle_row[x0:x0 + 3]}, {middle_col[y0:y0 + 3]}")
        blended = [(x, y, region[y][x]) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)
                   if region[y][x] not in DESIGN_COLOURS]
        if blended:
            failures.append(f"scale {scale}: {len(blended)} smoothed pixels in the calculator, "
                            f"the first {blended[:5]}")
        check_grids(env, window, shot, scale, failures)
        if app.poll() is not None:
            failures.append(f"scale {scale}: the program ended with status {app.returncode}")
    except AssertionError as e:
        failures.append(f"scale {scale}: {e}")
    finally:
        stop(app, "gauss")
        stop(xvfb, "Xvfb")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    program, outdir = sys.argv[1], sys.argv[2]
    if missing_tool(("Xvfb", "xwininfo", "xdotool", "import", "convert")):
        return SKIP
    failures = []
    for scale in (2, 1.5):
        check_scale(program, outdir, scale, failures)
    return verdict(failures)


if __name__ == "__main__":
    sys.exit(main())
