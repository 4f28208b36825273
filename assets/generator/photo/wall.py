"""The low stone wall along the right of the road in the foreground."""

import random

from PIL import Image, ImageDraw, ImageFilter

from ..colour import mix
from .noise import fbm, modulate, relief


def draw(scene, img):
    """Low wall of dark rubble stone along the right edge of the road, near the camera.

    It is the parapet of a retaining wall: the camera looks down at its cap and at its
    outer, sunlit face, which goes on below the road until the slope and the trees hide it.
    """
    s, w, h = scene.S, scene.w, scene.h
    rng = random.Random(51)
    HEIGHT, TOP, FOOT, Z0, Z1 = 0.8, 0.4, -0.5, 4.6, 60.0
    X = lambda z: scene.centre(z) + 4.0
    OUT = lambda z: X(z) + TOP
    face = Image.new("RGB", (w, h), (0x6A, 0x66, 0x5E))
    fd = ImageDraw.Draw(face)
    mask = Image.new("L", (w, h), 0)
    md = ImageDraw.Draw(mask)
    z = Z0
    while z < Z1:
        zb = z * 1.03
        t = scene.haze(z)
        quad = [scene.project(OUT(z), z, FOOT), scene.project(OUT(zb), zb, FOOT),
                scene.project(OUT(zb), zb, HEIGHT), scene.project(OUT(z), z, HEIGHT)]
        md.polygon(quad, fill=255)
        fd.polygon(quad, fill=mix((0x78, 0x74, 0x6A), scene.HAZE, t))
        inner = [scene.project(X(z), z, 0), scene.project(X(zb), zb, 0), scene.project(X(zb), zb, HEIGHT), scene.project(X(z), z, HEIGHT)]
        md.polygon(inner, fill=255)
        fd.polygon(inner, fill=mix((0x30, 0x2E, 0x2A), scene.HAZE, t))
        cap = [scene.project(X(z), z, HEIGHT), scene.project(X(zb), zb, HEIGHT),
               scene.project(OUT(zb), zb, HEIGHT), scene.project(OUT(z), z, HEIGHT)]
        md.polygon(cap, fill=255)
        fd.polygon(cap, fill=mix((0x6A, 0x66, 0x5C), scene.HAZE, t))
        z = zb

    stones = [(0x3A, 0x38, 0x36), (0x2E, 0x2C, 0x2A), (0x4A, 0x46, 0x40), (0x42, 0x3A, 0x32),
              (0x34, 0x36, 0x38), (0x52, 0x4C, 0x44), (0x28, 0x28, 0x28), (0x46, 0x40, 0x3A)]

    def stone(points, colour, t):
        """One rough stone: a shadowed rim, the body, and a sunlit upper right face."""
        poly = [scene.project(*p) for p in points]
        body = mix(colour, scene.HAZE, t)
        n = len(poly)
        cx = sum(p[0] for p in poly) / n
        cy = sum(p[1] for p in poly) / n
        # The lower left of each stone is in its own shade, the upper right catches the sun.
        fd.polygon(poly, fill=mix(body, (0, 0, 0), 0.35))
        fd.polygon([(px - (px - cx) * 0.08 + 0.6 * scene.S, py - (py - cy) * 0.12 - 0.8 * scene.S) for px, py in poly], fill=body)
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
            stone([(OUT(zz), zz, up) for zz, up in pts], rng.choice(stones), scene.haze(z))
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
        fd.polygon([scene.project(*p) for p in pts], fill=mix(c, scene.HAZE, scene.haze(z)))
        z += ln
    grit = relief(fbm(w, h, 52, cells=(3, 2, 1), contrast=1.8), 2.5)
    face = modulate(face, grit, 0.8, 1.15)
    # Moss in the joints, and the slope's shade creeping up the foot of the wall.
    moss = fbm(w, h, 53, cells=(20, 10, 5, 2), contrast=2.5).point(lambda v: max(0, v - 170) * 2)
    face = Image.composite(Image.new("RGB", (w, h), (0x4A, 0x56, 0x32)), face, moss)
    foot = Image.new("L", (w, h), 0)
    ImageDraw.Draw(foot).line([scene.project(OUT(z), z, FOOT) for z in scene.zs if z < Z1], fill=230, width=int(16 * s))
    face = Image.composite(Image.new("RGB", (w, h), (0x14, 0x1C, 0x12)), face, foot.filter(ImageFilter.GaussianBlur(8 * s)))
    img.paste(face, mask=mask.filter(ImageFilter.GaussianBlur(0.4 * s)))
