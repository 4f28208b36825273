#!/usr/bin/python3
"""The committed pictures, read by their bytes and by Pillow, and what the generator makes of them.

The generator writes generated.json beside the pictures: the drawing environment they
were made in (Pillow, its libraries, the fonts) and each file's SHA-256.

Usage: test_files.py ASSETS_DIR APP_ID
"""

import glob
import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageChops, ImageStat

ASSETS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../assets")
# The build's id, which names the program icon; by hand, the id that names the menu entry.
APP_ID = sys.argv.pop(1) if len(sys.argv) > 1 else glob.glob(os.path.join(ASSETS, "*.desktop"))[0][len(ASSETS) + 1:-8]
ICON = APP_ID + ".png"

# The window's pictures at scale 1, and drawn again at twice the size for scaled screens.
SCALE_1 = {
    "title.jpg": (540, 360),
    "computer.gif": (99, 54),
    "side.gif": (156, 315),
    "toolbox-textbox.gif": (107, 356),
    "toolbox-label.gif": (107, 356),
    "toolbox-picturebox.gif": (107, 356),
    "toolbox-commandbutton.gif": (107, 356),
}
SCALES = (1, 2)


def at_scale(name, k):
    stem, ext = os.path.splitext(name)
    return name if k == 1 else "%s@%dx%s" % (stem, k, ext)


PICTURES = {at_scale(name, k): (w * k, h * k) for name, (w, h) in SCALE_1.items() for k in SCALES}
GIFS = {name: size for name, size in PICTURES.items() if name.endswith(".gif")}
JPEGS = {name: size for name, size in PICTURES.items() if name.endswith(".jpg")}
THEME_ICONS = {n: "hicolor/%dx%d/%s" % (n, n, ICON) for n in (16, 24, 32, 64, 128, 256)}
GENERATED = sorted(PICTURES) + ["icon.ico", ICON] + sorted(THEME_ICONS.values())
MANIFEST = "generated.json"


def read(name):
    with open(os.path.join(ASSETS, name), "rb") as f:
        return f.read()


def gif_blocks(data):
    """The GIF's logical screen and every extension and image block, walked by hand."""
    assert data[:6] == b"GIF89a", data[:6]
    width, height, packed = struct.unpack("<HHB", data[6:11])
    pos = 13
    if packed & 0x80:
        pos += 3 * (2 << (packed & 7))
    blocks = []
    while True:
        kind = data[pos]
        if kind == 0x3B:
            return (width, height, packed), blocks
        if kind == 0x21:
            label = data[pos + 1]
            pos += 2
            body = b""
            while data[pos]:
                body += data[pos + 1:pos + 1 + data[pos]]
                pos += 1 + data[pos]
            blocks.append(("ext", label, body))
            pos += 1
        elif kind == 0x2C:
            desc = struct.unpack("<HHHHB", data[pos + 1:pos + 10])
            pos += 10
            if desc[4] & 0x80:
                pos += 3 * (2 << (desc[4] & 7))
            pos += 1  # LZW minimum code size
            while data[pos]:
                pos += 1 + data[pos]
            pos += 1
            blocks.append(("image", desc))
        else:
            raise AssertionError("unexpected block 0x%02x at %d" % (kind, pos))


