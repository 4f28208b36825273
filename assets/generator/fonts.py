"""The Liberation fonts the pictures' texts are set in, version 2, found where Debian installs them."""

import functools
import os
import re

from PIL import ImageFont

# Every font file a picture uses; the manifest hashes these, so a new one must be listed here.
FILES = ("LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSerif-Bold.ttf")

# Debian 12 keeps version 2 under liberation2 (its liberation holds the older 1.x, if installed);
# Debian 13 keeps it under liberation, fonts-liberation2 being an empty transitional package there.
DIRS = ("/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation")
PACKAGES = "fonts-liberation2 on Debian 12 or fonts-liberation on Debian 13"


def major_version(path):
    """The major version in the font's name table (its ASCII copy), or 0 if it has none."""
    with open(path, "rb") as f:
        found = re.search(rb"Version (\d+)\.", f.read())
    return int(found.group(1)) if found else 0


def path(name, dirs=DIRS):
    """The installed version 2 file of the named font; exits with a message naming the package when missing."""
    if name not in FILES:
        raise KeyError(name + " is not in fonts.FILES")
    for folder in dirs:
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate) and major_version(candidate) >= 2:
            return candidate
    raise SystemExit("%s, version 2, is in none of %s: install the Debian package %s (script/bootstrap does)."
                     % (name, ", ".join(dirs), PACKAGES))


@functools.lru_cache(maxsize=None)
def font(name, size):
    return ImageFont.truetype(path(name), size)
