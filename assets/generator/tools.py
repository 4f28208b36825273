"""The 21 tool icons of the designer's toolbox, each a small drawer on a 20x20 cell."""

from .chrome import BLACK, DARK, GREY, WHITE, bevel


class Pen:
    """Draws in one tool's cell on a grid.Grid: every coordinate is relative to the cell's top-left corner."""

    def __init__(self, d, x, y):
        self.d, self.x, self.y = d, x, y

    def at(self, pts):
        return [(self.x + a, self.y + b) for a, b in pts]

    def box(self, x0, y0, x1, y1):
        return (self.x + x0, self.y + y0, self.x + x1, self.y + y1)

    def rect(self, x0, y0, x1, y1, **kw):
        self.d.rectangle(self.box(x0, y0, x1, y1), **kw)

    def ellipse(self, x0, y0, x1, y1, **kw):
        self.d.ellipse(self.box(x0, y0, x1, y1), **kw)

    def line(self, pts, **kw):
        self.d.line(self.at(pts), **kw)

    def polygon(self, pts, **kw):
        self.d.polygon(self.at(pts), **kw)

    def point(self, px, py, **kw):
        self.d.point((self.x + px, self.y + py), **kw)

    def text(self, dx, dy, s, face, size, fill=BLACK):
        self.d.text((self.x + dx, self.y + dy), s, face=face, size=size, fill=fill)

    def bevel(self, x0, y0, x1, y1, **kw):
        bevel(self.d, self.box(x0, y0, x1, y1), **kw)


def pointer(p):
    # Shown pressed: a sunken button behind the arrow.
    p.rect(-2, -2, 21, 21, fill=(0xFA, 0xF8, 0xF0))
    p.bevel(-2, -2, 21, 21, raised=False, deep=False)
    p.polygon([(6, 3), (6, 16), (9, 13), (11, 18), (13, 17), (11, 12), (15, 12)], fill=WHITE, outline=BLACK)


def picturebox(p):
    p.rect(1, 2, 18, 17, fill=(0x90, 0xC8, 0xFF), outline=BLACK)
    p.rect(2, 12, 17, 16, fill=(0xE8, 0xC8, 0x70))
    p.ellipse(13, 4, 16, 7, fill=(0xFF, 0xE0, 0x00))
    green = (0x00, 0x90, 0x20)
    p.rect(7, 6, 8, 15, fill=green)
    p.rect(4, 8, 5, 11, fill=green)
    p.rect(4, 11, 7, 11, fill=green)
    p.rect(10, 7, 11, 10, fill=green)
    p.rect(8, 10, 11, 10, fill=green)


def label(p):
    p.text(3, -3, "A", "LiberationSerif-Bold.ttf", 22)


def textbox(p):
    p.rect(0, 3, 19, 16, fill=WHITE, outline=BLACK)
    p.text(2, 3, "ab", "LiberationSans-Bold.ttf", 11)
    p.line([(15, 5), (15, 14)], fill=BLACK)
    p.line([(14, 5), (16, 5)], fill=BLACK)
    p.line([(14, 14), (16, 14)], fill=BLACK)


def frame(p):
    p.line([(5, 5), (1, 5), (1, 18), (18, 18), (18, 5), (14, 5)], fill=DARK)
    p.line([(5, 6), (2, 6), (2, 17)], fill=WHITE)
    p.text(6, -1, "xy", "LiberationSans-Bold.ttf", 9)


def commandbutton(p):
    p.rect(1, 4, 18, 15, fill=GREY)
    p.bevel(1, 4, 18, 15)


def checkbox(p):
    p.rect(3, 3, 16, 16, fill=WHITE, outline=DARK)
    p.line([(6, 9), (8, 12), (13, 6)], fill=BLACK, width=2)


def optionbutton(p):
    p.ellipse(3, 3, 16, 16, fill=WHITE, outline=DARK)
    p.ellipse(7, 7, 12, 12, fill=BLACK)


def combobox(p):
    p.rect(0, 2, 19, 8, fill=WHITE, outline=BLACK)
    p.rect(13, 3, 18, 7, fill=GREY)
    p.polygon([(14, 4), (17, 4), (15, 6)], fill=BLACK)
    p.rect(0, 9, 14, 18, fill=WHITE, outline=BLACK)
    for yy in (11, 13, 15):
        p.line([(2, yy), (11, yy)], fill=(0x00, 0x00, 0x80))


def listbox(p):
    p.rect(1, 1, 18, 18, fill=WHITE, outline=BLACK)
    p.rect(2, 2, 13, 5, fill=(0x00, 0x00, 0x80))
    for yy in (8, 11, 14):
        p.line([(3, yy), (12, yy)], fill=BLACK)
    p.rect(14, 2, 17, 17, fill=GREY)
    p.polygon([(14, 5), (17, 5), (15, 3)], fill=BLACK)
    p.polygon([(14, 14), (17, 14), (15, 16)], fill=BLACK)


