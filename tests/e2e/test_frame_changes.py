"""The window manager gives the window a larger frame after it has placed it (a theme with a
taller title bar, a window manager replaced): told through _NET_FRAME_EXTENTS, the window must
move so that its new frame lies on the screen, moved just enough. The extents are the screen's
pixels, so on a screen scaled to 200 % the move is the same number of the screen's pixels.
"""

from Xlib import Xatom, display

import harness
from harness import CLIENT_X, CLIENT_Y

TALL_TOP = 300   # more than the window's place leaves above it, at either scale
# (scale, the program's extra environment); the screen is tall enough for the window at 200 %
# below a title bar of TALL_TOP.
SCALES = [(1, {}), (2, {"QT_SCALE_FACTOR": "2"})]


class FrameChangesTest(harness.DesktopTest):
    desktop = {"screen": "1920x1200"}

    def test_window_moves_for_a_taller_frame(self):
        x = display.Display(self.world.env["DISPLAY"])
        self.addCleanup(x.close)
        root = x.screen().root
        for scale, env in SCALES:
            with self.subTest(scale=scale):
                p = self.launch(extra_env=env)
                window = x.create_resource_object("window", int(p.window, 0))

                def client():
                    at = window.translate_coords(root, 0, 0)
                    return -at.x, -at.y

                placed = (CLIENT_X * scale, CLIENT_Y * scale)
                self.assertEqual(client(), placed, "placed before the frame changes")
                # left, right, top, bottom, as a window manager writes them.
                window.change_property(x.intern_atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL, 32, [1, 1, TALL_TOP, 1])
                x.sync()
                harness.wait_for(f"the window did not move down to make room for a title bar of {TALL_TOP}",
                                 lambda: client() == (placed[0], TALL_TOP), detail=lambda: f"client at {client()}")


if __name__ == "__main__":
    harness.main()
