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

from PIL import Image

ASSETS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../assets")
# The build's id, which names the program icon; by hand, the id that names the menu entry.
APP_ID = sys.argv.pop(1) if len(sys.argv) > 1 else glob.glob(os.path.join(ASSETS, "*.desktop"))[0][len(ASSETS) + 1:-8]
ICON = APP_ID + ".png"

GIFS = {
    "computer.gif": (99, 54),
    "side.gif": (156, 315),
    "toolbox-textbox.gif": (107, 356),
    "toolbox-label.gif": (107, 356),
    "toolbox-picturebox.gif": (107, 356),
    "toolbox-commandbutton.gif": (107, 356),
}
THEME_ICONS = {n: "hicolor/%dx%d/%s" % (n, n, ICON) for n in (16, 24, 32, 64, 128, 256)}
GENERATED = sorted(GIFS) + ["icon.ico", "title.jpg", ICON] + sorted(THEME_ICONS.values())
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
                if name == "computer.gif":
                    self.assertTrue(0.25 <= share <= 0.45, share)
                else:
                    self.assertEqual(share, 0.0)


class JpegFormat(unittest.TestCase):
    # The photograph is a baseline JPEG (SOF0 only), 8 bits, three components, 540 by 360.
    def test_baseline(self):
        data = read("title.jpg")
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
        self.assertEqual((precision, width, height, components), (8, 540, 360, 3))
        with Image.open(os.path.join(ASSETS, "title.jpg")) as im:
            self.assertEqual((im.format, im.mode, im.size), ("JPEG", "RGB", (540, 360)))
            self.assertFalse(im.info.get("progressive") or im.info.get("progression"))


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


class Generator(unittest.TestCase):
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
