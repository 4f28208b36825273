"""Tree crowns, one at a time and as a forest, and the treetops below the wall."""

import math
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter

from ..colour import mix
from .noise import fbm, modulate, relief


def tree(scene, d, md, X, Y, r, c, rng, conifer):
    """One crown standing on (X, Y): a dark body covered in leaf clumps, lit up and to the right."""
    shadow = mix(c, (0x08, 0x0C, 0x08), 0.55)
    dark = mix(c, (0, 0, 0), 0.38)
    lit = mix(c, (0xE0, 0xE4, 0xA0), 0.3)
    # The crown's own shadow falls down and to the left onto what lies behind it.
    d.ellipse((X - r * 1.5, Y - r * 1.1, X + r * 0.2, Y + r * 0.45), fill=shadow)
    clumps = min(70, 3 + int(r * r / (scene.S * scene.S) * 0.8))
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


def forest(scene, w, h, spots, seed, background):
    """Crowns at the given (x, y, r, colour, conifer) spots, back to front, with leaf texture."""
    layer = Image.new("RGB", (w, h), background)
    crowns = Image.new("L", (w, h), 0)
    ld, cd = ImageDraw.Draw(layer), ImageDraw.Draw(crowns)
    rng = random.Random(seed)
    for x, y, r, c, conifer in sorted(spots, key=lambda p: p[1]):
        tree(scene, ld, cd, x, y, r, c, rng, conifer)
    leaves = relief(fbm(w, h, seed + 1, cells=(3, 2, 1), contrast=1.6), 2.5)
    return modulate(layer, leaves, 0.78, 1.18), crowns


def treetops(scene, img):
    """Crowns of the trees that grow below the wall, down the valley side."""
    s, w, h = scene.S, scene.w, scene.h
    rightp = [scene.project(scene.centre(z) + 3.6, z) for z in scene.zs]
    rng = random.Random(7)
    # Below the wall the slope drops away, so the crowns start a little under its line
    # and leave the valley open further right.
    edge = [(x, y + 3 * s) for (x, y), z in zip(rightp, scene.zs) if z < 60]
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
        c = mix(rng.choice(greens), scene.HAZE, max(0.0, 0.2 - near * 0.4))
        spots.append((x, y, r, c, rng.random() < 0.6))
    layer, crowns = forest(scene, w, h, spots, 8, (0x14, 0x1E, 0x12))
    # The far end of this slope lies well out over the valley, deep in its haze.
    veil = Image.new("L", (w, h), 0)
    vd = ImageDraw.Draw(veil)
    for y in range(h):
        vd.line([(0, y), (w, y)], fill=int(255 * max(0.0, 0.55 - max(0.0, y / s - 128) / 110)))
    layer = Image.composite(Image.new("RGB", (w, h), scene.HAZE), layer, veil)
    # Crowns rise above the line where the slope falls away; the ground between them is dark.
    img.paste(layer, mask=ImageChops.lighter(region, crowns).filter(ImageFilter.GaussianBlur(0.8 * s)))