class GifFormat(unittest.TestCase):
    # Each GIF is GIF89a with one non-interlaced frame, a full global palette and index 255 as its transparent colour.
    def test_structure(self):
        for name, size in GIFS.items():
            with self.subTest(name):
                (w, h, packed), blocks = gif_blocks(read(name))
                self.assertEqual((w, h), size)
                self.assertTrue(packed & 0x80, "no global palette")
                self.assertEqual(2 << (packed & 7), 256)
                images = [b for b in blocks if b[0] == "image"]
                self.assertEqual(len(images), 1)
                x, y, iw, ih, flags = images[0][1]
                self.assertEqual((x, y, iw, ih), (0, 0) + size)
                self.assertFalse(flags & 0x40, "interlaced")
                self.assertFalse(flags & 0x80, "local palette")
                gce = [b[2] for b in blocks if b[0] == "ext" and b[1] == 0xF9]
                self.assertEqual(len(gce), 1)
                self.assertTrue(gce[0][0] & 1, "transparency flag not set")
                self.assertEqual(gce[0][3], 255)

    # Pillow decodes the same: one frame, 256 colours, transparency 255, and index 255 used only by the computer.
    def test_decoded_pixels(self):
        for name, size in GIFS.items():
            with self.subTest(name):
                with Image.open(os.path.join(ASSETS, name)) as im:
                    self.assertEqual(im.size, size)
                    self.assertEqual(getattr(im, "n_frames", 1), 1)
                    self.assertEqual(im.info.get("transparency"), 255)
                    self.assertEqual(len(im.getpalette()), 3 * 256)
                    share = list(im.getdata()).count(255) / (size[0] * size[1])
                if name.startswith("computer"):
                    self.assertTrue(0.25 <= share <= 0.45, share)
                else:
                    self.assertEqual(share, 0.0)


class JpegFormat(unittest.TestCase):
    # The photograph is a baseline JPEG (SOF0 only), 8 bits, three components, 540 by 360 (twice that at @2x).
    def test_baseline(self):
        for name, size in JPEGS.items():
            with self.subTest(name):
                self.check_baseline(name, size)

    def check_baseline(self, name, size):
        data = read(name)
        self.assertEqual(data[:2], b"\xFF\xD8")
        pos, frames = 2, []
        while pos < len(data):
            self.assertEqual(data[pos], 0xFF)
            marker = data[pos + 1]
            if marker == 0xDA:  # start of scan: the frame headers are all behind us
                break
            length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
            if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
                frames.append((marker, data[pos + 4:pos + 2 + length]))
            pos += 2 + length
        self.assertEqual([m for m, _ in frames], [0xC0])
        precision, height, width, components = struct.unpack(">BHHB", frames[0][1][:6])
        self.assertEqual((precision, (width, height), components), (8, size, 3))
        with Image.open(os.path.join(ASSETS, name)) as im:
            self.assertEqual((im.format, im.mode, im.size), ("JPEG", "RGB", size))
            self.assertFalse(im.info.get("progressive") or im.info.get("progression"))


def on_green(name):
    """A picture as the window shows it: laid on the window's light green."""
    with Image.open(os.path.join(ASSETS, name)) as im:
        picture = im.convert("RGBA")
    ground = Image.new("RGBA", picture.size, (0xC0, 0xFF, 0xC0, 255))
    ground.alpha_composite(picture)
    return ground.convert("RGB")


def mean_difference(a, b):
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3


class FinerScales(unittest.TestCase):
    # A picture at scale 2 is the same drawing as at scale 1: brought down to scale 1 it differs from it
    # only where text, set at twice the size, falls on other pixels; a toolbox picture is nearer its own
    # scale-1 file than those of the other three, whose arrows point elsewhere.
    def test_same_drawing(self):
        toolboxes = [name for name in SCALE_1 if name.startswith("toolbox-")]
        for name, size in SCALE_1.items():
            with self.subTest(name):
                reduced = on_green(at_scale(name, 2)).resize(size, Image.Resampling.BOX)
                own = mean_difference(reduced, on_green(name))
                self.assertLess(own, 10, "%s brought to scale 1 is not %s" % (at_scale(name, 2), name))
                if name in toolboxes:
                    for other in toolboxes:
                        if other != name:
                            self.assertLess(own, mean_difference(reduced, on_green(other)), other)

    # The finer grid is drawn, not blown up: its 2 by 2 blocks are not each of one colour, as in an
    # enlargement by the nearest pixel; and the drawings' edges stay hard, one step from one colour to the
    # next, so there are twice as many hard steps along a row as at scale 1, where smoothing the scale-1
    # picture up would soften them into ramps. (The photograph has no hard edges to count.)
    def test_drawn_not_enlarged(self):
        for name in SCALE_1:
            with self.subTest(name):
                fine = on_green(at_scale(name, 2))
                blocks = fine.width // 2 * (fine.height // 2)
                flat = sum(1 for y in range(0, fine.height - 1, 2) for x in range(0, fine.width - 1, 2)
                           if len({fine.getpixel((x + u, y + v)) for u in (0, 1) for v in (0, 1)}) == 1)
                self.assertGreater(1 - flat / blocks, 0.01, "%s looks like an enlargement" % at_scale(name, 2))
                if not name.endswith(".jpg"):
                    self.assertGreater(hard_steps(fine), 1.8 * hard_steps(on_green(name)),
                                       "%s has soft edges" % at_scale(name, 2))


