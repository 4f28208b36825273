"""Small and high-density screens: the window lies wholly on its screen, moved just enough where
its fixed place would put part of it off, and at a scale that lets it fit; where the scale of
the screen fits, that scale stays. Under icewm, which keeps a window where it asks to be (openbox, xfwm4, mutter and kwin
move it on screen themselves).

The case is the second argument, one of CASES.
"""

import harness
from harness import CLIENT_H, CLIENT_W, CLIENT_X, CLIENT_Y

def half_up(value):
    return int(value + 0.5)


# case: (screen, Xft.dpi, expected client area (x, y, width, height), None where the frame decides;
#        the screen edge the window must be moved to, if any)
CASES = {
    # 1.5 would make the window 1103 pixels wide on a 1024-pixel projector: whole pixels instead,
    # and at that scale the fixed place fits.
    "projector-144dpi": ("1024x768", 144, (CLIENT_X, CLIENT_Y, CLIENT_W, CLIENT_H), None),
    # 1.5 fits a 1366x768 laptop, but not at the place scaled with it: up just enough.
    "laptop-144dpi": ("1366x768", 144, (half_up(CLIENT_X * 1.5), None, half_up(CLIENT_W * 1.5), half_up(CLIENT_H * 1.5)), "bottom"),
    # The place would leave 46 pixels off the right edge of 800x600: left just enough.
    "small-96dpi": ("800x600", None, (None, CLIENT_Y, CLIENT_W, CLIENT_H), "right"),
}


class ScreenTest(harness.DesktopTest):
    @classmethod
    def world_options(cls):
        size, dpi, _, _ = CASES[cls.arguments[0]]
        return {"wm": "icewm", "screen": size, "dpi": dpi}

    def test_lies_on_its_screen_at_a_scale_that_fits(self):
        size, _, expected, moved = CASES[self.arguments[0]]
        # icewm puts a frame that is moved after mapping off by about its title bar, which is
        # icewm's to mend: places after a move are judged to within that.
        slack = CLIENT_H // 10 if moved else 0
        screen_w, screen_h = (int(v) for v in size.split("x"))
        w = self.launch().window
        x = self.world.x

        def on_screen():
            f = x.frame(w)
            return f and f[0] >= 0 and f[1] >= 0 and f[2] <= screen_w and f[3] <= screen_h and f
        outer = harness.wait_for(f"the window with its frame did not come to lie wholly on the {size} screen",
                                 on_screen, detail=lambda: f"frame {x.frame(w)}, client {tuple(x.geometry(w))}")
        where = tuple(x.geometry(w))
        for i, what in enumerate(("left", "top", "width", "height")):
            # At a fractional scale Qt rounds a pixel either way, depending on where the window lies.
            if expected[i] is not None:
                with self.subTest(f"client area {what}"):
                    tolerance = slack if i < 2 else 0 if expected[2] == CLIENT_W else 1
                    self.assertLessEqual(abs(where[i] - expected[i]), tolerance,
                                         f"expected {expected[i]}, observed {where[i]}")
        # Just enough: a moved window comes to the edge it was moved from.
        if moved == "right":
            self.assertTrue(screen_w - slack <= outer[2] <= screen_w,
                            f"right edge of the frame moved in to the screen's: {outer[2]}, not {screen_w}")
        if moved == "bottom":
            self.assertTrue(screen_h - slack <= outer[3] <= screen_h,
                            f"bottom edge of the frame moved up to the screen's: {outer[3]}, not {screen_h}")


if __name__ == "__main__":
    harness.main()
