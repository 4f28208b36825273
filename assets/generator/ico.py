"""Windows icon written by hand, one 8-bit entry, so the palette and mask are ours."""

import struct

from .palette import palettise


def ico_bytes(img):
    """One entry: 8-bit BMP with a 256-colour palette and an all-zero (opaque) AND mask.

    Returns the file and the RGB picture its pixels show (the input, quantised if it had
    more than 256 colours).
    """
    w, h = img.size
    colours, indices, flat = palettise(img.convert("RGB"), 256)
    colours += [(0, 0, 0)] * (256 - len(colours))
    xor = bytearray()
    pad = bytes(-w % 4)  # BMP rows are whole 32-bit words
    for y in reversed(range(h)):  # and run bottom-up
        xor += bytes(indices[y * w:(y + 1) * w]) + pad
    and_row = ((w + 31) // 32) * 4
    mask = bytes(and_row * h)
    bih = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 8, 0, len(xor) + len(mask), 0, 0, 256, 0)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    image = bih + pal + bytes(xor) + mask
    head = struct.pack("<HHH", 0, 1, 1)
    # The directory says 0 for 256 pixels.
    entry = struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 8, len(image), 6 + 16)
    return head + entry + image, flat
