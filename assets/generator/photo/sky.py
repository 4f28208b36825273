"""Everything beyond the road: the sky, the forested ridges and the valley in its haze."""

from PIL import Image, ImageChops, ImageDraw, ImageFilter

from ..colour import mix
from .noise import fbm, modulate, relief


def draw(scene, img):
    """The sky, then the ridges across the valley and the valley floor below them."""
    s, w, h = scene.S, scene.w, scene.h
    d = ImageDraw.Draw(img)
    # Pale, almost white overcast-bright sky, a little bluer at the top, with faint cloud.
    for y in range(h):
        d.line([(0, y), (w, y)], fill=mix((0xD4, 0xDE, 0xE8), (0xF2, 0xF3, 0xF1), min(1.0, y / (110 * s))))
    cloud = fbm(w, h, 5, cells=(160, 80, 40, 20), stretch=0.35, contrast=1.6).point(lambda v: max(0, v - 150))
    img.paste((0xFA, 0xFA, 0xF8), mask=cloud)

    ridges(scene, img)
    valley(scene, img)


def ridges(scene, img):
    """Forested ridges across the valley, each farther one paler, bluer and flatter."""
    s, w, h = scene.S, scene.w, scene.h
    layers = [
        (56, 68, 10, (0xB4, 0xC0, 0xCA), 0.70, 0.6),
        (72, 80, 12, (0x94, 0xA6, 0xAC), 0.50, 0.9),
        (86, 95, 14, (0x6E, 0x84, 0x7E), 0.30, 1.3),
        (101, 106, 9, (0x4E, 0x68, 0x56), 0.16, 1.8),
    ]
    for i, (yl, yr, rough, colour, fade, scale) in enumerate(layers):
        line = scene.ridge(150, 545, yl, yr, rough, 100 + i)
        mask = Image.new("L", (w, h), 0)
        ImageDraw.Draw(mask).polygon(line + [(w, h), (150 * s, h)], fill=255)
        # Canopy far away is a fine bumpy mottle; gullies run down the slopes.
        k = scale
        canopy = fbm(w, h, 210 + i, cells=(int(6 * k) or 1, int(3 * k) or 1, 2, 1), contrast=1.4)
        gully = fbm(w, h, 220 + i, cells=(int(40 * k), int(20 * k), int(10 * k)), stretch=2.5, contrast=2.2)
        height = Image.blend(gully, canopy, 0.45)
        shade = Image.blend(Image.new("L", (w, h), 128), relief(height, 1.6 * k), 1.0 - fade)
        tex = modulate(Image.new("RGB", (w, h), colour), shade, 0.62, 1.3)
        # Mist gathers low in the valley between the ridges.
        fog = Image.new("L", (w, h), 0)
        fd = ImageDraw.Draw(fog)
        top = min(y for _, y in line)
        for y in range(int(top), h):
            fd.line([(0, y), (w, y)], fill=int(min(215, max(0, (y - top - 12 * s) * 3.2 / s))))
        fog = ImageChops.multiply(fog, fbm(w, h, 230 + i, cells=(120, 60, 30), stretch=0.3, contrast=1.5)
                                  .point(lambda v: min(255, v + 90)))
        tex = Image.composite(Image.new("RGB", (w, h), scene.HAZE), tex, fog)
        img.paste(tex, mask=mask.filter(ImageFilter.GaussianBlur(0.6)))


def valley(scene, img):
    """The valley floor far below: fields and woods dissolving into haze."""
    s, w, h = scene.S, scene.w, scene.h
    fields = fbm(w, h, 300, cells=(30, 15, 8), stretch=0.4, contrast=3.0)
    woods = Image.new("RGB", (w, h), (0x58, 0x6E, 0x5C))
    meadow = Image.new("RGB", (w, h), (0x98, 0xA4, 0x84))
    floor = Image.composite(meadow, woods, fields.point(lambda v: 255 if v > 150 else 0).filter(ImageFilter.GaussianBlur(1.2)))
    floor = modulate(floor, relief(fbm(w, h, 301, cells=(4, 2, 1)), 2.0), 0.8, 1.15)
    # Farther up the picture is farther away: more haze.
    hz = Image.new("L", (w, h), 0)
    hd = ImageDraw.Draw(hz)
    for y in range(h):
        hd.line([(0, y), (w, y)], fill=int(max(60, min(210, 210 - (y - 112 * s) * 3.0 / s))))
    floor = Image.composite(Image.new("RGB", (w, h), scene.HAZE), floor, hz)
    line = scene.ridge(150, 545, 111, 108, 3, 302)
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).polygon(line + [(w, h), (150 * s, h)], fill=255)
    img.paste(floor, mask=mask.filter(ImageFilter.GaussianBlur(3 * s)))
