#!/usr/bin/python3
"""Draws the pictures of Знатокус and writes them into assets/ (or the folder given).

Run with Debian's /usr/bin/python3 and python3-pil. The output is committed, so
building the program never needs this script. Every run on one machine gives the
same bytes: randomness comes from fixed seeds, and the GIF and ICO files are
written byte by byte because Pillow's writers reorder palettes and move the
transparent index. Alongside the pictures goes generated.json, the drawing
environment they were made in and their SHA-256, so a test on another machine
knows whether to expect the same bytes.
"""

import functools
import os
import sys

from generator import computer, icon, manifest, photo, side, toolbox
from generator.gif import gif_file
from generator.ico import ico_bytes
from generator.pillow_files import jpeg_bytes, png_bytes

# The icon is drawn once: the .ico and the PNGs carry its very pixels.
icon_ico = functools.lru_cache(maxsize=None)(lambda: ico_bytes(icon.draw()))

# The scales the window's pictures are drawn at: Qt's @2x files serve screens scaled above 100 %.
SCALES = (1, 2)


def pictures(k):
    """The window's pictures drawn at scale k, by file name."""
    at = "" if k == 1 else "@%dx" % k
    return {
        f"title{at}.jpg": lambda: jpeg_bytes(photo.draw(k)),
        f"computer{at}.gif": lambda: gif_file(computer.draw(k)),
        f"side{at}.gif": lambda: gif_file(side.draw(k).convert("RGBA")),
        **{f"toolbox-{tool}{at}.gif": functools.partial(lambda t: gif_file(toolbox.draw(t, k).convert("RGBA")), tool)
           for tool in ("textbox", "label", "picturebox", "commandbutton")},
    }


# Every file the generator writes, by its path under the output folder, with what makes its bytes.
OUTPUTS = {
    "icon.ico": lambda: icon_ico()[0],
    # The hicolor theme wants PNG.
    "ru.klenoyarsk.znatokus.png": lambda: png_bytes(icon_ico()[1]),
    # The other sizes of the theme, in true colour: the 256-colour palette is the .ico's.
    **{f"hicolor/{n}x{n}/ru.klenoyarsk.znatokus.png": functools.partial(lambda n: png_bytes(icon.draw(n)), n)
       for n in icon.THEME_SIZES},
    **{name: make for k in SCALES for name, make in pictures(k).items()},
}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    written = {}
    for name, make in OUTPUTS.items():
        written[name] = make()
        write(os.path.join(out, name), written[name])
    write(os.path.join(out, manifest.NAME), manifest.manifest_bytes(written))


if __name__ == "__main__":
    main(sys.argv)
