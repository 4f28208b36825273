"""A panel along the top of the screen (a dock that reserves its strip): the window manager's work
area is smaller than the screen. The quiz must fit its scale to the work area, not the screen,
and a window dragged under the panel comes back below it, as it moves out from under a panel
added while it runs. The desktop is a single one, so
_NET_WORKAREA holds one desktop's four numbers, the form a reader that wants more would miss.
"""

import harness
from Xlib import Xatom, display

SCREEN_W, SCREEN_H = 1920, 1080
PANEL = 160          # reserved at the top
SIDE_PANEL = 400     # reserved at the left by a panel added later
# At the asked scale of 2 the window with its frame needs 1502 by 938: the screen has room,
# the work area (920 high) has not, so the quiz comes up at 1.
ASKED = {"QT_SCALE_FACTOR": "2"}
CLIENT = (735, 421)


class PanelTest(harness.DesktopTest):
    """A panel along the top from the start, and one start of the quiz at the asked scale."""
    desktop = {"screen": f"{SCREEN_W}x{SCREEN_H}"}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.x = display.Display(cls.world.env["DISPLAY"])
        cls.addClassCleanup(cls.x.close)
        cls.world.x.add_panel(0, 0, SCREEN_W, PANEL, [0, 0, PANEL, 0])
        cls.wait_work_area((0, PANEL, SCREEN_W, SCREEN_H - PANEL), f"the panel's {PANEL} pixels")
        cls.shared_start = {"extra_env": ASKED}

    @classmethod
    def wait_work_area(cls, area, what):
        harness.wait_for(f"the window manager did not give one desktop's work area without {what}",
                         lambda: cls.world.x.work_area() == area, detail=lambda: f"{cls.world.x.work_area()}")

    def frame(self):
        """The frame's top-left corner and the client area's size."""
        window = self.x.create_resource_object("window", int(self.shared.window, 0))
        prop = window.get_full_property(self.x.intern_atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL)
        g = window.get_geometry()
        at = window.translate_coords(self.x.screen().root, 0, 0)
        left, right, top, bottom = prop.value if prop and len(prop.value) == 4 else (0, 0, 0, 0)
        return -at.x - left, -at.y - top, (g.width, g.height)

    def drag_under_the_panel(self):
        harness.sh("xdotool", "windowmove", self.shared.window, str(SIDE_PANEL // 2), "20", env=self.world.env)
        harness.wait_for(f"the window dragged under the panel did not come back below it (top {PANEL})",
                         lambda: self.frame()[1] >= PANEL, detail=lambda: f"frame at {self.frame()[:2]}")

    def test_scale_fits_the_work_area(self):
        self.assertEqual(self.frame()[2], CLIENT, "client area at the scale that fits the work area")

    def test_dragged_under_the_panel_comes_back(self):
        self.drag_under_the_panel()

    def test_moves_out_from_under_a_panel_added_while_running(self):
        # Along the left edge, where a drag leaves the window: it moves right, just out from under it.
        self.drag_under_the_panel()
        self.world.x.add_panel(0, PANEL, SIDE_PANEL, SCREEN_H - PANEL, [SIDE_PANEL, 0, 0, 0])
        self.wait_work_area((SIDE_PANEL, PANEL, SCREEN_W - SIDE_PANEL, SCREEN_H - PANEL),
                            f"a new left panel's {SIDE_PANEL}")
        harness.wait_for(f"the window under a panel added along the left did not move out to its edge ({SIDE_PANEL})",
                         lambda: self.frame()[0] == SIDE_PANEL, detail=lambda: f"frame at {self.frame()[:2]}")


if __name__ == "__main__":
    harness.main()
