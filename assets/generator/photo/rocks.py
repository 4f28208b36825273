"""Rock cuts blasted out of the hillside beside the road, with scree and overhanging shrubs."""

import math
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter

from ..colour import mix
from .noise import fbm, modulate, relief
from .trees import tree


def rock_cut(scene, img, mask, z0, z1, height, seed):
    """A face up to `height` metres tall beside the road from depth z0 to z1, inside the slope's mask."""
    s, w, h = scene.S, scene.w, scene.h
    rng = random.Random(seed)
    base, top_edge = [], []
    wander = 0.0
    z = z0
    while z <= z1:
        x = scene.centre(z) - 4.3
        base.append(scene.project(x, z, 0))
        wander = 0.8 * wander + rng.uniform(-0.35, 0.35)
        hh = height * (0.55 + 0.45 * math.sin((z - z0) / (z1 - z0) * math.pi)) + wander
        top_edge.append((scene.project(x - 1.2, z, hh), x, z, hh))
        z *= 1.02
    face = Image.new("L", (w, h), 0)
    ImageDraw.Draw(face).polygon(base + [p for p, *_ in reversed(top_edge)], fill=255)
    face = ImageChops.multiply(face, mask)
    zc = (z0 + z1) / 2
    t = scene.haze(zc) * 1.5
    k = 16.0 / zc
    # Blasted rock: blocky, split by near-vertical joints, lit on its up-right facets.
    blocks = fbm(w, h, seed, cells=tuple(max(1, int(c * k)) for c in (40, 20, 10, 5)), stretch=1.8, contrast=2.4)
    blocks = blocks.point(lambda v: (v // 36) * 36).filter(ImageFilter.GaussianBlur(max(0.6, 1.6 * k)))
    grain = fbm(w, h, seed + 5, cells=(3, 2, 1), contrast=1.5)
    height_map = Image.blend(blocks, grain, 0.25)
    stone = Image.composite(Image.new("RGB", (w, h), (0xC8, 0xC0, 0xB0)), Image.new("RGB", (w, h), (0x8A, 0x84, 0x78)),
                            fbm(w, h, seed + 7, cells=(int(30 * k) or 1, int(12 * k) or 1, 4), contrast=1.8))
    rock = modulate(stone, relief(height_map, 3.5, max(1, int(2 * k))), 0.5, 1.25)
    rd = ImageDraw.Draw(rock)
    crack = (0x3A, 0x34, 0x2E)
    # Bedding planes run level along the cut, so perspective bends them towards the far end.
    for _ in range(int(5 + height)):
        hh = rng.uniform(0.3, height * 0.95)
        pts, zz = [], z0
        while zz <= z1:
            pts.append(scene.project(scene.centre(zz) - 4.3 - 1.2 * hh / height, zz, hh + rng.uniform(-0.06, 0.06)))
            zz *= 1.03
        rd.line(pts, fill=crack, width=max(1, int(0.5 * s * 16 / zc)))
    # Drill marks and joints run down the face.
    for _ in range(int(40 * (z1 - z0) / zc)):
        zz = rng.uniform(z0, z1)
        x = scene.centre(zz) - 4.3
        a = scene.project(x - 1.0, zz, rng.uniform(2, height))
        b = scene.project(x - 0.2, zz * rng.uniform(0.98, 1.02), rng.uniform(0, 1.5))
        rd.line([a, b], fill=crack, width=max(1, int(1.0 * s * 10 / zz)))
    # Overhangs shade the top of the face, and rain stains streak down from them.
    stain = fbm(w, h, seed + 9, cells=(max(1, int(6 * k)), 2), stretch=8.0, contrast=2.5)
    rock = Image.composite(modulate(rock, Image.new("L", (w, h), 0), 0.72, 1.0), rock, stain.point(lambda v: max(0, v - 140) * 2))
    top_shade = Image.new("L", (w, h), 0)
    ImageDraw.Draw(top_shade).line([p for p, *_ in top_edge], fill=200, width=int(max(2, 10 * k) * s))
    rock = Image.composite(modulate(rock, Image.new("L", (w, h), 0), 0.55, 1.0), rock, top_shade.filter(ImageFilter.GaussianBlur(3 * k * s)))
    rock = Image.blend(rock, Image.new("RGB", (w, h), scene.HAZE), min(0.7, t))
    img.paste(rock, mask=face.filter(ImageFilter.GaussianBlur(0.5 * s)))
    # Scree at the foot of the cut, and shrubs hanging over its top edge.
    d = ImageDraw.Draw(img)
    for _ in range(int(300 * (z1 - z0) / zc)):
        zz = rng.uniform(z0, z1)
        px, py = scene.project(scene.centre(zz) - 4.3 + rng.uniform(0, 0.5) ** 2, zz, rng.uniform(0, 0.25))
        r = max(0.6, 0.06 * scene.F * s / zz * rng.uniform(0.4, 1.2))
        c = mix(rng.choice([(0x9A, 0x94, 0x88), (0x70, 0x6A, 0x62), (0xB4, 0xAE, 0xA0)]), scene.HAZE, min(0.7, t))
        d.ellipse((px - r, py - r * 0.7, px + r, py + r * 0.5), fill=c)
    greens = [(0x2A, 0x44, 0x22), (0x3A, 0x54, 0x2A), (0x22, 0x36, 0x1C)]
    for (px, py), x, zz, hh in top_edge:
        for _ in range(3):
            r = 0.22 * scene.F * s / zz * rng.uniform(0.5, 1.0)
            c = mix(rng.choice(greens), scene.HAZE, min(0.7, t))
            tree(scene, d, None, px + rng.uniform(-1, 1) * r, py + rng.uniform(0, 0.8) * r, r, c, rng, rng.random() < 0.3)
