"""The Windows build as a school gets it, unpacked and played under Wine: window title, place,
size and fixed frame, the pictures as the native build draws them, a refused check's notice
dismissed, a question answered, and the close box ending the program with status 0.

    test_windows_build.py NATIVE_PROGRAM WINDOWS_BUILD_DIR

Wine offers no accessibility tree, so the native build is read first over AT-SPI on a desktop
of its own: where its buttons, options, pictures and answer status are, and what they look like.
The Windows build, run from the folder alone with no DLL path, is then played by those places.
Text is left out of the picture comparison, since Wine's font rasteriser smooths it differently.
"""

import os
import subprocess
import sys
import time

import wine  # puts the harness on the path
import harness
from harness import CLIENT_H, CLIENT_W, CLIENT_X, CLIENT_Y, NOTICE_TITLE, TITLE, WAIT, Fault, pixels, screen, wait_for

# The pictures of the opening window, by their accessible names.
PICTURES = ("Фотография: горная дорога", "Окно свойств метки Label7", "Компьютер")
MWM_FUNC_MOVE, MWM_FUNC_CLOSE = 4, 32
# The left end of an option, where its indicator is drawn and its caption has not begun.
INDICATOR_WIDTH = 18


def relative(extents):
    """Screen extents as a client-area box (left, top, right, bottom)."""
    x, y, w, h = extents
    return (x - CLIENT_X, y - CLIENT_Y, x - CLIENT_X + w, y - CLIENT_Y + h)


def centre(box):
    return CLIENT_X + (box[0] + box[2]) // 2, CLIENT_Y + (box[1] + box[3]) // 2


def ink(area, box):
    """Bounding box and count of the pixels in a client box that are not the background."""
    area = area.crop(box)
    points = [(i % area.width, i // area.width) for i, p in enumerate(area.getdata()) if p != pixels.BACKGROUND]
    if not points:
        return None, 0
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys)), len(points)


class Native:
    """What the native build shows, read once: places of the controls and reference grabs."""

    def __init__(self, program):
        with harness.World() as world:
            p = world.launch(program)
            reader = screen.Screen(world, p)
            opening, faults = pixels.settled(world, reader)
            if faults:
                raise Fault(f"the native build's opening window is off: {faults}")
            self.opening = pixels.client(opening)
            view = reader.view()
            self.pictures = {}
            for name in PICTURES:
                self.pictures[name] = relative(view.one(f"picture {name!r}", lambda n, name=name: n.name == name).extents)
            self.buttons = {c: relative(view.button(c).extents) for c in (screen.START, screen.CHECK)}
            self.status = relative(view.one("answer status", lambda n: n.description == screen.STATUS).extents)

            pupil = screen.MousePupil(world, p)
            pupil.start()
            view = reader.view()
            # The one option that no arrangement moves: the same place in every run. Its
            # round indicator is drawn by the style, the same on both systems.
            unmoved = min(view.options(), key=lambda n: n.extents[1])
            self.option = relative(unmoved.extents)
            left, top, _, bottom = self.option
            self.indicator = (left, top, left + INDICATOR_WIDTH, bottom)
            self.started = self.grab(world)
            pupil.choose(unmoved.name)
            self.chosen = self.grab(world)
            pupil.press(screen.CHECK)
            pupil.wait("the answer accepted", lambda v: v.label(screen.STATUS) == screen.ACCEPTED)
            self.accepted = ink(self.grab(world), self.status)
            p.kill()

    grab = staticmethod(pixels.steady)


def x_windows(desktop, name):
    return [str(w) for w in desktop.x.find(name=name)]


def install(build, folder):
    """The folder the zip holds, installed from the Windows build tree."""
    subprocess.run(["cmake", "--install", build, "--prefix", folder], check=True, capture_output=True)


