"""The Liberation fonts the pictures' texts are set in, found where Debian installs them."""

import functools
import os

from PIL import ImageFont

# Every font file a picture uses; the manifest hashes these, so a new one must be listed here.
FILES = ("LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSerif-Bold.ttf")

# Debian 12 installs the 2.x files under liberation2 (liberation holds the 1.x ones, if any);
# Debian 13 has only liberation, fonts-liberation2 being a transitional package there.
DIRS = ("/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation")
PACKAGE = "fonts-liberation2"


def path(name, dirs=DIRS):
    """The installed file of the named font; exits with a message naming the package when missing."""
    if name not in FILES:
        raise KeyError(name + " is not in fonts.FILES")
    for folder in dirs:
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate):
            return candidate
    raise SystemExit("%s is in none of %s: install the Debian package %s (script/bootstrap does)."
                     % (name, ", ".join(dirs), PACKAGE))


@functools.lru_cache(maxsize=None)
def font(name, size):
    return ImageFont.truetype(path(name), size)
