"""The screen changes under a running quiz: a projector's resolution is lowered (xrandr) while the
window is up. The window, frame and all, must come to lie on what is left of the screen, moved
just enough; on a screen narrower than the window its left edge goes to the screen's, so that the
title bar and the most of the window stay in reach.
"""

from Xlib import X, display

import harness
from harness import CLIENT_H, CLIENT_W, CLIENT_Y


class Desk:
    """The private desktop's X server, read and changed through python3-xlib."""

    def __init__(self, world):
        self.x = display.Display(world.env["DISPLAY"])
        self.root = self.x.screen().root
        self.extents = self.x.intern_atom("_NET_FRAME_EXTENTS")

    def close(self):
        self.x.close()

    def frame(self, window):
        """(left, top, right, bottom) of the window with its frame, or None before it has one."""
        w = self.x.create_resource_object("window", int(window, 0))
        prop = w.get_full_property(self.extents, X.AnyPropertyType)
        if not prop or len(prop.value) != 4:
            return None
        left, right, top, bottom = prop.value
        g = w.get_geometry()
        at = w.translate_coords(self.root, 0, 0)
        x, y = -at.x, -at.y
        return x - left, y - top, x + g.width + right, y + g.height + bottom

    def resize_screen(self, width, height):
        """What xrandr does for a new resolution: a mode of that size on the one output, then the screen."""
        resources = self.root.xrandr_get_screen_resources()
        crtc, output = resources.crtcs[0], resources.outputs[0]
        name = f"{width}x{height}"
        mode = self.root.xrandr_create_mode(dict(
            id=0, width=width, height=height, dot_clock=width * height * 60, h_sync_start=width,
            h_sync_end=width, h_total=width, h_skew=0, v_sync_start=height, v_sync_end=height,
            v_total=height, name_length=len(name), flags=0), name).mode
        self.x.xrandr_add_output_mode(output, mode)
        info = self.x.xrandr_get_crtc_info(crtc, resources.config_timestamp)
        self.x.xrandr_set_crtc_config(crtc, resources.config_timestamp, 0, 0, mode, info.rotation, [output])
        self.root.xrandr_set_screen_size(width, height, width * 254 // 960, height * 254 // 960)
        self.x.sync()


# (screen after the change, the frame's edges the window must end at: a number, or None for any
# place that lies on the screen)
CHANGES = [
    # 46 pixels of the frame would stick out on the right: left just enough, same height.
    ((800, 600), {"right": 800}),
    # Narrower than the frame: its left edge at the screen's; up just enough to show its bottom.
    ((640, 480), {"left": 0, "bottom": 480}),
]


class ScreenChangesTest(harness.DesktopTest):
    def test_window_comes_onto_the_smaller_screen(self):
        # One start through the changes, one after the other, as a projector's are made.
        p = self.launch()
        desk = Desk(self.world)
        self.addCleanup(desk.close)
        for (width, height), edges in CHANGES:
            with self.subTest(f"{width}x{height}"):
                desk.resize_screen(width, height)

                def placed():
                    f = desk.frame(p.window)
                    if not f:
                        return None
                    left, top, right, bottom = f
                    fits = width >= right - left and height >= bottom - top
                    inside = not fits or (left >= 0 and top >= 0 and right <= width and bottom <= height)
                    wanted = all(dict(zip(("left", "top", "right", "bottom"), f))[k] == v for k, v in edges.items())
                    return inside and wanted and f
                frame = harness.wait_for(f"the window did not come onto the {width}x{height} screen as {edges}",
                                         placed, detail=lambda: f"frame {desk.frame(p.window)}")
                if "top" not in edges:
                    self.assertLessEqual(frame[1], CLIENT_Y, "moved lower than it was")
                self.assertTrue((frame[2] - frame[0]) >= CLIENT_W and (frame[3] - frame[1]) >= CLIENT_H,
                                f"the window lost its size: frame {frame}")


if __name__ == "__main__":
    harness.main()
