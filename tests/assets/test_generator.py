#!/usr/bin/python3
"""The picture generator's own parts: its GIF and ICO writers read back by Pillow, and the font lookup.

Usage: test_generator.py ASSETS_DIR
"""

import io
import os
import random
import sys
import tempfile
import unittest

from PIL import Image

ASSETS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../assets")
sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, ASSETS)

from generator import fonts  # noqa: E402
from generator.gif import gif_bytes, gif_file  # noqa: E402
from generator.grid import Grid  # noqa: E402
from generator.ico import ico_bytes  # noqa: E402

PALETTE = [(i, 255 - i, (i * 37) % 256) for i in range(256)]  # 256 distinct colours


def de_bruijn(k):
    """A sequence over 0..k-1 in which every ordered pair follows once, so LZW never finds a repeat:
    each pixel after the first costs one code and one new table entry."""
    seq, a = [], [0] * 3

    def db(t, p):
        if t > 2:
            if 2 % p == 0:
                seq.extend(a[1:p + 1])
        else:
            a[t] = a[t - p]
            db(t + 1, p)
            for j in range(a[t - p] + 1, k):
                a[t] = j
                db(t + 1, t)

    db(1, 1)
    return seq + seq[:1]


class GifRoundTrip(unittest.TestCase):
    def decode(self, data):
        with Image.open(io.BytesIO(data)) as im:
            im.load()
            return im.size, list(im.getdata()), im.getpalette(), im.info.get("transparency")

    def check(self, width, height, indices):
        size, pixels, palette, transparency = self.decode(gif_bytes(width, height, PALETTE, indices))
        self.assertEqual(size, (width, height))
        self.assertEqual(transparency, 255)
        self.assertEqual(palette, [v for colour in PALETTE for v in colour])
        self.assertTrue(pixels == indices, "decoded indices differ")  # no 40,000-entry diff on failure

    # Pictures that take the coder through its corners: a single code, every index, one long run
    # (a string that extends itself), two colours (long strings, slow growth) and noise, which
    # fills the 4096-entry table again and again and so clears it many times.
    def test_pictures(self):
        rng = random.Random(1)
        cases = {
            "one pixel": (1, 1, [7]),
            "one pixel, index 255": (1, 1, [255]),
            "every index once": (16, 16, list(range(256))),
            "one colour": (300, 300, [3] * 90000),
            "two colours": (300, 200, [rng.choice((0, 255)) for _ in range(60000)]),
            "noise": (300, 300, [rng.randrange(256) for _ in range(90000)]),
            "repeating ramp": (256, 64, [i % 256 for i in range(256 * 64)]),
        }
        for name, (w, h, indices) in cases.items():
            with self.subTest(name):
                self.check(w, h, indices)

    # Data that ends around each step of the code width, around the full table and the clear that
    # follows, and around the same steps on the table after the clear.
    def test_ends_at_every_width_change(self):
        seq = de_bruijn(256)
        # With no repeats, pixel n (from the second on) adds code 256 + n: code 512, the first of 10 bits,
        # comes with pixel 256, 1024 with 768, 2048 with 1792, and 4095 fills the table at pixel 3839.
        # Pixel 3840 brings the clear and starts the next table as pixel 1 started the first.
        edges = [256, 768, 1792, 3839, 3840, 3839 + 256, 3839 + 768, 3839 + 3839, 3839 + 3840]
        for edge in edges:
            for n in range(edge - 6, edge + 7):
                with self.subTest(pixels=n):
                    self.check(n, 1, seq[:n])

    # RGBA in: fully transparent pixels (alpha below 128) become index 255, every other pixel keeps
    # its colour, and index 255 stays the window's green so a viewer without transparency looks right.
    def test_transparency(self):
        img = Image.new("RGBA", (32, 8))
        rng = random.Random(2)
        colours = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(40)]
        pixels = [colours[i % 40] + ((0, 127, 128, 255)[i % 4],) for i in range(256)]
        img.putdata(pixels)
        _, decoded, palette, transparency = self.decode(gif_file(img))
        self.assertEqual(transparency, 255)
        self.assertEqual(palette[3 * 255:], [0xC0, 0xFF, 0xC0])
        for i, ((r, g, b, a), index) in enumerate(zip(pixels, decoded)):
            if a < 128:
                self.assertEqual(index, 255, i)
            else:
                self.assertEqual(tuple(palette[3 * index:3 * index + 3]), (r, g, b), i)

    # A picture of more colours than the palette holds is reduced, and index 255 still stays unused.
    def test_too_many_colours(self):
        img = Image.new("RGBA", (64, 64))
        img.putdata([(x * 4, y * 4, (x + y) * 2, 255) for y in range(64) for x in range(64)])
        _, decoded, _, _ = self.decode(gif_file(img))
        self.assertNotIn(255, decoded)


class IcoRoundTrip(unittest.TestCase):
    # Pillow reads back the very pixels the writer reports, all opaque, at sizes whose rows need
    # padding and whose mask rows do not fill a 32-bit word.
    def test_sizes(self):
        for w, h in ((48, 48), (16, 16), (1, 1), (30, 30), (33, 17), (256, 256)):
            with self.subTest(size=(w, h)):
                img = Image.new("RGB", (w, h))
                img.putdata([((x * 7) % 256, (y * 5) % 256, (x * y) % 256) for y in range(h) for x in range(w)])
                data, flat = ico_bytes(img)
                with Image.open(io.BytesIO(data)) as im:
                    self.assertEqual(im.size, (w, h))
                    rgba = im.convert("RGBA")
                self.assertEqual(set(rgba.getchannel("A").getdata()), {255})
                self.assertTrue(list(rgba.convert("RGB").getdata()) == list(flat.getdata()), "pixels differ")
                if len(set(img.getdata())) <= 256:
                    self.assertTrue(list(flat.getdata()) == list(img.getdata()), "a picture of 256 colours was changed")


