"""The Liberation fonts the pictures' texts are set in, version 2, found where Debian installs them."""

import functools
import os
import re
import shlex

from PIL import ImageFont

# Every font file a picture uses; the manifest hashes these, so a new one must be listed here.
FILES = ("LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSerif-Bold.ttf")

# Where Debian keeps version 2, and which package brings it: as assets/liberation.env says.
with open(os.path.join(os.path.dirname(__file__), "..", "liberation.env")) as _env:
    _LIBERATION = dict(shlex.split(line)[0].split("=", 1) for line in _env if re.match(r"[A-Z_0-9]+=", line))
DIRS = tuple(_LIBERATION["LIBERATION_DIRS"].split())
PACKAGES = "%s on Debian 12 or %s on Debian 13" % (_LIBERATION["LIBERATION_PACKAGE_12"], _LIBERATION["LIBERATION_PACKAGE_13"])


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
