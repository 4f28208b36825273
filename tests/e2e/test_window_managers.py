"""The window under the window managers of the desktops schools run, each on its own private
desktop: openbox (LXDE), mutter (GNOME on X11), kwin (KDE), xfwm4 (Xfce), icewm, and GNOME's
Wayland session, where the program must come up through Xwayland. What the window manager is asked to do to the
window (resize, maximise, full screen, minimise) must leave it as placed, and its close command
ends the program with status 0.

The window manager is the second argument: openbox, mutter, kwin, xfwm4, icewm or mutter-wayland.
"""

import harness
from harness import CLIENT, CLIENT_H, CLIENT_W, CLIENT_Y, screen, wait_for

AS_PLACED = CLIENT
UNWANTED = ("_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_HORZ",
            "_NET_WM_STATE_MAXIMIZED_VERT")


def wmctrl(world, window, *args):
    harness.sh("wmctrl", "-i", "-r", window, *args, env=world.env)


def look(world, window):
    """What the window is now: geometry, map state, WM_STATE and the unwanted EWMH states."""
    x = world.x
    iconic = x.wm_state(window) == "Iconic"
    unwanted = [s for s in UNWANTED if s in x.atoms(window, "_NET_WM_STATE")]
    return tuple(x.geometry(window)), x.viewable(window), iconic, unwanted


def processed(world, window):
    """Returns once the window manager has dealt with what was asked of it before: it takes
    client messages in order, so a later one that shows is the mark."""
    for action, present in (("add", True), ("remove", False)):
        wmctrl(world, window, "-b", f"{action},above")
        wait_for(f"the window manager did not {action} the mark _NET_WM_STATE_ABOVE",
                 lambda: ("_NET_WM_STATE_ABOVE" in world.x.atoms(window, "_NET_WM_STATE")) == present)


def ask(world, window, what, request):
    request()
    processed(world, window)
    return wait_for(f"the window was not back as placed after {what}",
                    lambda: (v := look(world, window)) == (AS_PLACED, True, False, []) and v,
                    detail=lambda: f"now {look(world, window)}")


def kept_on_screen(world, window):
    """A move that leaves the frame 200 pixels off the screen's right edge ends with the frame's
    right edge on the screen's, the window at its height as before."""
    screen_w, screen_h = (int(v) for v in world.screen_size.split("x"))
    wmctrl(world, window, "-e", f"0,{screen_w - CLIENT_W + 200},{CLIENT_Y},-1,-1")
    processed(world, window)

    def mended():
        frame = world.x.frame(window)
        return frame and frame[2] == screen_w and frame[0] >= 0 and 0 <= frame[1] and frame[3] <= screen_h \
            and tuple(world.x.geometry(window))[1:] == AS_PLACED[1:] and frame
    return wait_for("the window moved off the screen's right edge did not come back just inside it",
                    mended, detail=lambda: f"frame {world.x.frame(window)}, client {look(world, window)}")


# icewm resizes a window of fixed size on request, which the others refuse, and offers to.
OFFERS_RESIZE = {"icewm"}
# Offer to minimise whatever the hints say, so the keeper undoes it. kwin: to every window Alt+Tab lists.
# openbox: to every window but toolbars and menus, which it lets no click focus.
OFFERS_MINIMISE = {"kwin", "openbox"}


class WindowManagerTest(harness.DesktopTest):
    """One start through all the tests, numbered in the order of a pupil's session: read as the
    window manager took it on, asked to act on, then played and closed. (Under mutter on a loaded
    machine a second start just after the first was closed came up without its frame now and then.)"""
    shared_start = {}

    @classmethod
    def world_options(cls):
        return {"wm": cls.arguments[0]}

    def setUp(self):
        super().setUp()
        self.p, self.w, self.x, self.wm = self.shared, self.shared.window, self.world.x, self.world.wm

    def test_1_placed_at_a_fixed_size(self):
        self.assertEqual(tuple(self.x.geometry(self.w)), AS_PLACED, "client area on screen")
        hints = self.x.size_hints(self.w)
        self.assertTrue(hints.min == hints.max == (CLIENT_W, CLIENT_H),
                        f"WM_NORMAL_HINTS must give minimum = maximum = {CLIENT_W} by {CLIENT_H}: {hints}")

    def test_2_managed_off_the_taskbar(self):
        # The window manager rewrites _NET_WM_STATE when it takes the window on: what is there now
        # is its own view, the one task bars and Alt+Tab read.
        clients = self.x.clients()
        self.assertIn(int(self.w), clients, "the window is not among the managed clients")
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", self.x.atoms(self.w, "_NET_WM_STATE"),
                      "the window manager keeps no _NET_WM_STATE_SKIP_TASKBAR")

    def test_3_offers_no_resize_maximise_or_minimise(self):
        allowed = self.x.atoms(self.w, "_NET_WM_ALLOWED_ACTIONS")
        if self.wm not in OFFERS_RESIZE:
            for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"):
                with self.subTest(action):
                    self.assertNotIn(action, allowed)
        if self.wm not in OFFERS_MINIMISE:
            self.assertNotIn("_NET_WM_ACTION_MINIMIZE", allowed, "which the window asks it not to offer")

    def test_4_requests_leave_it_as_placed(self):
        world, w = self.world, self.w
        requests = [
            ("a resize to 900 by 500", lambda: wmctrl(world, w, "-e", "0,-1,-1,900,500")),
            ("a maximise request", lambda: wmctrl(world, w, "-b", "add,maximized_vert,maximized_horz")),
            ("a full-screen request", lambda: wmctrl(world, w, "-b", "add,fullscreen")),
            ("a minimise request", lambda: world.xdotool("windowminimize", w)),
        ]
        for what, request in requests:
            with self.subTest(what):
                ask(world, w, what, request)

        # Back from the last of those states the keeper must hold the window as before: a resize
        # undone again, and a move that puts part of it off the screen mended just enough, not
        # taken back to where it was before.
        with self.subTest("after the states"):
            ask(world, w, "a resize after the states", requests[0][1])
            kept_on_screen(world, w)

    def test_5_answers_and_closes(self):
        # Still the quiz, and still answering: Space on the start button starts the test.
        pupil = screen.KeyboardPupil(self.world, self.p)
        self.world.xdotool("windowactivate", self.w)
        pupil.wait("the start button focused", lambda v: v.focused() is not None)
        pupil.key("space")
        pupil.wait("position 1 after Space", lambda v: v.label(screen.NUMBER) == "1")

        # The window manager's close command, which its close box runs, sends WM_DELETE_WINDOW.
        harness.sh("wmctrl", "-i", "-c", self.w, env=self.world.env)
        self.assertEqual(self.p.wait_exit(f"after {self.wm}'s close command"), 0, "exit status after closing")


if __name__ == "__main__":
    harness.main()
