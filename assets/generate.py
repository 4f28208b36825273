#!/usr/bin/python3
"""Draws the pictures of Знатокус and writes them into assets/ (or the folder given).

Run with Debian's /usr/bin/python3 and python3-pil. The output is committed, so
building the program never needs this script. Every run gives the same bytes:
randomness comes from fixed seeds, and the GIF and ICO files are written here
byte by byte because Pillow's writers reorder palettes and move the
transparent index.
"""

import io
import math
import os
import random
import struct
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

FONTS = "/usr/share/fonts/truetype/liberation2"

# Palette index 255 is the transparent one in every GIF. Its colour is the
# window's background, so a viewer that ignores transparency still looks right.
KEY = (0xC0, 0xFF, 0xC0)


# ---------------------------------------------------------------- file formats

def lzw(indices, min_size=8):
    """GIF LZW with variable code width; clears when the table is full."""
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    out = bytearray()
    acc = nbits = 0
    size = min_size + 1

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    table = {}
    next_code = eoi + 1
    emit(clear)
    prefix = indices[0]
    for b in indices[1:]:
        key = (prefix, b)
        code = table.get(key)
        if code is not None:
            prefix = code
            continue
        emit(prefix)
        if next_code < 4096:
            table[key] = next_code
            # The decoder adds its entries one code later, so widen only once
            # the entry just added no longer fits the current width.
            if next_code == (1 << size) and size < 12:
                size += 1
            next_code += 1
        else:
            emit(clear)
            table = {}
            next_code = eoi + 1
            size = min_size + 1
        prefix = b
    emit(prefix)
    emit(eoi)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif_bytes(width, height, palette, indices):
    """GIF89a, one frame, not interlaced, 256-entry global palette, index 255 transparent."""
    assert len(palette) == 256 and len(indices) == width * height
    out = bytearray(b"GIF89a")
    # Global colour table present, 8 bits of colour resolution, 2^(7+1) entries.
    out += struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    for colour in palette:
        out += bytes(colour)
    # Graphic control extension: no disposal, no delay, transparent flag, index 255.
    out += b"\x21\xF9\x04\x01\x00\x00\xFF\x00"
    out += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    out.append(8)
    data = lzw(indices, 8)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out += b"\x00\x3B"
    return bytes(out)


def palettise(img, limit):
    """Exact palette of an RGB picture (at most `limit` colours), sorted so the bytes are stable."""
    colours = sorted(set(img.getdata()))
    if len(colours) > limit:
        img = img.quantize(limit, method=Image.Quantize.MEDIANCUT,
                           dither=Image.Dither.NONE).convert("RGB")
        colours = sorted(set(img.getdata()))
    lookup = {c: i for i, c in enumerate(colours)}
    return colours, [lookup[p] for p in img.getdata()], img


def write_gif(path, rgba):
    """Opaque pixels get palette entries 0..254; fully transparent ones get index 255."""
    rgb = rgba.convert("RGB")
    alpha = rgba.getchannel("A")
    # Transparent pixels take an opaque neighbour's colour first so they add no palette entry.
    visible = Image.new("RGB", rgb.size, (0, 0, 0))
    visible.paste(rgb, mask=alpha.point(lambda a: 255 if a >= 128 else 0))
    colours, indices, _ = palettise(visible, 255)
    palette = colours + [(0, 0, 0)] * (255 - len(colours)) + [KEY]
    indices = [255 if a < 128 else i for i, a in zip(indices, alpha.getdata())]
    with open(path, "wb") as f:
        f.write(gif_bytes(rgba.width, rgba.height, palette, indices))


def ico_bytes(img):
    """One 48x48 entry: 8-bit BMP with a 256-colour palette and an all-zero (opaque) AND mask."""
    w, h = img.size
    colours, indices, flat = palettise(img.convert("RGB"), 256)
    colours += [(0, 0, 0)] * (256 - len(colours))
    xor = bytearray()
    for y in reversed(range(h)):  # BMP rows run bottom-up
        xor += bytes(indices[y * w:(y + 1) * w])
    and_row = ((w + 31) // 32) * 4
    mask = bytes(and_row * h)
    bih = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 8, 0, len(xor) + len(mask), 0, 0, 256, 0)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    image = bih + pal + bytes(xor) + mask
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", w, h, 0, 0, 1, 8, len(image), 6 + 16)
    return head + entry + image, flat


def png_bytes(img):
    buf = io.BytesIO()
    img.save(buf, "PNG", optimize=False)
    return buf.getvalue()


def jpeg_bytes(img):
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=88, progressive=False, optimize=False, subsampling="4:2:0")
    return buf.getvalue()


def font(name, size):
    return ImageFont.truetype(os.path.join(FONTS, name), size)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


# ---------------------------------------------------------------------- icon

def draw_icon():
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
    return img.resize((48, 48), Image.Resampling.LANCZOS)


# ------------------------------------------------------------ computer picture

def draw_computer():
    w, h = 99, 54
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    outline = (0x18, 0x18, 0x18, 255)

    # Monitor, seen a little from the left: its left side shows as a narrow darker face.
    d.polygon([(9, 5), (14, 2), (14, 37), (9, 39)], fill=(0x3A, 0x3A, 0x3E, 255), outline=outline)
    d.rectangle((14, 2, 56, 37), fill=(0x5A, 0x5A, 0x60, 255), outline=outline)
    d.line([(15, 3), (55, 3)], fill=(0x80, 0x80, 0x88, 255))
    d.line([(15, 3), (15, 36)], fill=(0x78, 0x78, 0x80, 255))
    d.rectangle((18, 6, 52, 31), fill=(0x14, 0x18, 0x22, 255), outline=(0x30, 0x30, 0x36, 255))
    # A faint reflection tells the screen apart from a hole.
    for i in range(6):
        d.line([(20 + i, 8), (20, 8 + i)], fill=(0x26, 0x2C, 0x3A, 255))
    d.rectangle((48, 33, 50, 34), fill=(0x30, 0xC0, 0x40, 255))
    d.rectangle((20, 33, 30, 34), fill=(0x48, 0x48, 0x4E, 255))
    # Neck and foot.
    d.polygon([(28, 38), (42, 38), (44, 41), (26, 41)], fill=(0x48, 0x48, 0x4E, 255), outline=outline)

    # Keyboard in front, foreshortened.
    d.polygon([(10, 43), (54, 43), (58, 52), (5, 52)], fill=(0x10, 0x10, 0x12, 255), outline=(0, 0, 0, 255))
    for r, y in enumerate((45, 47, 49)):
        x0 = 10 - r * 1.5
        x1 = 54 + r * 1.5
        x = x0 + 1
        while x < x1 - 2:
            d.point((int(x), y), fill=(0x58, 0x58, 0x5E, 255))
            d.point((int(x) + 1, y), fill=(0x3C, 0x3C, 0x40, 255))
            x += 3
    d.line([(20, 51), (42, 51)], fill=(0x40, 0x40, 0x46, 255))

    # Tower case to the right, its left side face visible.
    d.polygon([(66, 6), (71, 3), (71, 51), (66, 53)], fill=(0x14, 0x30, 0x78, 255), outline=outline)
    d.rectangle((71, 3, 91, 51), fill=(0x28, 0x58, 0xC0, 255), outline=outline)
    d.line([(72, 4), (90, 4)], fill=(0x60, 0x90, 0xE8, 255))
    d.line([(72, 4), (72, 50)], fill=(0x50, 0x80, 0xE0, 255))
    # Drive bays at the top: two 5.25" bays and a floppy slot.
    for y in (7, 13):
        d.rectangle((74, y, 88, y + 4), fill=(0xB8, 0xB8, 0xC0, 255), outline=(0x30, 0x30, 0x40, 255))
        d.line([(76, y + 2), (86, y + 2)], fill=(0x60, 0x60, 0x68, 255))
    d.rectangle((77, 20, 88, 22), fill=(0xB8, 0xB8, 0xC0, 255), outline=(0x30, 0x30, 0x40, 255))
    d.line([(79, 21), (86, 21)], fill=(0x20, 0x20, 0x20, 255))
    # Power button and lamp.
    d.ellipse((79, 30, 83, 34), fill=(0xD0, 0xD0, 0xD8, 255), outline=(0x20, 0x20, 0x30, 255))
    d.point((86, 32), fill=(0x40, 0xFF, 0x40, 255))
    for y in range(40, 49, 2):
        d.line([(75, y), (87, y)], fill=(0x1C, 0x40, 0x98, 255))
    return img


