"""The two-lane road: gravel shoulder, worn asphalt, tyre tracks, cracks and paint."""

import random

from PIL import Image, ImageDraw, ImageFilter

from ..colour import mix
from .noise import fbm, modulate, textured


def draw(scene, img):
    s, w, h = scene.S, scene.w, scene.h
    d = ImageDraw.Draw(img)

    def strip(md, off0, off1, fill, za, zb):
        ca, cb = scene.centre(za), scene.centre(zb)
        md.polygon([scene.project(ca + off0, za), scene.project(ca + off1, za),
                    scene.project(cb + off1, zb), scene.project(cb + off0, zb)], fill=fill)

    # A gravel shoulder between the asphalt and the foot of the slope.
    gravel = textured(w, h, (0x6A, 0x64, 0x5A), (0x9C, 0x96, 0x8A), 40, cells=(6, 3, 2, 1))
    gmask = Image.new("L", (w, h), 0)
    gd = ImageDraw.Draw(gmask)
    for za, zb in zip(scene.zs, scene.zs[1:]):
        strip(gd, -4.5, -3.8, 255, za, zb)
    img.paste(gravel, mask=gmask)

    # Asphalt: fine aggregate, repair patches and a worn, darker track in each lane.
    aggregate = fbm(w, h, 41, cells=(2, 1), contrast=1.6)
    asphalt = modulate(Image.new("RGB", (w, h), (0x5C, 0x5D, 0x60)), aggregate, 0.82, 1.16)
    patches = fbm(w, h, 42, cells=(60, 30, 15), stretch=0.25, contrast=3.0).point(lambda v: 70 if v > 170 else 0)
    asphalt = Image.composite(Image.new("RGB", (w, h), (0x3E, 0x40, 0x44)), asphalt, patches.filter(ImageFilter.GaussianBlur(1)))
    mask = Image.new("L", (w, h), 0)
    md = ImageDraw.Draw(mask)
    for za, zb in zip(scene.zs, scene.zs[1:]):
        strip(md, -3.9, 3.9, 255, za, zb)
    img.paste(asphalt, mask=mask)
    # Distance fades the asphalt into the haze.
    hz = Image.new("L", img.size, 0)
    hd = ImageDraw.Draw(hz)
    for za, zb in zip(scene.zs, scene.zs[1:]):
        t = scene.haze(za)
        if t >= 0.05:
            strip(hd, -4.5, 3.9, int(255 * t * 0.9), za, zb)
    img.paste(scene.HAZE, mask=hz)

    # Tyre tracks darken each lane; the asphalt is cracked along the edges.
    tracks = Image.new("L", img.size, 0)
    tdraw = ImageDraw.Draw(tracks)
    for off in (-2.6, -1.0, 1.0, 2.6):
        for za, zb in zip(scene.zs, scene.zs[1:]):
            strip(tdraw, off - 0.35, off + 0.35, int(45 * (1 - scene.haze(za))), za, zb)
    img.paste((0x2C, 0x2C, 0x30), mask=tracks.filter(ImageFilter.GaussianBlur(2 * s)))
    rng = random.Random(43)
    for _ in range(70):
        z = 5.5 * 1.035 ** rng.uniform(0, 50)
        off = rng.choice((-1, 1)) * rng.uniform(3.0, 3.8)
        pts = []
        for k in range(6):
            pts.append(scene.project(scene.centre(z) + off + rng.uniform(-0.1, 0.1), z))
            z *= rng.uniform(1.01, 1.04)
        d.line(pts, fill=mix((0x2A, 0x2A, 0x2C), scene.HAZE, scene.haze(z)), width=max(1, int(0.6 * s * 10 / z)))

    # Paint, worn a little where the wheels cross it.
    wear = fbm(w, h, 44, cells=(4, 2, 1), contrast=2.0).point(lambda v: 255 if v > 60 else 120)
    paint = img.copy()
    pd = ImageDraw.Draw(paint)
    for za, zb in zip(scene.zs, scene.zs[1:]):
        t = scene.haze(za) * 0.9
        for off, width, colour in ((-0.17, 0.12, (0xE8, 0xBC, 0x2C)), (0.17, 0.12, (0xE8, 0xBC, 0x2C)),
                                   (-3.45, 0.15, (0xEC, 0xEC, 0xE6)), (3.45, 0.15, (0xEC, 0xEC, 0xE6))):
            strip(pd, off - width / 2, off + width / 2, mix(colour, scene.HAZE, t), za, zb)
    img.paste(paint, mask=wear)

    # The wall's foot throws a narrow shadow across the road edge.
    foot = Image.new("L", img.size, 0)
    fd = ImageDraw.Draw(foot)
    for za, zb in zip(scene.zs, scene.zs[1:]):
        if za < 60:
            strip(fd, 3.55, 4.0, int(110 * (1 - scene.haze(za))), za, zb)
    img.paste((0x18, 0x18, 0x1A), mask=foot.filter(ImageFilter.GaussianBlur(1.5 * s)))
