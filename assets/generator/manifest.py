"""generated.json: what the pictures were drawn with, and the SHA-256 of each.

Pillow's drawing and encoding depend on its version, on the libraries it was built
with and on the font files, so two machines that differ in any of them may draw
slightly different pixels. The manifest records these, so a check can tell whether
it should expect the committed bytes or only a repeatable run.
"""

import hashlib
import json
import platform

import PIL
from PIL import features

from . import fonts

NAME = "generated.json"

# The libraries behind drawing text and shapes and writing the files, as Pillow reports them.
LIBRARIES = ("freetype2", "raqm", "fribidi", "harfbuzz", "jpg", "libjpeg_turbo", "zlib")


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def environment():
    libraries = {}
    for name in LIBRARIES:
        try:
            libraries[name] = features.version(name)
        except ValueError:  # an older Pillow that does not know the name
            continue
    font_hashes = {}
    for name in fonts.FILES:
        with open(fonts.path(name), "rb") as f:
            font_hashes[name] = sha256(f.read())
    return {"python": platform.python_version(), "pillow": PIL.__version__,
            "libraries": libraries, "fonts": font_hashes}


def manifest_bytes(files):
    """The manifest for the given {path: bytes}: sorted keys and no dates, so it is as repeatable as they are."""
    doc = {"environment": environment(), "files": {name: sha256(data) for name, data in files.items()}}
    return (json.dumps(doc, indent=2, sort_keys=True) + "\n").encode()
