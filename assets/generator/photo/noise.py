"""Value noise and the shading built on it, the texture of everything in the photograph."""

import random

from PIL import Image, ImageChops


def noise(w, h, cell, seed, cell_y=None):
    """Smooth value noise: random cells scaled up with bicubic filtering."""
    rng = random.Random(seed)
    cx, cy = max(1, cell), max(1, cell_y or cell)
    gw, gh = w // cx + 3, h // cy + 3
    small = Image.frombytes("L", (gw, gh), rng.randbytes(gw * gh))
    return small.resize((gw * cx, gh * cy), Image.Resampling.BICUBIC).crop((cx, cy, cx + w, cy + h))


def fbm(w, h, seed, cells=(96, 48, 24, 12, 6, 3), stretch=1.0, contrast=2.0):
    """Layers of noise from coarse to fine, each weighing less than the one before."""
    out = None
    for i, cell in enumerate(cells):
        layer = noise(w, h, max(1, cell), seed * 31 + i, max(1, int(cell * stretch)))
        out = layer if out is None else Image.blend(out, layer, 1.0 / (i + 1.4))
    return out.point(lambda v: max(0, min(255, int((v - 128) * contrast + 128))))


def textured(w, h, dark, light, seed, cells=(64, 32, 16, 8, 4, 2)):
    """A w by h surface mottled between two colours."""
    tex = fbm(w, h, seed, cells)
    return Image.composite(Image.new("RGB", (w, h), light), Image.new("RGB", (w, h), dark), tex)


def relief(height, gain=3.0, reach=1):
    """Shading of a height field lit from the upper right (128 is flat)."""
    toward_sun = ImageChops.offset(height, -reach, reach)
    return ImageChops.subtract(height, toward_sun, 1.0 / gain, 128)


def modulate(img, shade, lo, hi):
    """Darkens img to lo where shade is 0 and brightens it to hi where shade is 255."""
    bright = img.point(lambda v: min(255, int(v * hi)))
    dark = img.point(lambda v: int(v * lo))
    return Image.composite(bright, dark, shade)
