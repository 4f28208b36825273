"""The opening screen, pixel for pixel: the whole client area, once painted and focused,
equals the committed reference picture.

The program renders text with its own fonts and its own font settings, so the picture
does not depend on the machine's fonts or on its fontconfig configuration. When the
window changes on purpose, write a new reference from the built program:

    PYTHONPATH=tests /usr/bin/python3 tests/e2e/test_opening_screen.py build/default/window/znatokus --write-reference
"""

import os

from PIL import Image

import harness
from harness import pixels

REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "opening_screen.png")


class OpeningScreenTest(harness.DesktopTest):
    def test_equals_the_reference(self):
        p = self.launch()
        pixels.pointer_away(self.world)
        if "--write-reference" in self.arguments:
            pixels.steady(self.world, "the window did not become active and settle",
                          lambda shot: self.world.x.active() == int(p.window),
                          detail=p.output).save(REFERENCE, optimize=True)
            self.skipTest(f"wrote {REFERENCE} instead")

        reference = Image.open(REFERENCE).convert("RGB")
        last = [None]

        def same():
            last[0] = pixels.client(self.world.screenshot())
            return last[0].tobytes() == reference.tobytes()
        try:
            harness.wait_for("the opening screen did not match the reference", same)
        except harness.Fault:
            observed = os.path.abspath("opening_screen.observed.png")
            last[0].save(observed)
            self.fail(f"the opening screen differs from {REFERENCE}: "
                      f"{pixels.difference(last[0], reference)}; what was shown is in {observed}")


if __name__ == "__main__":
    harness.main()