def test(native_program, build, checks):
    started = time.monotonic()
    native = Native(native_program)
    print(f"native build read in {time.monotonic() - started:.1f} s", flush=True)

    with wine.Desktop() as desktop:
        print(f"Wine prefix made in {desktop.boot_seconds:.1f} s", flush=True)
        folder = os.path.join(desktop.run, "znatokus")
        install(build, folder)
        log = open(os.path.join(desktop.dir, "program.log"), "w")
        # Started from its own folder, as a pupil double-clicks it: the DLLs beside it are all it has.
        proc = subprocess.Popen([wine.WINE, os.path.join(folder, "znatokus.exe")], cwd=folder, env=desktop.env,
                                stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            play(desktop, proc, native, checks)
        finally:
            if proc.poll() is None:
                proc.kill()
            log.close()
            if checks.faults:
                with open(log.name, errors="replace") as f:
                    print(f"--- output of the Windows build:\n{f.read()[-4000:]}")


def second_start(desktop, proc, window, checks):
    """A second start in the same session ends with status 0 and leaves one quiz window. That it
    brings the running quiz forward is not seen here: Wine passes neither the foreground nor the
    raise of another process's window on to the window manager."""
    second = subprocess.Popen([wine.WINE, proc.args[1]], cwd=os.path.dirname(proc.args[1]), env=desktop.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        checks.equal(second.wait(WAIT), 0, "the second start's exit status")
    except subprocess.TimeoutExpired:
        checks.expect(False, f"the second start did not end within {WAIT:.0f} s")
        harness.stop_group(second)
    checks.equal(x_windows(desktop, TITLE), [window], "the quiz windows after a second start")
    checks.expect(proc.poll() is None, "the first quiz ended when a second was started")


def play(desktop, proc, native, checks):
    def alive():
        if proc.poll() is not None:
            raise Fault(f"the Windows build ended early with status {proc.returncode}")
        return True

    window = wait_for("no window titled the quiz's title appeared",
                      lambda: alive() and (x_windows(desktop, TITLE) or [None])[0], wine.BOOT_WAIT)
    x = desktop.x
    where = x.geometry(window)
    checks.equal((where.x, where.y), (CLIENT_X, CLIENT_Y), "client area top-left on screen")
    checks.equal((where.width, where.height), (CLIENT_W, CLIENT_H), "client area size")
    checks.equal(x.text(window, "_NET_WM_NAME"), TITLE, "_NET_WM_NAME")

    # A fixed frame: Wine gives the window manager equal minimum and maximum sizes.
    hints = x.size_hints(window)
    checks.expect(hints.min == hints.max == (CLIENT_W, CLIENT_H),
                  f"WM_NORMAL_HINTS must fix the size at {CLIENT_W} by {CLIENT_H}, observed {hints}")
    # Wine turns the window's styles into Motif hints: move and close, nothing to resize,
    # minimise or maximise with.
    motif = x.motif_hints(window)
    checks.expect(motif is not None and motif["flags"] & 1 and motif["functions"] == MWM_FUNC_MOVE | MWM_FUNC_CLOSE,
                  f"_MOTIF_WM_HINTS functions: expected move and close only, observed {motif}")
    allowed = x.atoms(window, "_NET_WM_ALLOWED_ACTIONS")
    checks.expect("_NET_WM_ACTION_CLOSE" in allowed, f"openbox offers no close: {allowed}")
    for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"):
        checks.expect(action not in allowed, f"openbox offers {action}: {allowed}")
    # An owned window, which Windows keeps off the task bar; Wine follows the same rule.
    state = x.atoms(window, "_NET_WM_STATE")
    checks.expect("_NET_WM_STATE_SKIP_TASKBAR" in state,
                  f"_NET_WM_STATE lacks _NET_WM_STATE_SKIP_TASKBAR (the window has no owner?): {state}")

    # The pictures, pixel for pixel as the native build draws them, once the window has painted.
    pixels.pointer_away(desktop)

    def pictures_differ():
        shot = pixels.client(desktop.screenshot())
        found = {}
        for name, box in native.pictures.items():
            found[name] = pixels.difference(shot.crop(box), native.opening.crop(box))
        return {name: d for name, d in found.items() if d}
    try:
        wait_for("the pictures as the native build draws them", lambda: alive() and not pictures_differ())
    except Fault:
        for name, d in pictures_differ().items():
            checks.expect(False, f"picture {name!r} differs from the native build's: {d}")

    def click(box):
        x, y = centre(box)
        desktop.xdotool("mousemove", str(x), str(y), "click", "1")

    def matches(box, reference, what):
        def probe():
            alive()
            return pixels.difference(pixels.client(desktop.screenshot()).crop(box), reference.crop(box)) is None
        try:
            wait_for(what, probe)
            return True
        except Fault:
            d = pixels.difference(pixels.client(desktop.screenshot()).crop(box), reference.crop(box))
            checks.expect(False, f"{what}: {d}")
            return False

    click(native.buttons[screen.START])
    pixels.pointer_away(desktop)
    matches(native.indicator, native.started, "an empty option indicator after «Начать тест»")

    # Checking with nothing chosen is refused with a notice; Enter dismisses it.
    click(native.buttons[screen.CHECK])
    notice = wait_for(f"no notice titled {NOTICE_TITLE!r} after a check with nothing chosen",
                      lambda: alive() and (x_windows(desktop, NOTICE_TITLE) or [None])[0])
    desktop.xdotool("windowactivate", "--sync", notice)
    desktop.xdotool("key", "Return")
    wait_for("the notice did not go away after Enter", lambda: alive() and not x_windows(desktop, NOTICE_TITLE))

    # The answer: the unmoved option chosen and checked; the status shows the same text,
    # within what a different rasteriser makes of it.
    click(native.option)
    pixels.pointer_away(desktop)
    matches(native.indicator, native.chosen, "the option chosen by a click")
    click(native.buttons[screen.CHECK])
    pixels.pointer_away(desktop)
    want_box, want_count = native.accepted

    def accepted():
        alive()
        if x_windows(desktop, NOTICE_TITLE):
            raise Fault("a notice came up instead of the answer being accepted")
        box, count = ink(pixels.client(desktop.screenshot()), native.status)
        return box and all(abs(a - b) <= 4 for a, b in zip(box, want_box)) and abs(count - want_count) <= want_count // 3
    try:
        wait_for("the status «Ответ принят» as the native build shows it", accepted)
    except Fault as fault:
        checks.expect(False, f"{fault}: native ink {native.accepted}, Windows build ink "
                             f"{ink(pixels.client(desktop.screenshot()), native.status)}")

    second_start(desktop, proc, window, checks)

    # The close box, the last button of openbox's title bar, ends the program with status 0.
    extents = x.frame_extents(window)
    title = extents[2] if extents else 0
    if checks.expect(title > 0, f"no title bar in the frame: _NET_FRAME_EXTENTS {extents}"):
        x, y = CLIENT_X + CLIENT_W - title // 2, CLIENT_Y - title // 2
        desktop.xdotool("mousemove", str(x), str(y), "click", "1")
        try:
            status = proc.wait(WAIT)
            checks.equal(status, 0, "exit status after the close box")
        except subprocess.TimeoutExpired:
            checks.expect(False, f"the program did not end within {WAIT:.0f} s of the close box")


def main():
    harness.isolate()
    checks = harness.Checks()
    try:
        test(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), checks)
    except Fault as fault:
        checks.expect(False, str(fault))
    checks.conclude()


if __name__ == "__main__":
    main()
