"""Whatever scale a desktop asks of the quiz (Xft.dpi, QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS),
the window comes up at the largest scale not above it at which it fits its screen with its frame:
the asked one where it fits, else a whole scale below it, and 1 at the least. Each case on a
desktop of its own, as the scale is chosen once, before the first window.

The case is the second argument, one of CASES.
"""

import os

from Xlib import display

import harness
from harness import CLIENT_H, CLIENT_W

# name: (screen, Xft.dpi, the program's extra environment, expected scale)
CASES = {
    "projector-192dpi": ("1024x768", 192, {}, 1),
    "projector-1000dpi": ("1024x768", 1000, {}, 1),
    "full-hd-factor-3": ("1920x1080", None, {"QT_SCALE_FACTOR": "3"}, 2),
    "full-hd-screen-factor-3": ("1920x1080", None, {"QT_SCREEN_SCALE_FACTORS": "3"}, 2),
    # Fits as asked: stays.
    "full-hd-192dpi": ("1920x1080", 192, {}, 2),
}


def client_size(world, window):
    x = display.Display(world.env["DISPLAY"])
    try:
        g = x.create_resource_object("window", int(window, 0)).get_geometry()
        return g.width, g.height
    finally:
        x.close()


class ScaleTest(harness.DesktopTest):
    @classmethod
    def world_options(cls):
        size, dpi, _, _ = CASES[cls.arguments[0]]
        return {"screen": size, "dpi": dpi}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.shared_start = {"extra_env": CASES[cls.arguments[0]][2]}

    def test_largest_scale_that_fits(self):
        scale = CASES[self.arguments[0]][3]
        expected = (round(CLIENT_W * scale), round(CLIENT_H * scale))
        harness.wait_for(f"no window of {expected}", lambda: client_size(self.world, self.shared.window) == expected,
                         detail=lambda: f"now {client_size(self.world, self.shared.window)}")

    def test_painted_on_the_programs_own_thread(self):
        # Painted at that scale, the stretched pictures go in bands few enough of the screen's rows that
        # Qt's raster engine fills them on the program's own thread: it starts a pool of threads, which
        # keep their stacks and memory, for a stretched fill of more rows.
        x, y, width, height = self.world.x.geometry(self.shared.window)
        # Painted: the pictures' many colours, not one unpainted fill.
        harness.settle("the window did not paint and stop changing",
                       lambda: self.world.screenshot().crop((x, y, x + width, y + height)),
                       lambda shot: len(shot.getcolors(1 << 24)) > 100, key=lambda shot: shot.tobytes())
        pid = self.world.x.pid(self.shared.window)
        threads = [harness.read_text(f"/proc/{pid}/task/{task}/comm") for task in os.listdir(f"/proc/{pid}/task")]
        self.assertFalse(any("pooled" in name for name in threads), f"Qt's paint threads started: {threads}")


if __name__ == "__main__":
    harness.main()
