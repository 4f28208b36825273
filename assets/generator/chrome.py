"""The grey 3D edges of classic window controls, shared by the designer screenshots (drawn on a grid.Grid)."""

GREY, DARK, WHITE, BLACK = (0xC0, 0xC0, 0xC0), (0x80, 0x80, 0x80), (0xFF, 0xFF, 0xFF), (0, 0, 0)


def bevel(g, box, raised=True, deep=True):
    """The classic two-pixel 3D edge of a window control."""
    x0, y0, x1, y1 = box
    tl, br = (WHITE, BLACK) if raised else (DARK, WHITE)
    tl2, br2 = (GREY, DARK) if raised else (BLACK, GREY)
    g.line([(x0, y1), (x0, y0), (x1, y0)], fill=tl)
    g.line([(x0, y1), (x1, y1), (x1, y0)], fill=br)
    if deep:
        g.line([(x0 + 1, y1 - 1), (x0 + 1, y0 + 1), (x1 - 1, y0 + 1)], fill=tl2)
        g.line([(x0 + 1, y1 - 1), (x1 - 1, y1 - 1), (x1 - 1, y0 + 1)], fill=br2)


def close_box(g, x, y, w=12, h=10):
    """A title bar's raised close box with its X."""
    g.rectangle((x, y, x + w - 1, y + h - 1), fill=GREY)
    bevel(g, (x, y, x + w - 1, y + h - 1))
    cx, cy = x + w // 2 - 1, y + h // 2 - 1
    for k in (0, 1):
        g.line([(cx - 3 + k, cy - 2), (cx + 1 + k, cy + 2)], fill=BLACK)
        g.line([(cx - 3 + k, cy + 2), (cx + 1 + k, cy - 2)], fill=BLACK)