def hard_steps(img):
    """How many pixels differ in brightness from their right neighbour by more than 96 levels."""
    grey = img.convert("L")
    w, h = grey.size
    steps = ImageChops.difference(grey.crop((0, 0, w - 1, h)), grey.crop((1, 0, w, h)))
    return sum(1 for v in steps.getdata() if v > 96)


class IconFormat(unittest.TestCase):
    # The icon holds one 48x48 8-bit BMP entry with 256 palette colours and an all-zero AND mask,
    # and its pixels are those of the PNG installed for the desktop.
    def test_single_opaque_entry(self):
        data = read("icon.ico")
        reserved, kind, count = struct.unpack("<HHH", data[:6])
        self.assertEqual((reserved, kind, count), (0, 1, 1))
        w, h, colours, _, planes, bpp, size, offset = struct.unpack("<BBBBHHII", data[6:22])
        self.assertEqual((w, h, planes, bpp), (48, 48, 1, 8))
        self.assertEqual(offset + size, len(data))
        bih = data[offset:offset + 40]
        hsize, bw, bh, bplanes, bbpp, compression = struct.unpack("<IiiHHI", bih[:20])
        used = struct.unpack("<I", bih[32:36])[0]
        self.assertEqual((hsize, bw, bh, bplanes, bbpp, compression), (40, 48, 96, 1, 8, 0))
        self.assertIn(used, (0, 256))
        palette = data[offset + 40:offset + 40 + 1024]
        xor = data[offset + 40 + 1024:offset + 40 + 1024 + 48 * 48]
        mask = data[offset + 40 + 1024 + 48 * 48:offset + size]
        self.assertEqual(len(mask), 8 * 48)  # 48 bits padded to 32-bit rows
        self.assertEqual(mask, bytes(len(mask)))
        pixels = []
        for y in reversed(range(48)):
            for i in xor[y * 48:(y + 1) * 48]:
                b, g, r = palette[4 * i:4 * i + 3]
                pixels.append((r, g, b))
        with Image.open(os.path.join(ASSETS, ICON)) as png:
            self.assertEqual(png.size, (48, 48))
            self.assertEqual(list(png.convert("RGB").getdata()), pixels)


    # The theme's other sizes are the same picture: opaque PNGs of their size that, brought to a common
    # size with the program icon, differ from it by a few levels per channel on average.
    def test_theme_sizes(self):
        with Image.open(os.path.join(ASSETS, ICON)) as im:
            icon = im.convert("RGB")
        for size, name in THEME_ICONS.items():
            with self.subTest(name), Image.open(os.path.join(ASSETS, name)) as im:
                self.assertEqual((im.format, im.mode, im.size), ("PNG", "RGB", (size, size)))
                common = (min(size, 48),) * 2
                a, b = (x.resize(common, Image.Resampling.LANCZOS) for x in (im, icon))
                diff = [abs(p - q) for u, v in zip(a.getdata(), b.getdata()) for p, q in zip(u, v)]
                self.assertLess(sum(diff) / len(diff), 8, "%s is not the program icon" % name)


def generate(out):
    """Runs the generator into out and returns every file it wrote, by its path under out."""
    subprocess.run(["/usr/bin/python3", "-B", os.path.join(ASSETS, "generate.py"), out], check=True)
    files = {}
    for folder, _, names in os.walk(out):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, out)] = f.read()
    return files


