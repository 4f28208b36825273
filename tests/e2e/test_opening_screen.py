"""The opening screen, pixel for pixel: the whole client area, once painted and focused,
equals the committed reference picture.

The program renders text with its own fonts and its own font settings, so the picture
does not depend on the machine's fonts or on its fontconfig configuration. When the
window changes on purpose, write a new reference from the built program:

    /usr/bin/python3 tests/e2e/test_opening_screen.py build/default/window/znatokus --write-reference
"""

import os
import sys

from PIL import Image

import harness
from harness import pixels

REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "opening_screen.png")


def test(world, program, checks):
    p = world.launch(program)
    pixels.pointer_away(world)
    if WRITE:
        pixels.steady(world, "the window did not become active and settle",
                      lambda shot: world.x.active() == int(p.window), detail=p.output).save(REFERENCE, optimize=True)
        print(f"wrote {REFERENCE}")
        return

    reference = Image.open(REFERENCE).convert("RGB")
    last = [None]

    def same():
        last[0] = pixels.client(world.screenshot())
        return last[0].tobytes() == reference.tobytes()
    try:
        harness.wait_for("the opening screen did not match the reference", same)
    except harness.Fault:
        observed = os.path.abspath("opening_screen.observed.png")
        last[0].save(observed)
        checks.expect(False, f"the opening screen differs from {REFERENCE}: "
                             f"{pixels.difference(last[0], reference)}; what was shown is in {observed}")


WRITE = "--write-reference" in sys.argv
if WRITE:
    sys.argv.remove("--write-reference")

if __name__ == "__main__":
    harness.run(test)
