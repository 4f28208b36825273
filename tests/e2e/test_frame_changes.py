"""The window manager gives the window a larger frame after it has placed it (a theme with a
taller title bar, a window manager replaced): told through _NET_FRAME_EXTENTS, the window must
move so that its new frame lies on the screen, moved just enough.
"""

import struct

from Xlib import X, Xatom, display

import harness
from harness import CLIENT_X, CLIENT_Y

TALL_TOP = 200   # more than the window's place leaves above it


def test(world, program, checks):
    p = world.launch(program)
    x = display.Display(world.env["DISPLAY"])
    try:
        window = x.create_resource_object("window", int(p.window, 0))
        root = x.screen().root

        def client():
            at = window.translate_coords(root, 0, 0)
            return -at.x, -at.y

        checks.equal(client(), (CLIENT_X, CLIENT_Y), "placed before the frame changes")
        # left, right, top, bottom, as a window manager writes them.
        window.change_property(x.intern_atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL, 32, [1, 1, TALL_TOP, 1])
        x.sync()
        try:
            harness.wait_for(f"the window did not move down to make room for a title bar of {TALL_TOP}",
                             lambda: client() == (CLIENT_X, TALL_TOP), detail=lambda: f"client at {client()}")
        except harness.Fault as fault:
            checks.expect(False, str(fault))
    finally:
        x.close()


if __name__ == "__main__":
    harness.run(test)