def differences(here, there, prefix=""):
    """The entries in which two drawing environments differ, as readable lines."""
    lines = []
    for key in sorted(set(here) | set(there)):
        a, b = here.get(key), there.get(key)
        if isinstance(a, dict) and isinstance(b, dict):
            lines += differences(a, b, prefix + key + " ")
        elif a != b:
            short = lambda v: v[:12] + "..." if isinstance(v, str) and len(v) == 64 else v  # a SHA-256
            lines.append("%s%s: %s here, %s in %s" % (prefix, key, short(a), short(b), MANIFEST))
    return lines


# The window's scale-1 pictures as they were first drawn: the window's pixel tests and the opening
# screen's reference grab were made with these, and the finer scales are only ever added beside them.
SCALE_1_SHA256 = {
    "title.jpg": "f9e9c1a3c1d3f0f04e130fc8d1911ff518f2ab79ecfdf96ba5ac28abbde0956c",
    "computer.gif": "d33aa120919adf7c07c4b2bf658088064dea846b69b14465fbe9b1551d53528b",
    "side.gif": "02025a76b86355a9298088cc69657a14171ef1b3e78830a76e63bb346d2d5f27",
    "toolbox-textbox.gif": "504bc5a7b7a2153ba6f63f0a7c1227c1de8a5cfc462b0f467f42696baa96f1a7",
    "toolbox-label.gif": "d67f77bc8c3728a7c19351f41ed9065b6939faba6ac9dd8e93e9a9056b49cf01",
    "toolbox-picturebox.gif": "89627622d31460e58aafcc67d2c7b9858e3db018126558898f9dfdc539c23f1b",
    "toolbox-commandbutton.gif": "bc59e39b4de7daf464a55ab9c3c60e760f224688ce777b57f4896618d854ef15",
}


class Generator(unittest.TestCase):
    # The committed scale-1 pictures are still those first drawn (and test_output holds the generator to
    # the committed files where it draws as they were drawn).
    def test_scale_1_pictures_kept(self):
        self.assertEqual(set(SCALE_1_SHA256), set(SCALE_1))
        for name, digest in SCALE_1_SHA256.items():
            with self.subTest(name):
                self.assertEqual(hashlib.sha256(read(name)).hexdigest(), digest, name + " has changed")

    # The manifest holds the SHA-256 of each committed file it names, and names every picture checked above.
    def test_manifest_matches_committed_files(self):
        files = json.loads(read(MANIFEST))["files"]
        self.assertLessEqual(set(GENERATED), set(files))
        for name, digest in files.items():
            with self.subTest(name):
                self.assertEqual(hashlib.sha256(read(name)).hexdigest(), digest, name + " is not the file the manifest describes")

    # Where the drawing environment is the one the committed files were made in, a run gives them byte for
    # byte, manifest included. Elsewhere Pillow may draw a few pixels differently, so two runs must agree.
    def test_output(self):
        committed = json.loads(read(MANIFEST))
        with tempfile.TemporaryDirectory() as out:
            fresh = generate(out)
        self.assertEqual(sorted(fresh), sorted(list(committed["files"]) + [MANIFEST]))
        changed = differences(json.loads(fresh[MANIFEST])["environment"], committed["environment"])
        if not changed:
            print("\nassets.files: drawing environment as in %s: comparing with the committed bytes" % MANIFEST,
                  file=sys.stderr)
            expected, against = {name: read(name) for name in fresh}, "the committed file"
        else:
            print("\nassets.files: drawing environment differs from %s (%s): checking that two runs agree"
                  % (MANIFEST, "; ".join(changed)), file=sys.stderr)
            with tempfile.TemporaryDirectory() as out:
                expected, against = generate(out), "a second run"
        for name in sorted(fresh):
            with self.subTest(name):
                self.assertTrue(fresh[name] == expected[name], "%s differs from %s" % (name, against))


if __name__ == "__main__":
    unittest.main()
