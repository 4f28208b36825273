"""The window as the desktop sees it: place, size, hints, title, look and first focus."""

import re

import harness
import pixels
import screen
from harness import CLIENT_H, CLIENT_W, CLIENT_X, CLIENT_Y, TITLE

MWM_FUNC_ALL, MWM_FUNC_RESIZE, MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 1, 2, 4, 8, 16, 32
MWM_DECOR_ALL, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 1, 32, 64


def prop(world, window, name):
    """The value of a one-line property, or None when the window lacks it."""
    first = world.xprop("-id", window, name).splitlines()[0]
    return first.split("=", 1)[1].strip() if "=" in first else None


def quoted(value):
    return re.findall(r'"((?:[^"\\]|\\.)*)"', value or "")


def test(world, program, checks):
    p = world.launch(program)
    w = p.window

    # Geometry of the client area, not of openbox's frame.
    info = harness.sh("xwininfo", "-id", w, env=world.env)
    geometry = {k: int(v) for k, v in re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s*(-?\d+)", info, re.M)}
    checks.equal((geometry.get("Absolute upper-left X"), geometry.get("Absolute upper-left Y")),
                 (CLIENT_X, CLIENT_Y), "client area top-left on screen")
    checks.equal((geometry.get("Width"), geometry.get("Height")), (CLIENT_W, CLIENT_H), "client area size")

    # Names: the title with its eight spaces, in both the legacy and the EWMH property.
    checks.equal(quoted(prop(world, w, "_NET_WM_NAME")), [TITLE], "_NET_WM_NAME")
    checks.equal(quoted(prop(world, w, "WM_NAME")), [TITLE], "WM_NAME")
    checks.equal(quoted(prop(world, w, "WM_CLASS"))[:1], ["znatokus"], "WM_CLASS instance")

    # Fixed size: the size hints' minimum is their maximum.
    hints = world.xprop("-id", w, "WM_NORMAL_HINTS")
    checks.expect("program specified minimum size: 735 by 421" in hints
                  and "program specified maximum size: 735 by 421" in hints,
                  f"WM_NORMAL_HINTS must give minimum = maximum = 735 by 421, observed:\n{hints}")

    state = prop(world, w, "_NET_WM_STATE") or ""
    checks.expect("_NET_WM_STATE_SKIP_TASKBAR" in state, f"_NET_WM_STATE lacks _NET_WM_STATE_SKIP_TASKBAR: {state!r}")

    # Motif hints: close and move, nothing to minimise or maximise with. Qt leaves the resize
    # function in; the equal minimum and maximum size hints are what keep the size fixed.
    motif = [int(v, 16) for v in re.findall(r"0x[0-9a-fA-F]+", prop(world, w, "_MOTIF_WM_HINTS") or "")]
    if checks.expect(len(motif) == 5, f"_MOTIF_WM_HINTS missing or malformed: {motif}"):
        flags, functions, decorations = motif[:3]
        required, forbidden = MWM_FUNC_CLOSE | MWM_FUNC_MOVE, MWM_FUNC_ALL | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE
        checks.expect(flags & 1 and functions & required == required and not functions & forbidden,
                      f"_MOTIF_WM_HINTS functions: expected close and move without minimise or maximise, "
                      f"observed flags 0x{flags:x}, functions 0x{functions:x}")
        checks.expect(not (flags & 2) or not decorations & (MWM_DECOR_ALL | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE),
                      f"_MOTIF_WM_HINTS decorations 0x{decorations:x} offer a minimise or maximise button")

    # What openbox makes of it: closable, not resizable or maximisable. (Openbox ignores
    # the Motif minimise bit on purpose, so minimising is the window manager's to allow.)
    allowed = prop(world, w, "_NET_WM_ALLOWED_ACTIONS") or ""
    checks.expect("_NET_WM_ACTION_CLOSE" in allowed, f"openbox offers no close: {allowed!r}")
    for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"):
        checks.expect(action not in allowed, f"openbox offers {action}: {allowed!r}")
    extents = [int(v) for v in re.findall(r"\d+", prop(world, w, "_NET_FRAME_EXTENTS") or "")]
    checks.expect(len(extents) == 4 and extents[2] > 0,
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
