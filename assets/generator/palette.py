"""Exact palettes for the indexed formats."""

from PIL import Image


def palettise(img, limit):
    """Exact palette of an RGB picture (at most `limit` colours), sorted so the bytes are stable.

    Returns the colours, one palette index per pixel, and the picture those indices show
    (quantised only when it had more than `limit` colours).
    """
    colours = sorted(set(img.getdata()))
    if len(colours) > limit:
        img = img.quantize(limit, method=Image.Quantize.MEDIANCUT,
                           dither=Image.Dither.NONE).convert("RGB")
        colours = sorted(set(img.getdata()))
    lookup = {c: i for i, c in enumerate(colours)}
    return colours, [lookup[p] for p in img.getdata()], img
