"""Two screens side by side, a laptop's and a taller one beside it: the window moved onto the
second screen, whose usable area then shrinks under it (a panel along that screen's bottom), must
move up out from under the panel, just enough. The first screen's usable area stays as it was,
so only a keeper that followed the window onto the second screen sees the change.
"""

import harness
from harness import CLIENT_H, CLIENT_W

FIRST, SECOND = (0, 0, 1024, 768), (1024, 0, 1280, 1024)
PANEL = 200                 # reserved along the second screen's bottom
ONTO_SECOND = (1200, 500)   # the client area's place there: clear of its edges before the panel comes


class TwoScreensTest(harness.DesktopTest):
    desktop = {"screen": f"{SECOND[0] + SECOND[2]}x{SECOND[3]}"}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        monitors = cls.world.x.set_monitors([("first", FIRST), ("second", SECOND)])
        if monitors != [FIRST, SECOND]:
            raise harness.Fault(f"the screens are {monitors}, not {[FIRST, SECOND]}")

    def test_moves_up_from_under_the_second_screens_panel(self):
        x = self.world.x
        p = self.launch()

        def where():
            return tuple(x.geometry(p.window)), x.frame(p.window)

        harness.sh("xdotool", "windowmove", p.window, *map(str, ONTO_SECOND), env=self.world.env)
        harness.wait_for("the window did not move onto the second screen",
                         lambda: where()[0] == (*ONTO_SECOND, CLIENT_W, CLIENT_H), detail=lambda: f"now {where()}")

        left, top, width, height = SECOND
        x.add_panel(left, top + height - PANEL, width, PANEL, [0, 0, 0, PANEL])
        bottom = top + height - PANEL
        harness.wait_for(f"the window manager did not take the second screen's {PANEL} pixels off the work area",
                         lambda: x.work_area() == (0, 0, left + width, bottom), detail=lambda: f"{x.work_area()}")
        harness.wait_for(f"the window did not move up above the second screen's panel (its top {bottom})",
                         lambda: (w := where())[1] and w[1][3] == bottom and w[0][0] == ONTO_SECOND[0],
                         detail=lambda: f"now {where()}")


if __name__ == "__main__":
    harness.main()
