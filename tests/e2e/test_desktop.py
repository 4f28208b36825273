"""The window as the desktop sees it: place, size, hints, title, look and first focus."""

import harness
from harness import CLIENT_H, CLIENT_W, CLIENT_X, CLIENT_Y, TITLE, pixels, screen

MWM_FUNC_ALL, MWM_FUNC_RESIZE, MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 1, 2, 4, 8, 16, 32
MWM_DECOR_ALL, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 1, 32, 64


class WindowOnTheDesktopTest(harness.DesktopTest):
    """One opening window read by the tests; the one that presses a key uses it up."""
    shared_start = {}

    def setUp(self):
        super().setUp()
        self.p, self.w, self.x = self.shared, self.shared.window, self.world.x

    def test_client_area_place_and_size(self):
        # Geometry of the client area, not of openbox's frame.
        where = self.x.geometry(self.w)
        self.assertEqual((where.x, where.y), (CLIENT_X, CLIENT_Y), "client area top-left on screen")
        self.assertEqual((where.width, where.height), (CLIENT_W, CLIENT_H), "client area size")

    def test_names(self):
        # The title with its eight spaces, in both the legacy and the EWMH property.
        self.assertEqual(self.x.text(self.w, "_NET_WM_NAME"), TITLE, "_NET_WM_NAME")
        self.assertEqual(harness.legacy_name(self.world.env, self.w)[1], TITLE, "WM_NAME")
        self.assertEqual((self.x.wm_class(self.w) or (None,))[0], "znatokus", "WM_CLASS instance")

    def test_fixed_size(self):
        hints = self.x.size_hints(self.w)
        self.assertTrue(hints.min == hints.max == (735, 421),
                        f"WM_NORMAL_HINTS must give minimum = maximum = 735 by 421, observed {hints}")

    def test_kept_off_the_taskbar(self):
        state = self.x.atoms(self.w, "_NET_WM_STATE")
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)

    def test_motif_hints_close_and_move_only(self):
        # Nothing to minimise or maximise with. Qt leaves the resize function in; the equal
        # minimum and maximum size hints are what keep the size fixed.
        motif = self.x.motif_hints(self.w)
        self.assertIsNotNone(motif, f"_MOTIF_WM_HINTS missing or malformed: "
                                    f"{self.x.cardinals(self.w, '_MOTIF_WM_HINTS')}")
        flags, functions, decorations = motif["flags"], motif["functions"], motif["decorations"]
        required, forbidden = MWM_FUNC_CLOSE | MWM_FUNC_MOVE, MWM_FUNC_ALL | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE
        self.assertTrue(flags & 1 and functions & required == required and not functions & forbidden,
                        f"_MOTIF_WM_HINTS functions: expected close and move without minimise or maximise, "
                        f"observed flags 0x{flags:x}, functions 0x{functions:x}")
        self.assertTrue(not (flags & 2) or not decorations & (MWM_DECOR_ALL | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE),
                        f"_MOTIF_WM_HINTS decorations 0x{decorations:x} offer a minimise or maximise button")

    def test_close_offered_alone(self):
        # What openbox makes of it: closable, not resizable or maximisable. (Openbox ignores
        # the Motif minimise bit on purpose and offers to minimise every window but toolbars and
        # menus: the keeper undoes a minimise, which test_window_managers tries.)
        allowed = self.x.atoms(self.w, "_NET_WM_ALLOWED_ACTIONS")
        self.assertIn("_NET_WM_ACTION_CLOSE", allowed, "openbox offers no close")
        for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"):
            with self.subTest(action):
                self.assertNotIn(action, allowed)
        extents = self.x.frame_extents(self.w)
        self.assertTrue(extents is not None and extents[2] > 0,
                        f"no title bar (and so no close box) in the frame: _NET_FRAME_EXTENTS {extents}")

    def test_look(self):
        _, faults = pixels.settled(self.world, screen.Screen(self.world, self.p))
        self.assertEqual(faults, [])

    def test_start_has_the_first_focus(self):
        p = self.p
        self.addCleanup(p.kill)             # Space changes the window: the next test gets a fresh one
        reader = screen.Screen(self.world, p)
        focus = harness.wait_for("no control took the keyboard focus", lambda: reader.focused())
        self.assertTrue(focus.role == reader.pyatspi.ROLE_PUSH_BUTTON and focus.name == screen.START,
                        f"focus at start: expected the button {screen.START!r}, observed {focus!r}")
        # And the focus is real: Space alone starts the test.
        pupil = screen.KeyboardPupil(self.world, p)
        pupil.key("space")
        pupil.wait("position 1 after Space at start", lambda v: v.label(screen.NUMBER) == "1")


if __name__ == "__main__":
    harness.main()
