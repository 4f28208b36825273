#!/usr/bin/python3
"""The committed pictures, read by their bytes and by Pillow, and the generator's determinism.

Usage: test_files.py ASSETS_DIR
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

ASSETS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../assets")

GIFS = {
    "computer.gif": (99, 54),
    "side.gif": (156, 315),
    "toolbox-textbox.gif": (107, 356),
    "toolbox-label.gif": (107, 356),
    "toolbox-picturebox.gif": (107, 356),
    "toolbox-commandbutton.gif": (107, 356),
}
GENERATED = sorted(GIFS) + ["icon.ico", "title.jpg", "ru.klenoyarsk.znatokus.png"]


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
        with Image.open(os.path.join(ASSETS, "ru.klenoyarsk.znatokus.png")) as png:
            self.assertEqual(png.size, (48, 48))
            self.assertEqual(list(png.convert("RGB").getdata()), pixels)


class Generator(unittest.TestCase):
    # Running the generator again gives the committed files byte for byte.
    def test_deterministic(self):
        script = os.path.join(ASSETS, "generate.py")
        with tempfile.TemporaryDirectory() as out:
            subprocess.run(["/usr/bin/python3", script, out], check=True)
            self.assertEqual(sorted(os.listdir(out)), sorted(GENERATED))
            for name in GENERATED:
                with self.subTest(name), open(os.path.join(out, name), "rb") as f:
                    self.assertTrue(f.read() == read(name), name + " differs from the committed file")


if __name__ == "__main__":
    unittest.main()
