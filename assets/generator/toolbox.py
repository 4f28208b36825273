"""The question pictures: the designer's toolbox with a freehand red arrow at one tool."""

import math
import random

from PIL import Image

from .chrome import BLACK, DARK, GREY, WHITE, bevel, close_box
from .grid import Grid
from .tools import TOOLS, draw_tool

BEIGE = (0xF0, 0xEB, 0xD8)
TOOL_X = (6, 31)       # left edge of each column's 20-pixel icon
TOOL_Y0, TOOL_PITCH = 34, 26
# The tools row by row, left column then right.
LAYOUT = [
    ("pointer", "picturebox"), ("label", "textbox"), ("frame", "commandbutton"),
    ("checkbox", "optionbutton"), ("combobox", "listbox"), ("hscrollbar", "vscrollbar"),
    ("timer", "drivelist"), ("dirlist", "filelist"), ("shape", "line"),
    ("image", "data"), ("ole", None),
]
assert sorted(n for pair in LAYOUT for n in pair if n) == sorted(TOOLS), "every tool has one place"


def tool_box(name):
    """Top-left corner of the named tool's 20x20 icon."""
    for row, pair in enumerate(LAYOUT):
        if name in pair:
            return TOOL_X[pair.index(name)], TOOL_Y0 + row * TOOL_PITCH
    raise KeyError(name)


def freehand_arrow(d, pts, seed):
    """A red arrow along the polyline pts, ending at pts[-1], with a hand's small wobble, on the grid d."""
    rng = random.Random(seed)
    red = (0xE8, 0x10, 0x10)
    path = []
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        steps = max(2, int(math.hypot(bx - ax, by - ay) / 3))
        for i in range(steps):
            t = i / steps
            wob = 0.6 * math.sin(t * math.pi) * rng.uniform(-1, 1)
            path.append((ax + (bx - ax) * t + wob * 0.3, ay + (by - ay) * t + wob))
    path.append(pts[-1])
    d.line(path, fill=red, width=2, joint="curve")
    (tx, ty), (px, py) = pts[-1], pts[-2]
    ang = math.atan2(ty - py, tx - px)
    for turn in (2.6, -2.6):
        hx = tx + 7 * math.cos(ang + turn)
        hy = ty + 7 * math.sin(ang + turn)
        d.line([(hx, hy), (tx, ty)], fill=red, width=2)


# Where each question picture's arrow runs, from its start in the white area to its tip.
ARROWS = {
    "textbox": lambda x, y: [(102, y - 22), (80, y - 6), (62, y + 7), (x + 22, y + 10)],
    "label": lambda x, y: [(103, y - 18), (78, y - 8), (57, y - 4), (x + 22, y + 3)],
    "picturebox": lambda x, y: [(102, y + 34), (84, y + 22), (64, y + 12), (x + 22, y + 9)],
    "commandbutton": lambda x, y: [(101, y + 30), (80, y + 18), (63, y + 11), (x + 22, y + 9)],
}


def draw(target, k=1):
    """The toolbox with the arrow pointing at the tool named target (a key of ARROWS), at scale k."""
    w, h = 107, 356
    img = Image.new("RGB", (w * k, h * k), WHITE)
    d = Grid(img, k)
    right = 57
    d.rectangle((0, 0, right, h - 1), fill=BEIGE)
    d.rectangle((0, 0, 2, h - 1), fill=(0x0A, 0x24, 0x6A))  # the docked window's blue edge
    d.line([(right, 0), (right, h - 1)], fill=DARK)
    d.rectangle((3, 0, right - 1, 12), fill=(0xA6, 0xCA, 0xF0))
    close_box(d, right - 13, 2, 11, 9)
    d.rectangle((4, 15, right - 2, 29), fill=GREY)
    bevel(d, (4, 15, right - 2, 29))
    d.text((10, 16), "General", face="LiberationSans-Regular.ttf", size=11, fill=BLACK)
    for row, pair in enumerate(LAYOUT):
        for col, name in enumerate(pair):
            if name:
                draw_tool(d, name, TOOL_X[col], TOOL_Y0 + row * TOOL_PITCH)
    x, y = tool_box(target)
    freehand_arrow(d, ARROWS[target](x, y), seed=sum(map(ord, target)))
    return img