# --------------------------------------------------------------- side picture

GREY, DARK, WHITE, BLACK = (0xC0, 0xC0, 0xC0), (0x80, 0x80, 0x80), (0xFF, 0xFF, 0xFF), (0, 0, 0)


def bevel(d, box, raised=True, deep=True):
    """The classic two-pixel 3D edge of a window control."""
    x0, y0, x1, y1 = box
    tl, br = (WHITE, BLACK) if raised else (DARK, WHITE)
    tl2, br2 = (GREY, DARK) if raised else (BLACK, GREY)
    d.line([(x0, y1), (x0, y0), (x1, y0)], fill=tl)
    d.line([(x0, y1), (x1, y1), (x1, y0)], fill=br)
    if deep:
        d.line([(x0 + 1, y1 - 1), (x0 + 1, y0 + 1), (x1 - 1, y0 + 1)], fill=tl2)
        d.line([(x0 + 1, y1 - 1), (x1 - 1, y1 - 1), (x1 - 1, y0 + 1)], fill=br2)


def close_box(d, x, y, w=12, h=10):
    d.rectangle((x, y, x + w - 1, y + h - 1), fill=GREY)
    bevel(d, (x, y, x + w - 1, y + h - 1))
    cx, cy = x + w // 2 - 1, y + h // 2 - 1
    for k in (0, 1):
        d.line([(cx - 3 + k, cy - 2), (cx + 1 + k, cy + 2)], fill=BLACK)
        d.line([(cx - 3 + k, cy + 2), (cx + 1 + k, cy - 2)], fill=BLACK)


def draw_side():
    w, h = 156, 315
    img = Image.new("RGB", (w, h), GREY)
    d = ImageDraw.Draw(img)
    regular, bold = font("LiberationSans-Regular.ttf", 11), font("LiberationSans-Bold.ttf", 11)
    bevel(d, (0, 0, w - 1, h - 1))

    # Title bar.
    for x in range(3, w - 3):
        d.line([(x, 3), (x, 16)], fill=mix((0x00, 0x00, 0x80), (0x10, 0x84, 0xD0), (x - 3) / (w - 7)))
    d.text((6, 3), "Properties - Label7", font=bold, fill=WHITE)
    close_box(d, w - 18, 5)

    # Object drop-down.
    d.rectangle((4, 20, w - 5, 36), fill=WHITE)
    bevel(d, (4, 20, w - 5, 36), raised=False)
    d.text((8, 22), "Label7", font=bold, fill=BLACK)
    d.text((8 + d.textlength("Label7 ", font=bold), 22), "Label", font=regular, fill=BLACK)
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
    d.text((back[0] + 5, back[1] + 2), "Categorized", font=regular, fill=BLACK)
    front = (4, 38, 66, 55)
    d.rectangle((front[0] + 1, front[1] + 1, front[2] - 1, front[3]), fill=GREY)
    d.line([(front[0], front[3]), (front[0], front[1]), (front[2], front[1])], fill=WHITE)
    d.line([(front[2], front[1] + 1), (front[2], front[3] - 1)], fill=BLACK)
    d.line([(front[2] - 1, front[1] + 1), (front[2] - 1, front[3] - 1)], fill=DARK)
    d.text((front[0] + 5, front[1] + 3), "Alphabetic", font=regular, fill=BLACK)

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
        d.text((gx0 + 2, y + 1), name, font=regular, fill=BLACK)
        vx = split + 3
        if isinstance(value, tuple):
            _, colour, code = value
            d.rectangle((vx, y + 3, vx + 10, y + rh - 5), fill=colour, outline=BLACK)
            vx += 14
            value = code
        d.text((vx, y + 1), value, font=regular, fill=BLACK)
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


# ---------------------------------------------------------- toolbox pictures

BEIGE = (0xF0, 0xEB, 0xD8)
TOOL_X = (6, 31)       # left edge of each column's 20-pixel icon
TOOL_Y0, TOOL_PITCH = 34, 26
TOOLS = [
    ("pointer", "picturebox"), ("label", "textbox"), ("frame", "commandbutton"),
    ("checkbox", "optionbutton"), ("combobox", "listbox"), ("hscrollbar", "vscrollbar"),
    ("timer", "drivelist"), ("dirlist", "filelist"), ("shape", "line"),
    ("image", "data"), ("ole", None),
]


def tool_box(name):
    """Top-left corner of the named tool's 20x20 icon."""
    for row, pair in enumerate(TOOLS):
        if name in pair:
            return TOOL_X[pair.index(name)], TOOL_Y0 + row * TOOL_PITCH
    raise KeyError(name)


