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


def test(world, program, checks):
    x = display.Display(world.env["DISPLAY"])
    try:
        root = x.screen().root
        atom = x.intern_atom

        def wait_work_area(area, what):
            harness.wait_for(f"the window manager did not give one desktop's work area without {what}",
                             lambda: world.x.work_area() == area, detail=lambda: f"{world.x.work_area()}")
        world.x.add_panel(0, 0, SCREEN_W, PANEL, [0, 0, PANEL, 0])
        wait_work_area((0, PANEL, SCREEN_W, SCREEN_H - PANEL), f"the panel's {PANEL} pixels")

        p = world.launch(program, extra_env=ASKED)
        window = x.create_resource_object("window", int(p.window, 0))
        extents = atom("_NET_FRAME_EXTENTS")

        def frame():
            prop = window.get_full_property(extents, Xatom.CARDINAL)
            g = window.get_geometry()
            at = window.translate_coords(root, 0, 0)
            left, right, top, bottom = prop.value if prop and len(prop.value) == 4 else (0, 0, 0, 0)
            return -at.x - left, -at.y - top, (g.width, g.height)

        checks.equal(frame()[2], CLIENT, "client area at the scale that fits the work area")

        harness.sh("xdotool", "windowmove", p.window, str(SIDE_PANEL // 2), "20", env=world.env)
        try:
            harness.wait_for(f"the window dragged under the panel did not come back below it (top {PANEL})",
                             lambda: frame()[1] >= PANEL, detail=lambda: f"frame at {frame()[:2]}")
        except harness.Fault as fault:
            checks.expect(False, str(fault))

        # A panel added while the quiz runs, along the left edge under the window: the window
        # moves right, just out from under it.
        world.x.add_panel(0, PANEL, SIDE_PANEL, SCREEN_H - PANEL, [SIDE_PANEL, 0, 0, 0])
        wait_work_area((SIDE_PANEL, PANEL, SCREEN_W - SIDE_PANEL, SCREEN_H - PANEL), f"a new left panel's {SIDE_PANEL}")
        try:
            harness.wait_for(f"the window under a panel added along the left did not move out to its edge ({SIDE_PANEL})",
                             lambda: frame()[0] == SIDE_PANEL, detail=lambda: f"frame at {frame()[:2]}")
        except harness.Fault as fault:
            checks.expect(False, str(fault))
    finally:
        x.close()


if __name__ == "__main__":
    harness.run(test, screen=f"{SCREEN_W}x{SCREEN_H}")
