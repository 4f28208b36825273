"""What the camera and the film add: lens softness, the negative's tone, fall-off and grain."""

import math
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter


def develop(img, w, h, k=1):
    """The drawing at twice the size becomes the w by h photograph, or at scale k the k w by k h one.

    At k = 2 the drawing is kept at its own size; what the film adds is measured in scale-1 pixels.
    """
    w, h = w * k, h * k
    # A touch of lens softness, the tone of a colour negative, a lens fall-off, then grain.
    img = img.filter(ImageFilter.GaussianBlur(0.8))
    img = img.resize((w, h), Image.Resampling.LANCZOS)
    img = img.filter(ImageFilter.UnsharpMask(radius=1.2 * k, percent=40, threshold=2))
    curve = [int(255 * (0.5 - 0.5 * math.cos(math.pi * (v / 255) ** 0.95)) * 0.35 + v * 0.65) for v in range(256)]
    warm = [min(255, int(v * 1.02) + 2) for v in curve], curve, [int(v * 0.97) for v in curve]
    img = img.point(warm[0] + warm[1] + warm[2])
    shade = Image.new("L", (w, h), 0)
    sd = ImageDraw.Draw(shade)
    for i in range(40):
        t = i / 40
        sd.ellipse((-t * 160 * k, -t * 140 * k, w + t * 160 * k, h + t * 140 * k), outline=int(60 * (1 - t)), width=6 * k)
    img = Image.composite(Image.new("RGB", img.size, (0x26, 0x26, 0x22)), img,
                          shade.filter(ImageFilter.GaussianBlur(24 * k)).point(lambda v: int(v * 0.6)))
    # Film-like grain: mostly in brightness, a little in colour, clumped over two scale-1 pixels.
    rng = random.Random(20071)
    luma = Image.frombytes("L", img.size, rng.randbytes(w * h))
    luma = Image.blend(luma, luma.filter(ImageFilter.BoxBlur(k)), 0.5).point(lambda v: 128 + (v - 128) // 13)
    chans = []
    for _ in range(3):
        c = Image.frombytes("L", img.size, rng.randbytes(w * h)).point(lambda v: (v - 128) // 56)
        chans.append(ImageChops.add(luma, c, 1.0, 0))
    return ImageChops.add(img, Image.merge("RGB", chans), 1.0, -128)