def draw_tool(d, name, x, y):
    def r(x0, y0, x1, y1, **kw):
        d.rectangle((x + x0, y + y0, x + x1, y + y1), **kw)

    def ln(pts, **kw):
        d.line([(x + a, y + b) for a, b in pts], **kw)

    def txt(dx, dy, s, f, fill=BLACK):
        d.text((x + dx, y + dy), s, font=f, fill=fill)

    small = font("LiberationSans-Bold.ttf", 9)
    if name == "pointer":
        # Shown pressed: a sunken button behind the arrow.
        r(-2, -2, 21, 21, fill=(0xFA, 0xF8, 0xF0))
        bevel(d, (x - 2, y - 2, x + 21, y + 21), raised=False, deep=False)
        d.polygon([(x + 6, y + 3), (x + 6, y + 16), (x + 9, y + 13), (x + 11, y + 18),
                   (x + 13, y + 17), (x + 11, y + 12), (x + 15, y + 12)], fill=WHITE, outline=BLACK)
    elif name == "picturebox":
        r(1, 2, 18, 17, fill=(0x90, 0xC8, 0xFF), outline=BLACK)
        r(2, 12, 17, 16, fill=(0xE8, 0xC8, 0x70))
        d.ellipse((x + 13, y + 4, x + 16, y + 7), fill=(0xFF, 0xE0, 0x00))
        green = (0x00, 0x90, 0x20)
        r(7, 6, 8, 15, fill=green)
        r(4, 8, 5, 11, fill=green)
        r(4, 11, 7, 11, fill=green)
        r(10, 7, 11, 10, fill=green)
        r(8, 10, 11, 10, fill=green)
    elif name == "label":
        txt(3, -3, "A", font("LiberationSerif-Bold.ttf", 22))
    elif name == "textbox":
        r(0, 3, 19, 16, fill=WHITE, outline=BLACK)
        txt(2, 3, "ab", font("LiberationSans-Bold.ttf", 11))
        ln([(15, 5), (15, 14)], fill=BLACK)
        ln([(14, 5), (16, 5)], fill=BLACK)
        ln([(14, 14), (16, 14)], fill=BLACK)
    elif name == "frame":
        ln([(5, 5), (1, 5), (1, 18), (18, 18), (18, 5), (14, 5)], fill=DARK)
        ln([(5, 6), (2, 6), (2, 17)], fill=WHITE)
        txt(6, -1, "xy", small)
    elif name == "commandbutton":
        r(1, 4, 18, 15, fill=GREY)
        bevel(d, (x + 1, y + 4, x + 18, y + 15))
    elif name == "checkbox":
        r(3, 3, 16, 16, fill=WHITE, outline=DARK)
        ln([(6, 9), (8, 12), (13, 6)], fill=BLACK, width=2)
    elif name == "optionbutton":
        d.ellipse((x + 3, y + 3, x + 16, y + 16), fill=WHITE, outline=DARK)
        d.ellipse((x + 7, y + 7, x + 12, y + 12), fill=BLACK)
    elif name == "combobox":
        r(0, 2, 19, 8, fill=WHITE, outline=BLACK)
        r(13, 3, 18, 7, fill=GREY)
        d.polygon([(x + 14, y + 4), (x + 17, y + 4), (x + 15, y + 6)], fill=BLACK)
        r(0, 9, 14, 18, fill=WHITE, outline=BLACK)
        for yy in (11, 13, 15):
            ln([(2, yy), (11, yy)], fill=(0x00, 0x00, 0x80))
    elif name == "listbox":
        r(1, 1, 18, 18, fill=WHITE, outline=BLACK)
        r(2, 2, 13, 5, fill=(0x00, 0x00, 0x80))
        for yy in (8, 11, 14):
            ln([(3, yy), (12, yy)], fill=BLACK)
        r(14, 2, 17, 17, fill=GREY)
        d.polygon([(x + 14, y + 5), (x + 17, y + 5), (x + 15, y + 3)], fill=BLACK)
        d.polygon([(x + 14, y + 14), (x + 17, y + 14), (x + 15, y + 16)], fill=BLACK)
    elif name == "hscrollbar":
        r(0, 6, 19, 13, fill=(0xE0, 0xE0, 0xE0), outline=BLACK)
        r(1, 7, 5, 12, fill=GREY)
        r(14, 7, 18, 12, fill=GREY)
        d.polygon([(x + 2, y + 9), (x + 4, y + 7), (x + 4, y + 11)], fill=BLACK)
        d.polygon([(x + 17, y + 9), (x + 15, y + 7), (x + 15, y + 11)], fill=BLACK)
        r(7, 7, 10, 12, fill=GREY, outline=DARK)
    elif name == "vscrollbar":
        r(6, 0, 13, 19, fill=(0xE0, 0xE0, 0xE0), outline=BLACK)
        r(7, 1, 12, 5, fill=GREY)
        r(7, 14, 12, 18, fill=GREY)
        d.polygon([(x + 9, y + 2), (x + 7, y + 4), (x + 11, y + 4)], fill=BLACK)
        d.polygon([(x + 9, y + 17), (x + 7, y + 15), (x + 11, y + 15)], fill=BLACK)
        r(7, 8, 12, 11, fill=GREY, outline=DARK)
    elif name == "timer":
        r(8, 0, 11, 2, fill=DARK)
        d.ellipse((x + 2, y + 3, x + 17, y + 18), fill=WHITE, outline=BLACK)
        ln([(9, 11), (9, 6)], fill=BLACK)
        ln([(9, 11), (13, 11)], fill=(0xC0, 0x00, 0x00))
        r(15, 2, 17, 4, fill=DARK)
    elif name == "drivelist":
        d.polygon([(x + 1, y + 8), (x + 4, y + 5), (x + 19, y + 5), (x + 16, y + 8)], fill=(0xE0, 0xE0, 0xE0), outline=BLACK)
        r(1, 8, 16, 14, fill=GREY, outline=BLACK)
        d.polygon([(x + 16, y + 8), (x + 19, y + 5), (x + 19, y + 11), (x + 16, y + 14)], fill=DARK, outline=BLACK)
        ln([(3, 11), (9, 11)], fill=BLACK)
        r(12, 10, 13, 11, fill=(0x00, 0xC0, 0x00))
    elif name == "dirlist":
        yellow, dark_yellow = (0xFF, 0xD8, 0x40), (0xB0, 0x80, 0x00)
        d.polygon([(x + 1, y + 5), (x + 7, y + 5), (x + 9, y + 7), (x + 18, y + 7), (x + 18, y + 16), (x + 1, y + 16)],
                  fill=yellow, outline=dark_yellow)
        ln([(2, 9), (17, 9)], fill=(0xFF, 0xF0, 0xA0))
    elif name == "filelist":
        d.polygon([(x + 4, y + 1), (x + 12, y + 1), (x + 16, y + 5), (x + 16, y + 18), (x + 4, y + 18)],
                  fill=WHITE, outline=BLACK)
        ln([(12, 1), (12, 5), (16, 5)], fill=BLACK)
        for yy in (8, 10, 12, 14, 16):
            ln([(6, yy), (14, yy)], fill=DARK)
    elif name == "shape":
        r(1, 1, 12, 12, fill=(0xE0, 0x20, 0x20), outline=BLACK)
        d.ellipse((x + 6, y + 6, x + 18, y + 18), fill=(0x20, 0x60, 0xE0), outline=BLACK)
        r(6, 6, 12, 12, outline=(0x60, 0x00, 0x60))
    elif name == "line":
        ln([(3, 17), (16, 2)], fill=BLACK)
    elif name == "image":
        r(1, 2, 18, 17, fill=(0x8A, 0x5A, 0x20))
        r(3, 4, 16, 15, fill=(0xA0, 0xD8, 0xFF))
        d.polygon([(x + 3, y + 12), (x + 7, y + 8), (x + 11, y + 11), (x + 14, y + 9), (x + 16, y + 11),
                   (x + 16, y + 15), (x + 3, y + 15)], fill=(0x20, 0xA0, 0x30))
        r(12, 5, 13, 6, fill=WHITE)
    elif name == "data":
        r(0, 2, 19, 10, fill=WHITE, outline=BLACK)
        for yy in (4, 6, 8):
            ln([(2, yy), (17, yy)], fill=DARK)
        r(0, 12, 8, 18, fill=GREY)
        bevel(d, (x, y + 12, x + 8, y + 18), deep=False)
        r(11, 12, 19, 18, fill=GREY)
        bevel(d, (x + 11, y + 12, x + 19, y + 18), deep=False)
        d.polygon([(x + 2, y + 15), (x + 5, y + 13), (x + 5, y + 17)], fill=BLACK)
        d.polygon([(x + 17, y + 15), (x + 14, y + 13), (x + 14, y + 17)], fill=BLACK)
    elif name == "ole":
        for i in range(0, 20, 2):
            for (px, py) in ((i, 1), (i, 18), (0, i + 1), (19, i)):
                d.point((x + px, y + py), fill=BLACK)
        txt(1, 5, "OLE", font("LiberationSans-Bold.ttf", 8), fill=(0x00, 0x00, 0x80))
    else:
        raise KeyError(name)


def freehand_arrow(d, pts, seed):
    """A red arrow along the polyline pts, ending at pts[-1], with a hand's small wobble."""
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


def draw_toolbox(target):
    w, h = 107, 356
    img = Image.new("RGB", (w, h), WHITE)
    d = ImageDraw.Draw(img)
    right = 57
    d.rectangle((0, 0, right, h - 1), fill=BEIGE)
    d.rectangle((0, 0, 2, h - 1), fill=(0x0A, 0x24, 0x6A))  # the docked window's blue edge
    d.line([(right, 0), (right, h - 1)], fill=DARK)
    d.rectangle((3, 0, right - 1, 12), fill=(0xA6, 0xCA, 0xF0))
    close_box(d, right - 13, 2, 11, 9)
    d.rectangle((4, 15, right - 2, 29), fill=GREY)
    bevel(d, (4, 15, right - 2, 29))
    d.text((10, 16), "General", font=font("LiberationSans-Regular.ttf", 11), fill=BLACK)
    for row, pair in enumerate(TOOLS):
        for col, name in enumerate(pair):
            if name:
                draw_tool(d, name, TOOL_X[col], TOOL_Y0 + row * TOOL_PITCH)
    x, y = tool_box(target)
    freehand_arrow(d, ARROWS[target](x, y), seed=sum(map(ord, target)))
    return img


# ---------------------------------------------------------- title photograph

