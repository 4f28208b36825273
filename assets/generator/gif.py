"""GIF89a written by hand: Pillow's writer reorders palettes and moves the transparent index."""

import struct

from PIL import Image

from .palette import palettise

# Palette index 255 is the transparent one in every GIF. Its colour is the
# window's background, so a viewer that ignores transparency still looks right.
TRANSPARENT = 255
KEY = (0xC0, 0xFF, 0xC0)


def lzw(indices, min_size=8):
    """GIF LZW with variable code width; clears when the table is full."""
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    out = bytearray()
    acc = nbits = 0
    size = min_size + 1

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    table = {}
    next_code = eoi + 1
    emit(clear)
    prefix = indices[0]
    for b in indices[1:]:
        key = (prefix, b)
        code = table.get(key)
        if code is not None:
            prefix = code
            continue
        emit(prefix)
        if next_code < 4096:
            table[key] = next_code
            # The decoder adds its entries one code later, so widen only once
            # the entry just added no longer fits the current width.
            if next_code == (1 << size) and size < 12:
                size += 1
            next_code += 1
        else:
            emit(clear)
            table = {}
            next_code = eoi + 1
            size = min_size + 1
        prefix = b
    emit(prefix)
    emit(eoi)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif_bytes(width, height, palette, indices):
    """GIF89a, one frame, not interlaced, 256-entry global palette, index 255 transparent."""
    assert len(palette) == 256 and len(indices) == width * height
    out = bytearray(b"GIF89a")
    # Global colour table present, 8 bits of colour resolution, 2^(7+1) entries.
    out += struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    for colour in palette:
        out += bytes(colour)
    # Graphic control extension: no disposal, no delay, transparent flag, index 255.
    out += b"\x21\xF9\x04\x01\x00\x00\xFF\x00"
    out += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    out.append(8)
    data = lzw(indices, 8)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out += b"\x00\x3B"
    return bytes(out)


def gif_file(rgba):
    """The GIF of an RGBA picture: opaque pixels get entries 0..254, transparent ones index 255."""
    rgb = rgba.convert("RGB")
    alpha = rgba.getchannel("A")
    # Transparent pixels are blacked out, so whatever colour they had takes no palette entry.
    visible = Image.new("RGB", rgb.size, (0, 0, 0))
    visible.paste(rgb, mask=alpha.point(lambda a: 255 if a >= 128 else 0))
    colours, indices, _ = palettise(visible, TRANSPARENT)
    palette = colours + [(0, 0, 0)] * (TRANSPARENT - len(colours)) + [KEY]
    indices = [TRANSPARENT if a < 128 else i for i, a in zip(indices, alpha.getdata())]
    return gif_bytes(rgba.width, rgba.height, palette, indices)
