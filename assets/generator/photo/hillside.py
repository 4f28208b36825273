"""The steep wooded slope above the road on the left."""

import math
import random

from PIL import Image, ImageChops, ImageDraw

from ..colour import mix
from .noise import fbm, modulate, relief
from .rocks import rock_cut
from .trees import forest


def draw(scene, img):
    """The steep wooded slope above the road on the left, with bare rock cuts."""
    s, w, h = scene.S, scene.w, scene.h
    left = [scene.project(scene.centre(z) - 3.6, z) for z in scene.zs]
    far_x, far_y = left[-1]
    top = scene.ridge(-5, far_x / s + 40, 6, far_y / s - 8, 10, 11)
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
        c = mix(rng.choice(greens), scene.HAZE, max(0.0, 0.6 - near * 0.85))
        spots.append((x * s, y * s, r, c, rng.random() < 0.65))
    layer, crowns = forest(scene, w, h, spots, 14, (0x16, 0x22, 0x12))
    # The slope is furrowed by gullies running down it; their sunny sides are brighter.
    gullies = fbm(w, h, 15, cells=(120, 60, 30), stretch=2.2, contrast=2.0)
    layer = modulate(layer, relief(gullies, 6.0, 6), 0.7, 1.25)
    img.paste(layer, mask=ImageChops.lighter(mask, ImageChops.multiply(crowns, near_top(scene, top))))

    # Rock cuts: near-vertical faces blasted out of the slope beside the road.
    for z0, z1, height, seed in ((11, 21, 3.0, 31), (29, 47, 4.6, 32), (66, 96, 6.5, 33)):
        rock_cut(scene, img, mask, z0, z1, height, seed)


def near_top(scene, top):
    """A band along the hillside's skyline where crowns may stand out against the sky."""
    band = Image.new("L", (scene.w, scene.h), 0)
    ImageDraw.Draw(band).line(top, fill=255, width=int(14 * scene.S))
    return band
