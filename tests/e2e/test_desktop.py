"""The window as the desktop sees it: place, size, hints, title, look and first focus."""

import harness
from harness import CLIENT_H, CLIENT_W, CLIENT_X, CLIENT_Y, TITLE, pixels, screen

MWM_FUNC_ALL, MWM_FUNC_RESIZE, MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 1, 2, 4, 8, 16, 32
MWM_DECOR_ALL, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 1, 32, 64


def test(world, program, checks):
    p = world.launch(program)
    w = p.window
    x = world.x

    # Geometry of the client area, not of openbox's frame.
    where = x.geometry(w)
    checks.equal((where.x, where.y), (CLIENT_X, CLIENT_Y), "client area top-left on screen")
    checks.equal((where.width, where.height), (CLIENT_W, CLIENT_H), "client area size")

    # Names: the title with its eight spaces, in both the legacy and the EWMH property.
    checks.equal(x.text(w, "_NET_WM_NAME"), TITLE, "_NET_WM_NAME")
    checks.equal(harness.legacy_name(world.env, w)[1], TITLE, "WM_NAME")
    checks.equal((x.wm_class(w) or (None,))[0], "znatokus", "WM_CLASS instance")

    # Fixed size: the size hints' minimum is their maximum.
    hints = x.size_hints(w)
    checks.expect(hints.min == hints.max == (735, 421),
                  f"WM_NORMAL_HINTS must give minimum = maximum = 735 by 421, observed {hints}")

    state = x.atoms(w, "_NET_WM_STATE")
    checks.expect("_NET_WM_STATE_SKIP_TASKBAR" in state, f"_NET_WM_STATE lacks _NET_WM_STATE_SKIP_TASKBAR: {state}")

    # Motif hints: close and move, nothing to minimise or maximise with. Qt leaves the resize
    # function in; the equal minimum and maximum size hints are what keep the size fixed.
    motif = x.motif_hints(w)
    if checks.expect(motif is not None, f"_MOTIF_WM_HINTS missing or malformed: {x.cardinals(w, '_MOTIF_WM_HINTS')}"):
        flags, functions, decorations = motif["flags"], motif["functions"], motif["decorations"]
        required, forbidden = MWM_FUNC_CLOSE | MWM_FUNC_MOVE, MWM_FUNC_ALL | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE
        checks.expect(flags & 1 and functions & required == required and not functions & forbidden,
                      f"_MOTIF_WM_HINTS functions: expected close and move without minimise or maximise, "
                      f"observed flags 0x{flags:x}, functions 0x{functions:x}")
        checks.expect(not (flags & 2) or not decorations & (MWM_DECOR_ALL | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE),
                      f"_MOTIF_WM_HINTS decorations 0x{decorations:x} offer a minimise or maximise button")

    # What openbox makes of it: closable, not resizable or maximisable. (Openbox ignores
    # the Motif minimise bit on purpose and offers to minimise every window but toolbars and
    # menus: the keeper undoes a minimise, which test_window_managers tries.)
    allowed = x.atoms(w, "_NET_WM_ALLOWED_ACTIONS")
    checks.expect("_NET_WM_ACTION_CLOSE" in allowed, f"openbox offers no close: {allowed}")
    for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"):
        checks.expect(action not in allowed, f"openbox offers {action}: {allowed}")
    extents = x.frame_extents(w)
    checks.expect(extents is not None and extents[2] > 0,
                  f"no title bar (and so no close box) in the frame: _NET_FRAME_EXTENTS {extents}")

    reader = screen.Screen(world, p)
    _, faults = pixels.settled(world, reader)
    for fault in faults:
        checks.expect(False, fault)

    focus = harness.wait_for("no control took the keyboard focus", lambda: reader.focused())
    checks.expect(focus is not None and focus.role == reader.pyatspi.ROLE_PUSH_BUTTON and focus.name == screen.START,
                  f"focus at start: expected the button {screen.START!r}, observed {focus!r}")
    # And the focus is real: Space alone starts the test.
    pupil = screen.KeyboardPupil(world, p)
    pupil.key("space")
    pupil.wait("position 1 after Space at start", lambda v: v.label(screen.NUMBER) == "1")


if __name__ == "__main__":
    harness.run(test)
