"""Screenshot of the form designer's properties window, showing the label Label7."""

from PIL import Image

from .chrome import BLACK, DARK, GREY, WHITE, bevel, close_box
from .colour import mix
from .grid import Grid

REGULAR, BOLD, SIZE = "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", 11


def draw(k=1):
    """The screenshot at scale k: every coordinate below is in its scale-1 pixels."""
    w, h = 156, 315
    img = Image.new("RGB", (w * k, h * k), GREY)
    d = Grid(img, k)
    bevel(d, (0, 0, w - 1, h - 1))

    # Title bar.
    for x in range(3, w - 3):
        d.line([(x, 3), (x, 16)], fill=mix((0x00, 0x00, 0x80), (0x10, 0x84, 0xD0), (x - 3) / (w - 7)))
    d.text((6, 3), "Properties - Label7", face=BOLD, size=SIZE, fill=WHITE)
    close_box(d, w - 18, 5)

    # Object drop-down.
    d.rectangle((4, 20, w - 5, 36), fill=WHITE)
    bevel(d, (4, 20, w - 5, 36), raised=False)
    d.text((8, 22), "Label7", face=BOLD, size=SIZE, fill=BLACK)
    d.text((8 + d.textlength("Label7 ", BOLD, SIZE), 22), "Label", face=REGULAR, size=SIZE, fill=BLACK)
    bx = w - 19
    d.rectangle((bx, 22, w - 7, 34), fill=GREY)
    bevel(d, (bx, 22, w - 7, 34))
    d.polygon([(bx + 3, 27), (bx + 9, 27), (bx + 6, 30)], fill=BLACK)

    # Tabs: Alphabetic in front, joined to the page below it.
    d.line([(4, 55), (w - 5, 55)], fill=WHITE)
    back = (67, 41, 136, 55)
    d.line([(back[0], back[3]), (back[0], back[1]), (back[2], back[1])], fill=WHITE)
    d.line([(back[2], back[1] + 1), (back[2], back[3] - 1)], fill=BLACK)
    d.line([(back[2] - 1, back[1] + 1), (back[2] - 1, back[3] - 1)], fill=DARK)
    d.text((back[0] + 5, back[1] + 2), "Categorized", face=REGULAR, size=SIZE, fill=BLACK)
    front = (4, 38, 66, 55)
    d.rectangle((front[0] + 1, front[1] + 1, front[2] - 1, front[3]), fill=GREY)
    d.line([(front[0], front[3]), (front[0], front[1]), (front[2], front[1])], fill=WHITE)
    d.line([(front[2], front[1] + 1), (front[2], front[3] - 1)], fill=BLACK)
    d.line([(front[2] - 1, front[1] + 1), (front[2] - 1, front[3] - 1)], fill=DARK)
    d.text((front[0] + 5, front[1] + 3), "Alphabetic", face=REGULAR, size=SIZE, fill=BLACK)

    # Property grid with its scroll bar.
    gx0, gy0, gx1, gy1 = 5, 58, w - 6, h - 5
    d.rectangle((gx0, gy0, gx1, gy1), fill=WHITE)
    bevel(d, (gx0 - 1, gy0 - 1, gx1 + 1, gy1 + 1), raised=False)
    sx = gx1 - 12
    split = 72
    rows = [
        ("(Name)", "Label7"), ("Alignment", "2 - Center"), ("Appearance", "1 - 3D"),
        ("AutoSize", "False"), ("BackColor", ("swatch", (0xC0, 0xFF, 0xC0), "&H00C0F")),
        ("BackStyle", "1 - Opaque"), ("BorderStyle", "0 - None"), ("Caption", ""),
        ("DataField", ""), ("DataFormat", ""), ("DataMember", ""), ("DataSource", ""),
        ("DragIcon", "(None)"), ("DragMode", "0 - Manual"), ("Enabled", "True"),
        ("Font", "MS Sans Ser"), ("ForeColor", ("swatch", (0xC0, 0x00, 0x00), "&H0000")),
    ]
    rh = (gy1 - gy0) // len(rows)
    for i, (name, value) in enumerate(rows):
        y = gy0 + i * rh
        d.line([(gx0, y + rh - 1), (sx - 1, y + rh - 1)], fill=GREY)
        d.text((gx0 + 2, y + 1), name, face=REGULAR, size=SIZE, fill=BLACK)
        vx = split + 3
        if isinstance(value, tuple):
            _, colour, code = value
            d.rectangle((vx, y + 3, vx + 10, y + rh - 5), fill=colour, outline=BLACK)
            vx += 14
            value = code
        d.text((vx, y + 1), value, face=REGULAR, size=SIZE, fill=BLACK)
    # Values that run past the column are cut at the scroll bar.
    d.line([(split, gy0), (split, gy1)], fill=GREY)
    d.rectangle((sx, gy0, gx1, gy1), fill=(0xE0, 0xE0, 0xE0))
    for y0, up in ((gy0, True), (gy1 - 12, False)):
        d.rectangle((sx, y0, gx1, y0 + 12), fill=GREY)
        bevel(d, (sx, y0, gx1, y0 + 12))
        cx, cy = sx + 6, y0 + 6
        tri = [(cx - 3, cy + 1), (cx + 3, cy + 1), (cx, cy - 2)] if up else [(cx - 3, cy - 1), (cx + 3, cy - 1), (cx, cy + 2)]
        d.polygon(tri, fill=BLACK)
    d.rectangle((sx, gy0 + 13, gx1, gy0 + 60), fill=GREY)
    bevel(d, (sx, gy0 + 13, gx1, gy0 + 60))
    return img
