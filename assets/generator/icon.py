"""The program icon: an italic X and T on a quartered tile with a crimson border."""

import functools

from PIL import Image, ImageDraw, ImageFilter

# The sizes of the hicolor theme it is installed at besides the program's own 48 pixels.
THEME_SIZES = (16, 24, 32, 64, 128, 256)


def draw(size=48):
    """The icon at size by size pixels, every size scaled from one drawing."""
    return canvas().resize((size, size), Image.Resampling.LANCZOS)


@functools.lru_cache(maxsize=None)
def canvas():
    s = 8  # drawn large and scaled down, so the italic strokes get smooth edges
    n = 48 * s
    img = Image.new("RGB", (n, n), (0, 0, 0))
    d = ImageDraw.Draw(img)

    def p(*pts):
        return [(x * s, y * s) for x, y in pts]

    silver, black = (0xC0, 0xC0, 0xC0), (0, 0, 0)
    lo, mid, hi = 3, 24, 45
    # Each quarter: the triangle at the tile's corner silver, the one at the centre black,
    # so the centre diamond gives the white letters their contrast.
    for (x0, x1) in ((lo, mid), (mid, hi)):
        for (y0, y1) in ((lo, mid), (mid, hi)):
            cx = x0 if x0 == lo else x1
            cy = y0 if y0 == lo else y1
            ox = x1 if cx == x0 else x0
            oy = y1 if cy == y0 else y0
            d.polygon(p((cx, cy), (ox, cy), (cx, oy)), fill=silver)
            d.polygon(p((ox, oy), (ox, cy), (cx, oy)), fill=black)
    d.rectangle(p((lo, mid - 0.5), (hi, mid + 0.5)), fill=(0x90, 0x90, 0x90))
    d.rectangle(p((mid - 0.5, lo), (mid + 0.5, hi)), fill=(0x90, 0x90, 0x90))

    letters = Image.new("L", (n, n), 0)
    ld = ImageDraw.Draw(letters)

    def stroke(a, b, wa, wb):
        # A tapered stroke from a to b, widths measured along x (italic pen).
        (ax, ay), (bx, by) = a, b
        ld.polygon(p((ax - wa / 2, ay), (ax + wa / 2, ay), (bx + wb / 2, by), (bx - wb / 2, by)), fill=255)

    def serif(x0, x1, y, t=1.6):
        ld.polygon(p((x0, y - t / 2), (x1, y - t / 2), (x1 - 0.3, y + t / 2), (x0 - 0.3, y + t / 2)), fill=255)

    # X: the thin hairline from the lower left to the upper right, the heavy stroke
    # from the upper left down to the bottom middle.
    stroke((39.5, 6), (7, 42.5), 2.4, 2.4)
    stroke((9.5, 6), (23, 42.5), 6.0, 6.0)
    serif(5, 15, 5.2)
    serif(35, 43, 5.2)
    serif(3.6, 11, 43)
    serif(18, 28.5, 43)
    # T: bar just above the middle at the right edge, stem down to three quarters.
    ld.polygon(p((28.5, 20), (43.5, 20), (43.2, 22.6), (28.2, 22.6)), fill=255)
    ld.polygon(p((28.5, 20), (30, 20), (29.4, 24.5)), fill=255)
    ld.polygon(p((42.3, 20), (43.5, 20), (43, 24.5)), fill=255)
    stroke((37.2, 21), (34.4, 35.2), 3.4, 3.4)
    serif(30.8, 38, 35.5)

    # A dark rim keeps the white letters apart from the silver triangles.
    rim = letters.filter(ImageFilter.MaxFilter(2 * s + 1))
    img.paste((0x20, 0x20, 0x20), mask=rim)
    img.paste((255, 255, 255), mask=letters)

    # Crimson border, three pixels wide.
    crimson = (0xAE, 0x17, 0x39)
    for i in range(3):
        d.rectangle((i * s, i * s, n - 1 - i * s, n - 1 - i * s), outline=crimson, width=s)
    return img