class Photo:
    """A mountain road in perspective, drawn at twice the size and scaled down.

    The sun stands high on the right, so every lit side faces up and right and
    every shadow falls down and left. Distance is carried by size and by haze:
    far things are smaller, paler, bluer and flatter.
    """

    S = 2
    W, H = 540, 360
    F = 430.0          # focal length in pixels
    HORIZON = 92.0     # eye level on the picture
    EYE = 3.2          # camera height above the road, metres
    CX = 250.0
    HAZE = (0xDA, 0xE0, 0xE4)

    def __init__(self):
        self.rng = random.Random(20071)
        self.w, self.h = self.W * self.S, self.H * self.S

    # The road's centre line: it starts left of the camera and swings right, away from it.
    @staticmethod
    def centre(z):
        return -6.2 + 0.205 * z - 0.00055 * z * z

    def project(self, x, z, up=0.0):
        s = self.S
        return ((self.CX + self.F * x / z) * s, (self.HORIZON + self.F * (self.EYE - up) / z) * s)

    def haze(self, z):
        return 1.0 - math.exp(-z / 260.0)

    # ------------------------------------------------------------ noise

    def noise(self, w, h, cell, seed, cell_y=None):
        """Smooth value noise: random cells scaled up with bicubic filtering."""
        rng = random.Random(seed)
        cx, cy = max(1, cell), max(1, cell_y or cell)
        gw, gh = w // cx + 3, h // cy + 3
        small = Image.frombytes("L", (gw, gh), rng.randbytes(gw * gh))
        return small.resize((gw * cx, gh * cy), Image.Resampling.BICUBIC).crop((cx, cy, cx + w, cy + h))

    def fbm(self, w, h, seed, cells=(96, 48, 24, 12, 6, 3), stretch=1.0, contrast=2.0):
        out = None
        for i, cell in enumerate(cells):
            layer = self.noise(w, h, max(1, cell), seed * 31 + i, max(1, int(cell * stretch)))
            out = layer if out is None else Image.blend(out, layer, 1.0 / (i + 1.4))
        return out.point(lambda v: max(0, min(255, int((v - 128) * contrast + 128))))

    def textured(self, base, dark, light, seed, cells=(64, 32, 16, 8, 4, 2)):
        tex = self.fbm(self.w, self.h, seed, cells)
        return Image.composite(Image.new("RGB", (self.w, self.h), light), Image.new("RGB", (self.w, self.h), dark), tex)

    @staticmethod
    def relief(height, gain=3.0, reach=1):
        """Shading of a height field lit from the upper right (128 is flat)."""
        toward_sun = ImageChops.offset(height, -reach, reach)
        return ImageChops.subtract(height, toward_sun, 1.0 / gain, 128)

    @staticmethod
    def modulate(img, shade, lo, hi):
        """Darkens img to lo where shade is 0 and brightens it to hi where shade is 255."""
        bright = img.point(lambda v: min(255, int(v * hi)))
        dark = img.point(lambda v: int(v * lo))
        return Image.composite(bright, dark, shade)

    def ridge(self, x0, x1, y_left, y_right, rough, seed, step=4):
        """A ridge line by midpoint displacement, as a list of (x, y) in picture pixels."""
        rng = random.Random(seed)
        n = 128
        ys = [0.0] * (n + 1)
        ys[0], ys[n] = y_left, y_right
        span, amp = n, rough
        while span > 1:
            half = span // 2
            for i in range(half, n, span):
                ys[i] = (ys[i - half] + ys[i + half]) / 2 + rng.uniform(-amp, amp)
            span, amp = half, amp * 0.55
        return [((x0 + (x1 - x0) * i / n) * self.S, y * self.S) for i, y in enumerate(ys)]

    # ------------------------------------------------------------ picture

    def draw(self):
        s, w, h = self.S, self.w, self.h
        img = Image.new("RGB", (w, h))
        d = ImageDraw.Draw(img)

        # Pale, almost white overcast-bright sky, a little bluer at the top, with faint cloud.
        for y in range(h):
            d.line([(0, y), (w, y)], fill=mix((0xD4, 0xDE, 0xE8), (0xF2, 0xF3, 0xF1), min(1.0, y / (110 * s))))
        cloud = self.fbm(w, h, 5, cells=(160, 80, 40, 20), stretch=0.35, contrast=1.6).point(lambda v: max(0, v - 150))
        img.paste((0xFA, 0xFA, 0xF8), mask=cloud)

        self.ridges(img)
        self.valley(img)

        zs = [5.0 * (1.035 ** i) for i in range(140)]
        zs = [z for z in zs if z < 420]
        self.zs = zs
        left = [self.project(self.centre(z) - 3.6, z) for z in zs]
        rightp = [self.project(self.centre(z) + 3.6, z) for z in zs]

        self.treetops(img, rightp)
        self.hillside(img, left, zs)
        self.road(img, zs)
        self.wall(img)
        self.cars_and_sign(img)

        # A touch of lens softness, the tone of a colour negative, a lens fall-off, then grain.
        img = img.filter(ImageFilter.GaussianBlur(0.8))
        img = img.resize((self.W, self.H), Image.Resampling.LANCZOS)
        img = img.filter(ImageFilter.UnsharpMask(radius=1.2, percent=40, threshold=2))
        curve = [int(255 * (0.5 - 0.5 * math.cos(math.pi * (v / 255) ** 0.95)) * 0.35 + v * 0.65) for v in range(256)]
        warm = [min(255, int(v * 1.02) + 2) for v in curve], curve, [int(v * 0.97) for v in curve]
        img = img.point(warm[0] + warm[1] + warm[2])
        shade = Image.new("L", (self.W, self.H), 0)
        sd = ImageDraw.Draw(shade)
        for i in range(40):
            t = i / 40
            sd.ellipse((-t * 160, -t * 140, self.W + t * 160, self.H + t * 140), outline=int(60 * (1 - t)), width=6)
        img = Image.composite(Image.new("RGB", img.size, (0x26, 0x26, 0x22)), img,
                              shade.filter(ImageFilter.GaussianBlur(24)).point(lambda v: int(v * 0.6)))
        # Film-like grain: mostly in brightness, a little in colour, clumped over two pixels.
        luma = Image.frombytes("L", img.size, self.rng.randbytes(self.W * self.H))
        luma = Image.blend(luma, luma.filter(ImageFilter.BoxBlur(1)), 0.5).point(lambda v: 128 + (v - 128) // 13)
        chans = []
        for k in range(3):
            c = Image.frombytes("L", img.size, self.rng.randbytes(self.W * self.H)).point(lambda v: (v - 128) // 56)
            chans.append(ImageChops.add(luma, c, 1.0, 0))
        img = ImageChops.add(img, Image.merge("RGB", chans), 1.0, -128)
        return img

    def ridges(self, img):
        """Forested ridges across the valley, each farther one paler, bluer and flatter."""
        s, w, h = self.S, self.w, self.h
        layers = [
            (56, 68, 10, (0xB4, 0xC0, 0xCA), 0.70, 0.6),
            (72, 80, 12, (0x94, 0xA6, 0xAC), 0.50, 0.9),
            (86, 95, 14, (0x6E, 0x84, 0x7E), 0.30, 1.3),
            (101, 106, 9, (0x4E, 0x68, 0x56), 0.16, 1.8),
        ]
        for i, (yl, yr, rough, colour, fade, scale) in enumerate(layers):
            line = self.ridge(150, 545, yl, yr, rough, 100 + i)
            mask = Image.new("L", (w, h), 0)
            ImageDraw.Draw(mask).polygon(line + [(w, h), (150 * s, h)], fill=255)
            # Canopy far away is a fine bumpy mottle; gullies run down the slopes.
            k = scale
            canopy = self.fbm(w, h, 210 + i, cells=(int(6 * k) or 1, int(3 * k) or 1, 2, 1), contrast=1.4)
            gully = self.fbm(w, h, 220 + i, cells=(int(40 * k), int(20 * k), int(10 * k)), stretch=2.5, contrast=2.2)
            height = Image.blend(gully, canopy, 0.45)
            shade = Image.blend(Image.new("L", (w, h), 128), self.relief(height, 1.6 * k), 1.0 - fade)
            tex = self.modulate(Image.new("RGB", (w, h), colour), shade, 0.62, 1.3)
            # Mist gathers low in the valley between the ridges.
            fog = Image.new("L", (w, h), 0)
            fd = ImageDraw.Draw(fog)
            top = min(y for _, y in line)
            for y in range(int(top), h):
                fd.line([(0, y), (w, y)], fill=int(min(215, max(0, (y - top - 12 * s) * 3.2 / s))))
            fog = ImageChops.multiply(fog, self.fbm(w, h, 230 + i, cells=(120, 60, 30), stretch=0.3, contrast=1.5)
                                      .point(lambda v: min(255, v + 90)))
            tex = Image.composite(Image.new("RGB", (w, h), self.HAZE), tex, fog)
            img.paste(tex, mask=mask.filter(ImageFilter.GaussianBlur(0.6)))

    def valley(self, img):
        """The valley floor far below: fields and woods dissolving into haze."""
        s, w, h = self.S, self.w, self.h
        fields = self.fbm(w, h, 300, cells=(30, 15, 8), stretch=0.4, contrast=3.0)
        woods = Image.new("RGB", (w, h), (0x58, 0x6E, 0x5C))
        meadow = Image.new("RGB", (w, h), (0x98, 0xA4, 0x84))
        floor = Image.composite(meadow, woods, fields.point(lambda v: 255 if v > 150 else 0).filter(ImageFilter.GaussianBlur(1.2)))
        floor = self.modulate(floor, self.relief(self.fbm(w, h, 301, cells=(4, 2, 1)), 2.0), 0.8, 1.15)
        # Farther up the picture is farther away: more haze.
        hz = Image.new("L", (w, h), 0)
        hd = ImageDraw.Draw(hz)
        for y in range(h):
            hd.line([(0, y), (w, y)], fill=int(max(60, min(210, 210 - (y - 112 * s) * 3.0 / s))))
        floor = Image.composite(Image.new("RGB", (w, h), self.HAZE), floor, hz)
        line = self.ridge(150, 545, 111, 108, 3, 302)
        mask = Image.new("L", (w, h), 0)
        ImageDraw.Draw(mask).polygon(line + [(w, h), (150 * s, h)], fill=255)
        img.paste(floor, mask=mask.filter(ImageFilter.GaussianBlur(3 * s)))

    def tree(self, d, md, X, Y, r, c, rng, conifer):
        """One crown standing on (X, Y): a dark body covered in leaf clumps, lit up and to the right."""
        shadow = mix(c, (0x08, 0x0C, 0x08), 0.55)
        dark = mix(c, (0, 0, 0), 0.38)
        lit = mix(c, (0xE0, 0xE4, 0xA0), 0.3)
        # The crown's own shadow falls down and to the left onto what lies behind it.
        d.ellipse((X - r * 1.5, Y - r * 1.1, X + r * 0.2, Y + r * 0.45), fill=shadow)
        clumps = min(70, 3 + int(r * r / (self.S * self.S) * 0.8))
        if conifer:
            hgt = r * rng.uniform(2.2, 3.4)
            tiers = rng.randint(4, 7)
            right, leftside = [], []
            for k in range(1, tiers + 1):
                t = k / tiers
                y = Y - hgt + t * hgt
                dy = hgt / tiers * 0.35
                half = r * (0.12 + 0.8 * t) * rng.uniform(0.75, 1.2)
                right += [(X + half, y), (X + half * 0.5, y - dy)]
                half = r * (0.12 + 0.8 * t) * rng.uniform(0.75, 1.2)
                leftside += [(X - half, y), (X - half * 0.5, y - dy)]
            top = (X + rng.uniform(-0.08, 0.08) * r, Y - hgt - r * 0.25)
            outline = [top] + right + [(X, Y + r * 0.05)] + list(reversed(leftside))
            d.polygon(outline, fill=dark)
            if md is not None:
                md.polygon(outline, fill=255)
            # Drooping sprays of needles, brighter on the sunny side and towards the tip.
            for _ in range(clumps):
                t = rng.random() ** 0.8
                u = rng.uniform(-1, 1)
                cx, cy = X + u * r * (0.1 + 0.75 * t), Y - hgt + t * hgt
                light = max(0.0, min(1.0, 0.45 + 0.45 * u + 0.2 * (1 - t) + rng.uniform(-0.25, 0.25)))
                rr = r * rng.uniform(0.1, 0.2)
                d.ellipse((cx - rr * 1.4, cy - rr * 0.6, cx + rr * 1.4, cy + rr * 0.5), fill=mix(dark, lit, light))
        else:
            blobs = [(rng.uniform(-0.55, 0.55) * r, rng.uniform(-1.5, -0.4) * r, r * rng.uniform(0.4, 0.7))
                     for _ in range(rng.randint(4, 8))]
            for ox, oy, rr in blobs:
                box = (X + ox - rr, Y + oy - rr, X + ox + rr, Y + oy + rr * 0.9)
                d.ellipse(box, fill=dark)
                if md is not None:
                    md.ellipse(box, fill=255)
            # Leaf clumps: each blob is brightest on its upper right.
            for _ in range(clumps):
                ox, oy, rr = blobs[rng.randrange(len(blobs))]
                a = rng.uniform(0, 2 * math.pi)
                q = rng.random() ** 0.6
                dx, dy = math.cos(a) * q, math.sin(a) * q
                light = max(0.0, min(1.0, 0.45 + 0.4 * dx - 0.4 * dy + 0.15 * (-oy / r - 0.9) + rng.uniform(-0.2, 0.2)))
                cx, cy = X + ox + dx * rr * 0.8, Y + oy + dy * rr * 0.75
                cr = rr * rng.uniform(0.22, 0.38)
                d.ellipse((cx - cr, cy - cr, cx + cr, cy + cr * 0.85), fill=mix(dark, lit, light))

    def forest(self, w, h, spots, seed, background):
        """Crowns at the given (x, y, r, colour, conifer) spots, back to front, with leaf texture."""
        layer = Image.new("RGB", (w, h), background)
        crowns = Image.new("L", (w, h), 0)
        ld, cd = ImageDraw.Draw(layer), ImageDraw.Draw(crowns)
        rng = random.Random(seed)
        for x, y, r, c, conifer in sorted(spots, key=lambda p: p[1]):
            self.tree(ld, cd, x, y, r, c, rng, conifer)
        leaves = self.relief(self.fbm(w, h, seed + 1, cells=(3, 2, 1), contrast=1.6), 2.5)
        return self.modulate(layer, leaves, 0.78, 1.18), crowns

    def treetops(self, img, rightp):
        """Crowns of the trees that grow below the wall, down the valley side."""
        s, w, h = self.S, self.w, self.h
        rng = random.Random(7)
        # Below the wall the slope drops away, so the crowns start a little under its line
        # and leave the valley open further right.
        edge = [(x, y + 3 * s) for (x, y), z in zip(rightp, self.zs) if z < 60]
        region = Image.new("L", (w, h), 0)
        ImageDraw.Draw(region).polygon(edge + [(w, 146 * s), (w, h), (edge[0][0], h)], fill=255)
        greens = [(0x2C, 0x4A, 0x24), (0x36, 0x56, 0x2A), (0x24, 0x3C, 0x22), (0x4A, 0x64, 0x30),
                  (0x1E, 0x30, 0x1C), (0x56, 0x6C, 0x34), (0x30, 0x44, 0x2C)]
        spots = []
        for i in range(2600):
            y = (136 + (i / 2600) ** 1.25 * 250) * s
            x = rng.uniform(140, 560) * s
            if not region.getpixel((min(w - 1, int(x)), min(h - 1, int(y)))):
                continue
            near = max(0.0, (y / s - 130) / 230)
            r = (2.2 + 11 * near ** 1.5) * s * rng.lognormvariate(0, 0.33)
            c = mix(rng.choice(greens), self.HAZE, max(0.0, 0.2 - near * 0.4))
            spots.append((x, y, r, c, rng.random() < 0.6))
        layer, crowns = self.forest(w, h, spots, 8, (0x14, 0x1E, 0x12))
        # The far end of this slope lies well out over the valley, deep in its haze.
        veil = Image.new("L", (w, h), 0)
        vd = ImageDraw.Draw(veil)
        for y in range(h):
            vd.line([(0, y), (w, y)], fill=int(255 * max(0.0, 0.55 - max(0.0, y / s - 128) / 110)))
        layer = Image.composite(Image.new("RGB", (w, h), self.HAZE), layer, veil)
        # Crowns rise above the line where the slope falls away; the ground between them is dark.
        img.paste(layer, mask=ImageChops.lighter(region, crowns).filter(ImageFilter.GaussianBlur(0.8 * s)))

    def hillside(self, img, left, zs):
        """The steep wooded slope above the road on the left, with bare rock cuts."""
        s, w, h = self.S, self.w, self.h
        far_x, far_y = left[-1]
        top = self.ridge(-5, far_x / s + 40, 6, far_y / s - 8, 10, 11)
        poly = top + [(far_x + 40 * s, far_y)] + list(reversed(left)) + [(-10, h), (-10, 0)]
        mask = Image.new("L", (w, h), 0)
        ImageDraw.Draw(mask).polygon(poly, fill=255)
        rng = random.Random(13)
        vx, vy = far_x / s, far_y / s
        greens = [(0x26, 0x3E, 0x20), (0x30, 0x4C, 0x26), (0x3C, 0x56, 0x2A), (0x22, 0x34, 0x1E),
                  (0x4A, 0x60, 0x34), (0x5A, 0x6A, 0x36), (0x2E, 0x40, 0x30)]
        spots = []
        for i in range(9000):
            x, y = rng.uniform(-10, vx + 40), rng.uniform(-8, 300)
            if not mask.getpixel((max(0, min(w - 1, int(x * s))), max(0, min(h - 1, int(y * s))))):
                continue
            dist = math.hypot(x - vx, (y - vy) * 1.3)
            near = min(1.0, dist / 320)
            r = (1.0 + 6.5 * near ** 1.3) * s * rng.lognormvariate(0, 0.3)
            c = mix(rng.choice(greens), self.HAZE, max(0.0, 0.6 - near * 0.85))
            spots.append((x * s, y * s, r, c, rng.random() < 0.65))
        layer, crowns = self.forest(w, h, spots, 14, (0x16, 0x22, 0x12))
        # The slope is furrowed by gullies running down it; their sunny sides are brighter.
        gullies = self.fbm(w, h, 15, cells=(120, 60, 30), stretch=2.2, contrast=2.0)
        layer = self.modulate(layer, self.relief(gullies, 6.0, 6), 0.7, 1.25)
        img.paste(layer, mask=ImageChops.lighter(mask, ImageChops.multiply(crowns, self.near_top(top))))

        # Rock cuts: near-vertical faces blasted out of the slope beside the road.
        for z0, z1, height, seed in ((11, 21, 3.0, 31), (29, 47, 4.6, 32), (66, 96, 6.5, 33)):
            self.rock_cut(img, mask, z0, z1, height, seed)

    def near_top(self, top):
        """A band along the hillside's skyline where crowns may stand out against the sky."""
        band = Image.new("L", (self.w, self.h), 0)
        ImageDraw.Draw(band).line(top, fill=255, width=int(14 * self.S))
        return band

    def rock_cut(self, img, mask, z0, z1, height, seed):
        s, w, h = self.S, self.w, self.h
        rng = random.Random(seed)
        base, top_edge = [], []
        wander = 0.0
        z = z0
        while z <= z1:
            x = self.centre(z) - 4.3
            base.append(self.project(x, z, 0))
            wander = 0.8 * wander + rng.uniform(-0.35, 0.35)
            hh = height * (0.55 + 0.45 * math.sin((z - z0) / (z1 - z0) * math.pi)) + wander
            top_edge.append((self.project(x - 1.2, z, hh), x, z, hh))
            z *= 1.02
        face = Image.new("L", (w, h), 0)
        ImageDraw.Draw(face).polygon(base + [p for p, *_ in reversed(top_edge)], fill=255)
        face = ImageChops.multiply(face, mask)
        zc = (z0 + z1) / 2
        t = self.haze(zc) * 1.5
        k = 16.0 / zc
        # Blasted rock: blocky, split by near-vertical joints, lit on its up-right facets.
        blocks = self.fbm(w, h, seed, cells=tuple(max(1, int(c * k)) for c in (40, 20, 10, 5)), stretch=1.8, contrast=2.4)
        blocks = blocks.point(lambda v: (v // 36) * 36).filter(ImageFilter.GaussianBlur(max(0.6, 1.6 * k)))
        grain = self.fbm(w, h, seed + 5, cells=(3, 2, 1), contrast=1.5)
        height_map = Image.blend(blocks, grain, 0.25)
        stone = Image.composite(Image.new("RGB", (w, h), (0xC8, 0xC0, 0xB0)), Image.new("RGB", (w, h), (0x8A, 0x84, 0x78)),
                                self.fbm(w, h, seed + 7, cells=(int(30 * k) or 1, int(12 * k) or 1, 4), contrast=1.8))
        rock = self.modulate(stone, self.relief(height_map, 3.5, max(1, int(2 * k))), 0.5, 1.25)
        rd = ImageDraw.Draw(rock)
        crack = (0x3A, 0x34, 0x2E)
        # Bedding planes run level along the cut, so perspective bends them towards the far end.
        for _ in range(int(5 + height)):
            hh = rng.uniform(0.3, height * 0.95)
            pts, zz = [], z0
            while zz <= z1:
                pts.append(self.project(self.centre(zz) - 4.3 - 1.2 * hh / height, zz, hh + rng.uniform(-0.06, 0.06)))
                zz *= 1.03
            rd.line(pts, fill=crack, width=max(1, int(0.5 * s * 16 / zc)))
        # Drill marks and joints run down the face.
        for _ in range(int(40 * (z1 - z0) / zc)):
            zz = rng.uniform(z0, z1)
            x = self.centre(zz) - 4.3
            a = self.project(x - 1.0, zz, rng.uniform(2, height))
            b = self.project(x - 0.2, zz * rng.uniform(0.98, 1.02), rng.uniform(0, 1.5))
            rd.line([a, b], fill=crack, width=max(1, int(1.0 * s * 10 / zz)))
        # Overhangs shade the top of the face, and rain stains streak down from them.
        stain = self.fbm(w, h, seed + 9, cells=(max(1, int(6 * k)), 2), stretch=8.0, contrast=2.5)
        rock = Image.composite(self.modulate(rock, Image.new("L", (w, h), 0), 0.72, 1.0), rock, stain.point(lambda v: max(0, v - 140) * 2))
        top_shade = Image.new("L", (w, h), 0)
        ImageDraw.Draw(top_shade).line([p for p, *_ in top_edge], fill=200, width=int(max(2, 10 * k) * s))
        rock = Image.composite(self.modulate(rock, Image.new("L", (w, h), 0), 0.55, 1.0), rock, top_shade.filter(ImageFilter.GaussianBlur(3 * k * s)))
        rock = Image.blend(rock, Image.new("RGB", (w, h), self.HAZE), min(0.7, t))
        img.paste(rock, mask=face.filter(ImageFilter.GaussianBlur(0.5 * s)))
        # Scree at the foot of the cut, and shrubs hanging over its top edge.
        d = ImageDraw.Draw(img)
        for _ in range(int(300 * (z1 - z0) / zc)):
            zz = rng.uniform(z0, z1)
            px, py = self.project(self.centre(zz) - 4.3 + rng.uniform(0, 0.5) ** 2, zz, rng.uniform(0, 0.25))
            r = max(0.6, 0.06 * self.F * s / zz * rng.uniform(0.4, 1.2))
            c = mix(rng.choice([(0x9A, 0x94, 0x88), (0x70, 0x6A, 0x62), (0xB4, 0xAE, 0xA0)]), self.HAZE, min(0.7, t))
            d.ellipse((px - r, py - r * 0.7, px + r, py + r * 0.5), fill=c)
        greens = [(0x2A, 0x44, 0x22), (0x3A, 0x54, 0x2A), (0x22, 0x36, 0x1C)]
        for (px, py), x, zz, hh in top_edge:
            for _ in range(3):
                r = 0.22 * self.F * s / zz * rng.uniform(0.5, 1.0)
                c = mix(rng.choice(greens), self.HAZE, min(0.7, t))
                self.tree(d, None, px + rng.uniform(-1, 1) * r, py + rng.uniform(0, 0.8) * r, r, c, rng, rng.random() < 0.3)

    def road(self, img, zs):
        s, w, h = self.S, self.w, self.h
        d = ImageDraw.Draw(img)

        def strip(md, off0, off1, fill, za, zb):
            ca, cb = self.centre(za), self.centre(zb)
            md.polygon([self.project(ca + off0, za), self.project(ca + off1, za),
                        self.project(cb + off1, zb), self.project(cb + off0, zb)], fill=fill)

        # A gravel shoulder between the asphalt and the foot of the slope.
        gravel = self.textured(None, (0x6A, 0x64, 0x5A), (0x9C, 0x96, 0x8A), 40, cells=(6, 3, 2, 1))
        gmask = Image.new("L", (w, h), 0)
        gd = ImageDraw.Draw(gmask)
        for za, zb in zip(zs, zs[1:]):
            strip(gd, -4.5, -3.8, 255, za, zb)
        img.paste(gravel, mask=gmask)

        # Asphalt: fine aggregate, repair patches and a worn, darker track in each lane.
        aggregate = self.fbm(w, h, 41, cells=(2, 1), contrast=1.6)
        asphalt = self.modulate(Image.new("RGB", (w, h), (0x5C, 0x5D, 0x60)), aggregate, 0.82, 1.16)
        patches = self.fbm(w, h, 42, cells=(60, 30, 15), stretch=0.25, contrast=3.0).point(lambda v: 70 if v > 170 else 0)
        asphalt = Image.composite(Image.new("RGB", (w, h), (0x3E, 0x40, 0x44)), asphalt, patches.filter(ImageFilter.GaussianBlur(1)))
        mask = Image.new("L", (w, h), 0)
        md = ImageDraw.Draw(mask)
        for za, zb in zip(zs, zs[1:]):
            strip(md, -3.9, 3.9, 255, za, zb)
        img.paste(asphalt, mask=mask)
        # Distance fades the asphalt into the haze.
        hz = Image.new("L", img.size, 0)
        hd = ImageDraw.Draw(hz)
        for za, zb in zip(zs, zs[1:]):
            t = self.haze(za)
            if t >= 0.05:
                strip(hd, -4.5, 3.9, int(255 * t * 0.9), za, zb)
        img.paste(self.HAZE, mask=hz)

        # Tyre tracks darken each lane; the asphalt is cracked along the edges.
        tracks = Image.new("L", img.size, 0)
        tdraw = ImageDraw.Draw(tracks)
        for off in (-2.6, -1.0, 1.0, 2.6):
            for za, zb in zip(zs, zs[1:]):
                strip(tdraw, off - 0.35, off + 0.35, int(45 * (1 - self.haze(za))), za, zb)
        img.paste((0x2C, 0x2C, 0x30), mask=tracks.filter(ImageFilter.GaussianBlur(2 * s)))
        rng = random.Random(43)
        for _ in range(70):
            z = 5.5 * 1.035 ** rng.uniform(0, 50)
            off = rng.choice((-1, 1)) * rng.uniform(3.0, 3.8)
            pts = []
            for k in range(6):
                pts.append(self.project(self.centre(z) + off + rng.uniform(-0.1, 0.1), z))
                z *= rng.uniform(1.01, 1.04)
            d.line(pts, fill=mix((0x2A, 0x2A, 0x2C), self.HAZE, self.haze(z)), width=max(1, int(0.6 * s * 10 / z)))

        # Paint, worn a little where the wheels cross it.
        wear = self.fbm(w, h, 44, cells=(4, 2, 1), contrast=2.0).point(lambda v: 255 if v > 60 else 120)
        paint = img.copy()
        pd = ImageDraw.Draw(paint)
        for za, zb in zip(zs, zs[1:]):
            t = self.haze(za) * 0.9
            for off, width, colour in ((-0.17, 0.12, (0xE8, 0xBC, 0x2C)), (0.17, 0.12, (0xE8, 0xBC, 0x2C)),
                                       (-3.45, 0.15, (0xEC, 0xEC, 0xE6)), (3.45, 0.15, (0xEC, 0xEC, 0xE6))):
                strip(pd, off - width / 2, off + width / 2, mix(colour, self.HAZE, t), za, zb)
        img.paste(paint, mask=wear)

        # The wall's foot throws a narrow shadow across the road edge.
        foot = Image.new("L", img.size, 0)
        fd = ImageDraw.Draw(foot)
        for za, zb in zip(zs, zs[1:]):
            if za < 60:
                strip(fd, 3.55, 4.0, int(110 * (1 - self.haze(za))), za, zb)
        img.paste((0x18, 0x18, 0x1A), mask=foot.filter(ImageFilter.GaussianBlur(1.5 * s)))

    def wall(self, img):
        """Low wall of dark rubble stone along the right edge of the road, near the camera.

        It is the parapet of a retaining wall: the camera looks down at its cap and at its
        outer, sunlit face, which goes on below the road until the slope and the trees hide it.
        """
        s, w, h = self.S, self.w, self.h
        rng = random.Random(51)
        HEIGHT, TOP, FOOT, Z0, Z1 = 0.8, 0.4, -0.5, 4.6, 60.0
        X = lambda z: self.centre(z) + 4.0
        OUT = lambda z: X(z) + TOP
        face = Image.new("RGB", (w, h), (0x6A, 0x66, 0x5E))
        fd = ImageDraw.Draw(face)
        mask = Image.new("L", (w, h), 0)
        md = ImageDraw.Draw(mask)
        z = Z0
        while z < Z1:
            zb = z * 1.03
            t = self.haze(z)
            quad = [self.project(OUT(z), z, FOOT), self.project(OUT(zb), zb, FOOT),
                    self.project(OUT(zb), zb, HEIGHT), self.project(OUT(z), z, HEIGHT)]
            md.polygon(quad, fill=255)
            fd.polygon(quad, fill=mix((0x78, 0x74, 0x6A), self.HAZE, t))
            inner = [self.project(X(z), z, 0), self.project(X(zb), zb, 0), self.project(X(zb), zb, HEIGHT), self.project(X(z), z, HEIGHT)]
            md.polygon(inner, fill=255)
            fd.polygon(inner, fill=mix((0x30, 0x2E, 0x2A), self.HAZE, t))
            cap = [self.project(X(z), z, HEIGHT), self.project(X(zb), zb, HEIGHT),
                   self.project(OUT(zb), zb, HEIGHT), self.project(OUT(z), z, HEIGHT)]
            md.polygon(cap, fill=255)
            fd.polygon(cap, fill=mix((0x6A, 0x66, 0x5C), self.HAZE, t))
            z = zb

        stones = [(0x3A, 0x38, 0x36), (0x2E, 0x2C, 0x2A), (0x4A, 0x46, 0x40), (0x42, 0x3A, 0x32),
                  (0x34, 0x36, 0x38), (0x52, 0x4C, 0x44), (0x28, 0x28, 0x28), (0x46, 0x40, 0x3A)]

        def stone(points, colour, t):
            """One rough stone: a shadowed rim, the body, and a sunlit upper right face."""
            poly = [self.project(*p) for p in points]
            body = mix(colour, self.HAZE, t)
            n = len(poly)
            cx = sum(p[0] for p in poly) / n
            cy = sum(p[1] for p in poly) / n
            # The lower left of each stone is in its own shade, the upper right catches the sun.
            fd.polygon(poly, fill=mix(body, (0, 0, 0), 0.35))
            fd.polygon([(px - (px - cx) * 0.08 + 0.6 * self.S, py - (py - cy) * 0.12 - 0.8 * self.S) for px, py in poly], fill=body)
            sun = [(cx + (px - cx) * 0.55 + abs(px - cx) * 0.15, cy + (py - cy) * 0.4 - abs(py - cy) * 0.35) for px, py in poly]
            fd.polygon(sun, fill=mix(body, (0xE8, 0xE2, 0xD0), rng.uniform(0.12, 0.26)))

        # Courses of rough stones of uneven length and height, laid with thick joints.
        u = FOOT
        while u < HEIGHT - 0.04:
            ch = min(HEIGHT - u, rng.uniform(0.13, 0.27))
            z = Z0 * rng.uniform(0.96, 1.0)
            while z < Z1:
                ln = rng.uniform(0.2, 0.7) * (1 + z / 80)
                za, zb = z + 0.035, z + ln - 0.035
                j = lambda k=1.0: rng.uniform(-0.025, 0.025) * k
                lo, hi = u + 0.025, u + ch - 0.025
                mid = (lo + hi) / 2
                pts = [(za + abs(j(2)), mid + j(2)), (za + ln * 0.12, hi + j()), (zb - ln * 0.18, hi + j()),
                       (zb + j(), mid + j(2)), (zb - ln * 0.12, lo + j()), (za + ln * 0.2, lo + j())]
                stone([(OUT(zz), zz, up) for zz, up in pts], rng.choice(stones), self.haze(z))
                z += ln
            u += ch
        # Flat cap stones face the sky and are the brightest part of the wall.
        z = Z0
        while z < Z1:
            ln = rng.uniform(0.3, 0.75) * (1 + z / 80)
            za, zb = z + 0.04, z + ln - 0.04
            e = lambda: rng.uniform(0.015, 0.07)
            pts = [(X(za) + e(), za + e(), HEIGHT), (X(zb) + e(), zb - e(), HEIGHT),
                   ((X(zb) + OUT(zb)) / 2, zb + rng.uniform(-0.06, 0.06), HEIGHT),
                   (OUT(zb) - e(), zb - e(), HEIGHT), (OUT(za) - e(), za + e(), HEIGHT),
                   ((X(za) + OUT(za)) / 2, za + rng.uniform(-0.06, 0.06), HEIGHT)]
            c = mix(rng.choice(stones), (0x9C, 0x98, 0x8E), rng.uniform(0.25, 0.5))
            fd.polygon([self.project(*p) for p in pts], fill=mix(c, self.HAZE, self.haze(z)))
            z += ln
        grit = self.relief(self.fbm(w, h, 52, cells=(3, 2, 1), contrast=1.8), 2.5)
        face = self.modulate(face, grit, 0.8, 1.15)
        # Moss in the joints, and the slope's shade creeping up the foot of the wall.
        moss = self.fbm(w, h, 53, cells=(20, 10, 5, 2), contrast=2.5).point(lambda v: max(0, v - 170) * 2)
        face = Image.composite(Image.new("RGB", (w, h), (0x4A, 0x56, 0x32)), face, moss)
        foot = Image.new("L", (w, h), 0)
        ImageDraw.Draw(foot).line([self.project(OUT(z), z, FOOT) for z in self.zs if z < Z1], fill=230, width=int(16 * s))
        face = Image.composite(Image.new("RGB", (w, h), (0x14, 0x1C, 0x12)), face, foot.filter(ImageFilter.GaussianBlur(8 * s)))
        img.paste(face, mask=mask.filter(ImageFilter.GaussianBlur(0.4 * s)))

    def cars_and_sign(self, img):
        s = self.S
        d = ImageDraw.Draw(img)

        def car(x, z, width, height, length, colour, toward):
            """A car in its lane, seen from behind or from ahead, lit from the upper right."""
            t = self.haze(z)
            body = mix(colour, self.HAZE, t)
            x0, y0 = self.project(x - width / 2, z, 0.15)
            x1, _ = self.project(x + width / 2, z, 0.15)
            _, yg = self.project(x, z, 0)
            _, yt = self.project(x, z, height)
            _, yr = self.project(x, z, height * 0.58)
            xs0, ys0 = self.project(x - width / 2, z + length, 0.15)
            xs1, yst = self.project(x - width / 2, z + length, height * 0.58)
            bw = x1 - x0
            # Shadow on the road, then the side that faces the camera's left, the end, cabin and glass.
            d.ellipse((x0 - bw * 0.2, yg - (yg - yt) * 0.15, x1 + bw * 0.05, yg + (yg - yt) * 0.12),
                      fill=mix((0x1C, 0x1C, 0x1E), self.HAZE, t))
            d.polygon([(x0, y0), (xs0, ys0), (xs1, yst), (x0, yr)], fill=mix(body, (0, 0, 0), 0.4))
            for wx in (x0 + bw * 0.08, x1 - bw * 0.26):
                d.rectangle((wx, y0 - (yg - yt) * 0.05, wx + bw * 0.18, yg), fill=mix((0x14, 0x14, 0x14), self.HAZE, t))
            d.rounded_rectangle((x0, yr, x1, y0), radius=max(1, bw * 0.08), fill=body)
            cw = bw * 0.14
            d.polygon([(x0 + cw * 0.5, yr), (x0 + cw * 1.1, yt), (x1 - cw * 1.1, yt), (x1 - cw * 0.5, yr)],
                      fill=mix(body, (0xFF, 0xFF, 0xFF), 0.15))
            glass = [(x0 + cw * 0.9, yr - (yr - yt) * 0.08), (x0 + cw * 1.35, yt + (yr - yt) * 0.15),
                     (x1 - cw * 1.35, yt + (yr - yt) * 0.15), (x1 - cw * 0.9, yr - (yr - yt) * 0.08)]
            d.polygon(glass, fill=mix((0x22, 0x2A, 0x34), self.HAZE, t))
            # The sky in the glass.
            d.polygon(glass[1:3] + [(glass[2][0] - cw, glass[2][1] + (yr - yt) * 0.25), (glass[1][0] + cw, glass[1][1] + (yr - yt) * 0.2)],
                      fill=mix((0x80, 0x8C, 0x98), self.HAZE, t))
            d.line([(x0 + 1, yr), (x1 - 1, yr)], fill=mix(body, (0xFF, 0xFF, 0xFF), 0.35), width=max(1, int(bw * 0.04)))
            lamp = (0xC8, 0x20, 0x14) if not toward else (0xF0, 0xEE, 0xD8)
            ly0, ly1 = y0 - (y0 - yt) * 0.3, y0 - (y0 - yt) * 0.19
            d.rectangle((x0 + bw * 0.03, ly0, x0 + bw * 0.2, ly1), fill=mix(lamp, self.HAZE, t))
            d.rectangle((x1 - bw * 0.2, ly0, x1 - bw * 0.03, ly1), fill=mix(lamp, self.HAZE, t))

        # Drawn far to near.
        car(self.centre(95) - 1.7, 95, 1.8, 1.5, 4.2, (0xE8, 0xE8, 0xE4), False)
        car(self.centre(62) + 1.8, 62, 1.8, 1.45, 4.2, (0x9A, 0x18, 0x14), True)
        car(self.centre(40) - 1.8, 40, 1.85, 1.5, 4.4, (0x20, 0x36, 0x70), False)

        # Yellow diamond warning sign on a post at the roadside.
        z = 27.0
        x = self.centre(z) - 4.6
        t = self.haze(z)
        px, pb = self.project(x, z, 0)
        _, pt = self.project(x, z, 2.4)
        half = 0.45 * self.F * s / z
        pw = max(1, int(0.08 * self.F * s / z))
        d.line([(px, pb), (px, pt)], fill=mix((0x70, 0x70, 0x74), self.HAZE, t), width=pw)
        d.line([(px + pw * 0.4, pb), (px + pw * 0.4, pt)], fill=mix((0xA8, 0xA8, 0xAC), self.HAZE, t), width=max(1, pw // 2))
        # Its shadow on the slope behind.
        d.polygon([(px - half * 0.3, pt - half), (px + half * 0.7, pt), (px - half * 0.3, pt + half), (px - half * 1.3, pt)],
                  fill=mix((0x10, 0x14, 0x10), self.HAZE, t))
        diamond = [(px, pt - half), (px + half, pt), (px, pt + half), (px - half, pt)]
        d.polygon(diamond, fill=mix((0x20, 0x20, 0x20), self.HAZE, t))
        inner = [(px, pt - half * 0.85), (px + half * 0.85, pt), (px, pt + half * 0.85), (px - half * 0.85, pt)]
        d.polygon(inner, fill=mix((0xF4, 0xC8, 0x10), self.HAZE, t))
        d.polygon([inner[0], inner[1], (px, pt)], fill=mix((0xFC, 0xDA, 0x40), self.HAZE, t))
        # A bend symbol on it.
        d.line([(px - half * 0.2, pt + half * 0.45), (px - half * 0.2, pt), (px + half * 0.25, pt - half * 0.35)],
               fill=mix((0x10, 0x10, 0x10), self.HAZE, t), width=max(1, int(half * 0.14)))


def draw_photo():
    return Photo().draw()


# ---------------------------------------------------------------------- main

TOOLBOX_FILES = {
    "toolbox-textbox.gif": "textbox",
    "toolbox-label.gif": "label",
    "toolbox-picturebox.gif": "picturebox",
    "toolbox-commandbutton.gif": "commandbutton",
}


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    icon, flat = ico_bytes(draw_icon())
    with open(os.path.join(out, "icon.ico"), "wb") as f:
        f.write(icon)
    # The hicolor theme wants PNG; it carries the very pixels of the .ico.
    with open(os.path.join(out, "ru.klenoyarsk.znatokus.png"), "wb") as f:
        f.write(png_bytes(flat))
    with open(os.path.join(out, "title.jpg"), "wb") as f:
        f.write(jpeg_bytes(draw_photo()))
    write_gif(os.path.join(out, "computer.gif"), draw_computer())
    write_gif(os.path.join(out, "side.gif"), draw_side().convert("RGBA"))
    for name, tool in TOOLBOX_FILES.items():
        write_gif(os.path.join(out, name), draw_toolbox(tool).convert("RGBA"))


if __name__ == "__main__":
    main(sys.argv)
