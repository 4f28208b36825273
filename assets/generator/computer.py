"""Clip art of a desktop computer seen a little from the left, on a transparent ground."""

from PIL import Image

from .grid import Grid


def draw(k=1):
    """The computer at scale k: every coordinate below is in its scale-1 pixels."""
    w, h = 99, 54
    img = Image.new("RGBA", (w * k, h * k), (0, 0, 0, 0))
    d = Grid(img, k)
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