def drawn(k, draw):
    """The pixels set by draw(grid) on a 24 by 24 picture at scale k."""
    img = Image.new("1", (24 * k, 24 * k), 0)
    draw(Grid(img, k))
    return {(x, y) for y in range(img.height) for x in range(img.width) if img.getpixel((x, y))}


class FinerGrid(unittest.TestCase):
    # Shapes along the pixel grid land on whole blocks at scale 2: each pixel of the scale-1 drawing
    # becomes its 2 by 2 block, and nothing else is set.
    def test_upright_shapes_take_whole_blocks(self):
        shapes = {
            "filled rectangle": lambda g: g.rectangle((3, 4, 9, 7), fill=1),
            "outlined rectangle": lambda g: g.rectangle((3, 4, 19, 15), outline=1),
            "points": lambda g: [g.point((x, 2 * x % 23), fill=1) for x in range(0, 24, 3)],
            "upright polyline": lambda g: g.line([(2, 20), (2, 2), (20, 2), (20, 9)], fill=1),
            "upright polygon": lambda g: g.polygon([(4, 4), (15, 4), (15, 12), (4, 12)], fill=1),
        }
        for name, draw in shapes.items():
            with self.subTest(name):
                coarse = drawn(1, draw)
                self.assertTrue(coarse)
                self.assertEqual(drawn(2, draw), {(2 * x + u, 2 * y + v) for x, y in coarse for u in (0, 1) for v in (0, 1)})

    # A slanted line or edge is drawn anew, two pixels wide: it covers the blocks of its ends, every pixel
    # it sets lies in the block of a pixel that the scale-1 line sets or of one beside it, and neighbouring
    # lines join without gaps (a fan of lines from one corner fills its triangle at both scales).
    def test_slanted_lines_follow_the_coarse_ones(self):
        shapes = {  # with the pixels that must be covered at scale 2, given at scale 1
            "falling": (lambda g: g.line([(2, 3), (17, 12)], fill=1), {(2, 3), (17, 12)}),
            "rising": (lambda g: g.line([(2, 20), (20, 5)], fill=1), {(2, 20), (20, 5)}),
            "steep": (lambda g: g.line([(10, 1), (13, 22)], fill=1), {(10, 1), (13, 22)}),
            "triangle": (lambda g: g.polygon([(3, 3), (20, 6), (8, 19)], outline=1), {(3, 3), (20, 6), (8, 19)}),
            "fan": (lambda g: [g.line([(4 + i, 4), (4, 4 + i)], fill=1) for i in range(8)],
                    {(x, y) for x in range(4, 12) for y in range(4, 12) if x + y <= 15}),
        }
        for name, (draw, covered) in shapes.items():
            with self.subTest(name):
                coarse, fine = drawn(1, draw), drawn(2, draw)
                self.assertLessEqual(covered, coarse)
                near = {(x + a, y + b) for x, y in coarse for a in (-1, 0, 1) for b in (-1, 0, 1)}
                self.assertLessEqual({(x // 2, y // 2) for x, y in fine}, near)
                self.assertLessEqual({(2 * x + u, 2 * y + v) for x, y in covered for u in (0, 1) for v in (0, 1)}, fine)

    # Text is set at k times the size at k times the place, and measured back in scale-1 pixels.
    def test_text_scales(self):
        img1, img2 = Image.new("L", (80, 20)), Image.new("L", (160, 40))
        g1, g2 = Grid(img1, 1), Grid(img2, 2)
        face = "LiberationSans-Regular.ttf"
        self.assertAlmostEqual(g2.textlength("Label7", face, 11), g1.textlength("Label7", face, 11), delta=1.5)
        g1.text((2, 3), "Label7", face=face, size=11, fill=255)
        g2.text((2, 3), "Label7", face=face, size=11, fill=255)
        x0, y0, x1, y1 = img1.getbbox()
        fx0, fy0, fx1, fy1 = img2.getbbox()
        for coarse, fine in ((x0, fx0), (y0, fy0), (x1, fx1), (y1, fy1)):
            self.assertLessEqual(abs(2 * coarse - fine), 3)


class FontLookup(unittest.TestCase):
    # The first folder with a version 2 file wins: Debian 12 has it in liberation2 and may have a 1.x
    # in liberation, Debian 13 has it in liberation only; with none, the message names the packages.
    def test_folders(self):
        name = "LiberationSans-Regular.ttf"

        def put(folder, version):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"\0\1name\0" + version + b"\0glyf")

        with tempfile.TemporaryDirectory() as root:
            first, second = os.path.join(root, "liberation2"), os.path.join(root, "liberation")
            os.mkdir(first)
            os.mkdir(second)
            with self.assertRaises(SystemExit) as missing:
                fonts.path(name, (first, second))
            for part in (name, "fonts-liberation2", "fonts-liberation on"):
                self.assertIn(part, str(missing.exception.code))
            put(first, b"Version 1.07.4")
            with self.assertRaises(SystemExit):
                fonts.path(name, (first, second))
            put(second, b"Version 2.1.5")
            self.assertEqual(fonts.path(name, (first, second)), os.path.join(second, name))
            put(first, b"Version 2.1.5")
            self.assertEqual(fonts.path(name, (first, second)), os.path.join(first, name))

    def test_unlisted_font(self):
        with self.assertRaises(KeyError):
            fonts.path("DejaVuSans.ttf")


if __name__ == "__main__":
    unittest.main()