def hscrollbar(p):
    p.rect(0, 6, 19, 13, fill=(0xE0, 0xE0, 0xE0), outline=BLACK)
    p.rect(1, 7, 5, 12, fill=GREY)
    p.rect(14, 7, 18, 12, fill=GREY)
    p.polygon([(2, 9), (4, 7), (4, 11)], fill=BLACK)
    p.polygon([(17, 9), (15, 7), (15, 11)], fill=BLACK)
    p.rect(7, 7, 10, 12, fill=GREY, outline=DARK)


def vscrollbar(p):
    p.rect(6, 0, 13, 19, fill=(0xE0, 0xE0, 0xE0), outline=BLACK)
    p.rect(7, 1, 12, 5, fill=GREY)
    p.rect(7, 14, 12, 18, fill=GREY)
    p.polygon([(9, 2), (7, 4), (11, 4)], fill=BLACK)
    p.polygon([(9, 17), (7, 15), (11, 15)], fill=BLACK)
    p.rect(7, 8, 12, 11, fill=GREY, outline=DARK)


def timer(p):
    p.rect(8, 0, 11, 2, fill=DARK)
    p.ellipse(2, 3, 17, 18, fill=WHITE, outline=BLACK)
    p.line([(9, 11), (9, 6)], fill=BLACK)
    p.line([(9, 11), (13, 11)], fill=(0xC0, 0x00, 0x00))
    p.rect(15, 2, 17, 4, fill=DARK)


def drivelist(p):
    p.polygon([(1, 8), (4, 5), (19, 5), (16, 8)], fill=(0xE0, 0xE0, 0xE0), outline=BLACK)
    p.rect(1, 8, 16, 14, fill=GREY, outline=BLACK)
    p.polygon([(16, 8), (19, 5), (19, 11), (16, 14)], fill=DARK, outline=BLACK)
    p.line([(3, 11), (9, 11)], fill=BLACK)
    p.rect(12, 10, 13, 11, fill=(0x00, 0xC0, 0x00))


def dirlist(p):
    yellow, dark_yellow = (0xFF, 0xD8, 0x40), (0xB0, 0x80, 0x00)
    p.polygon([(1, 5), (7, 5), (9, 7), (18, 7), (18, 16), (1, 16)], fill=yellow, outline=dark_yellow)
    p.line([(2, 9), (17, 9)], fill=(0xFF, 0xF0, 0xA0))


def filelist(p):
    p.polygon([(4, 1), (12, 1), (16, 5), (16, 18), (4, 18)], fill=WHITE, outline=BLACK)
    p.line([(12, 1), (12, 5), (16, 5)], fill=BLACK)
    for yy in (8, 10, 12, 14, 16):
        p.line([(6, yy), (14, yy)], fill=DARK)


def shape(p):
    p.rect(1, 1, 12, 12, fill=(0xE0, 0x20, 0x20), outline=BLACK)
    p.ellipse(6, 6, 18, 18, fill=(0x20, 0x60, 0xE0), outline=BLACK)
    p.rect(6, 6, 12, 12, outline=(0x60, 0x00, 0x60))


def line(p):
    p.line([(3, 17), (16, 2)], fill=BLACK)


def image(p):
    p.rect(1, 2, 18, 17, fill=(0x8A, 0x5A, 0x20))
    p.rect(3, 4, 16, 15, fill=(0xA0, 0xD8, 0xFF))
    p.polygon([(3, 12), (7, 8), (11, 11), (14, 9), (16, 11), (16, 15), (3, 15)], fill=(0x20, 0xA0, 0x30))
    p.rect(12, 5, 13, 6, fill=WHITE)


def data(p):
    p.rect(0, 2, 19, 10, fill=WHITE, outline=BLACK)
    for yy in (4, 6, 8):
        p.line([(2, yy), (17, yy)], fill=DARK)
    p.rect(0, 12, 8, 18, fill=GREY)
    p.bevel(0, 12, 8, 18, deep=False)
    p.rect(11, 12, 19, 18, fill=GREY)
    p.bevel(11, 12, 19, 18, deep=False)
    p.polygon([(2, 15), (5, 13), (5, 17)], fill=BLACK)
    p.polygon([(17, 15), (14, 13), (14, 17)], fill=BLACK)


def ole(p):
    for i in range(0, 20, 2):
        for (px, py) in ((i, 1), (i, 18), (0, i + 1), (19, i)):
            p.point(px, py, fill=BLACK)
    p.text(1, 5, "OLE", "LiberationSans-Bold.ttf", 8, fill=(0x00, 0x00, 0x80))


TOOLS = {
    "pointer": pointer, "picturebox": picturebox, "label": label, "textbox": textbox,
    "frame": frame, "commandbutton": commandbutton, "checkbox": checkbox, "optionbutton": optionbutton,
    "combobox": combobox, "listbox": listbox, "hscrollbar": hscrollbar, "vscrollbar": vscrollbar,
    "timer": timer, "drivelist": drivelist, "dirlist": dirlist, "filelist": filelist,
    "shape": shape, "line": line, "image": image, "data": data, "ole": ole,
}


def draw_tool(d, name, x, y):
    """The named tool's icon on the grid d with its cell's top-left corner at (x, y)."""
    TOOLS[name](Pen(d, x, y))
