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

NATIVE, BUILD = (os.path.abspath(a) for a in sys.argv[1:3])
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


class WindowsBuildTest(harness.ProgramTest):
    """The Windows build, installed into a folder of its own and started from there once under Wine,
    with no DLL path, against what the native build showed. The tests are numbered: one start goes
    through them in that order, from the placed window to the close box."""

    @classmethod
    def setUpClass(cls):
        started = time.monotonic()
        cls.native = Native(NATIVE)
        print(f"native build read in {time.monotonic() - started:.1f} s", flush=True)
        cls.desktop = desktop = wine.Desktop()
        desktop.__enter__()
        cls.addClassCleanup(desktop.__exit__, None, None, None)
        print(f"Wine prefix made in {desktop.boot_seconds:.1f} s", flush=True)
        folder = os.path.join(desktop.run, "znatokus")
        # The folder the zip holds, installed from the Windows build tree.
        wine.tool("cmake", "--install", BUILD, "--prefix", folder)
        log = open(os.path.join(desktop.dir, "program.log"), "w")
        # Started from its own folder, as a pupil double-clicks it: the DLLs beside it are all it has.
        cls.proc = subprocess.Popen([wine.WINE, os.path.join(folder, "znatokus.exe")], cwd=folder, env=desktop.env,
                                    stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        cls.addClassCleanup(cls.end_program, log, harness.failures())
        cls.window = wait_for("no window titled the quiz's title appeared",
                              lambda: cls.alive() and (wine.x_windows(desktop, TITLE) or [None])[0], wine.BOOT_WAIT)

    @classmethod
    def end_program(cls, log, failures):
        if cls.proc.poll() is None:
            cls.proc.kill()
        log.close()
        if harness.failures() > failures:
            with open(log.name, errors="replace") as f:
                print(f"--- output of the Windows build:\n{f.read()[-4000:]}")

    @classmethod
    def alive(cls):
        if cls.proc.poll() is not None:
            raise Fault(f"the Windows build ended early with status {cls.proc.returncode}")
        return True

    def click(self, box):
        x, y = centre(box)
        self.desktop.xdotool("mousemove", str(x), str(y), "click", "1")

    def assert_matches(self, box, reference, what):
        """Waits until the client box looks as in reference."""
        desktop = self.desktop

        def probe():
            self.alive()
            return pixels.difference(pixels.client(desktop.screenshot()).crop(box), reference.crop(box)) is None
        try:
            wait_for(what, probe)
        except Fault:
            self.fail(f"{what}: {pixels.difference(pixels.client(desktop.screenshot()).crop(box), reference.crop(box))}")

    def test_1_placed_at_a_fixed_size(self):
        """The window has the quiz's title, its place and size, a frame of fixed size with move and
        close only, and stays off the task bar as an owned window."""
        x, window = self.desktop.x, self.window
        where = x.geometry(window)
        with self.subTest("place"):
            self.assertEqual((where.x, where.y), (CLIENT_X, CLIENT_Y), "client area top-left on screen")
        with self.subTest("size"):
            self.assertEqual((where.width, where.height), (CLIENT_W, CLIENT_H), "client area size")
        with self.subTest("title"):
            self.assertEqual(x.text(window, "_NET_WM_NAME"), TITLE, "_NET_WM_NAME")
        # A fixed frame: Wine gives the window manager equal minimum and maximum sizes.
        with self.subTest("size hints"):
            hints = x.size_hints(window)
            self.assertTrue(hints.min == hints.max == (CLIENT_W, CLIENT_H),
                            f"WM_NORMAL_HINTS must fix the size at {CLIENT_W} by {CLIENT_H}, observed {hints}")
        # Wine turns the window's styles into Motif hints: move and close, nothing to resize,
        # minimise or maximise with.
        with self.subTest("Motif hints"):
            motif = x.motif_hints(window)
            self.assertTrue(motif is not None and motif["flags"] & 1
                            and motif["functions"] == MWM_FUNC_MOVE | MWM_FUNC_CLOSE,
                            f"_MOTIF_WM_HINTS functions: expected move and close only, observed {motif}")
        allowed = x.atoms(window, "_NET_WM_ALLOWED_ACTIONS")
        with self.subTest("close offered"):
            self.assertTrue("_NET_WM_ACTION_CLOSE" in allowed, f"openbox offers no close: {allowed}")
        for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"):
            with self.subTest(action):
                self.assertTrue(action not in allowed, f"openbox offers {action}: {allowed}")
        # An owned window, which Windows keeps off the task bar; Wine follows the same rule.
        state = x.atoms(window, "_NET_WM_STATE")
        self.assertTrue("_NET_WM_STATE_SKIP_TASKBAR" in state,
                        f"_NET_WM_STATE lacks _NET_WM_STATE_SKIP_TASKBAR (the window has no owner?): {state}")

    def test_2_pictures(self):
        """Once the window has painted, the pictures are the native build's to the pixel."""
        desktop, native = self.desktop, self.native
        pixels.pointer_away(desktop)

        def pictures_differ():
            shot = pixels.client(desktop.screenshot())
            found = {}
            for name, box in native.pictures.items():
                found[name] = pixels.difference(shot.crop(box), native.opening.crop(box))
            return {name: d for name, d in found.items() if d}
        try:
            wait_for("the pictures as the native build draws them", lambda: self.alive() and not pictures_differ())
        except Fault:
            for name, d in pictures_differ().items():
                with self.subTest(name):
                    self.fail(f"picture {name!r} differs from the native build's: {d}")

    def test_3_start(self):
        """«Начать тест» shows the options with empty indicators."""
        self.click(self.native.buttons[screen.START])
        pixels.pointer_away(self.desktop)
        self.assert_matches(self.native.indicator, self.native.started, "an empty option indicator after «Начать тест»")

    def test_4_refused_check(self):
        """Checking with nothing chosen is refused with a notice, which Enter dismisses."""
        desktop = self.desktop
        self.click(self.native.buttons[screen.CHECK])
        notice = wait_for(f"no notice titled {NOTICE_TITLE!r} after a check with nothing chosen",
                          lambda: self.alive() and (wine.x_windows(desktop, NOTICE_TITLE) or [None])[0])
        desktop.xdotool("windowactivate", "--sync", notice)
        desktop.xdotool("key", "Return")
        wait_for("the notice did not go away after Enter",
                 lambda: self.alive() and not wine.x_windows(desktop, NOTICE_TITLE))

    def test_5_answer(self):
        """The option that no arrangement moves, chosen by a click and checked: the status shows the
        native build's text, within what a different rasteriser makes of it."""
        desktop, native = self.desktop, self.native
        self.click(native.option)
        pixels.pointer_away(desktop)
        with self.subTest("chosen"):
            self.assert_matches(native.indicator, native.chosen, "the option chosen by a click")
        self.click(native.buttons[screen.CHECK])
        pixels.pointer_away(desktop)
        want_box, want_count = native.accepted

        def accepted():
            self.alive()
            if wine.x_windows(desktop, NOTICE_TITLE):
                raise Fault("a notice came up instead of the answer being accepted")
            box, count = ink(pixels.client(desktop.screenshot()), native.status)
            return box and all(abs(a - b) <= 4 for a, b in zip(box, want_box)) and abs(count - want_count) <= want_count // 3
        try:
            wait_for("the status «Ответ принят» as the native build shows it", accepted)
        except Fault as fault:
            self.fail(f"{fault}: native ink {native.accepted}, Windows build ink "
                      f"{ink(pixels.client(desktop.screenshot()), native.status)}")

    def test_6_second_start(self):
        """A second start in the same session ends with status 0 and leaves one quiz window. That it
        brings the running quiz forward is not seen here: Wine passes neither the foreground nor the
        raise of another process's window on to the window manager."""
        desktop, proc = self.desktop, self.proc
        second = subprocess.Popen([wine.WINE, proc.args[1]], cwd=os.path.dirname(proc.args[1]), env=desktop.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        with self.subTest("its exit status"):
            try:
                status = second.wait(WAIT)
            except subprocess.TimeoutExpired:
                harness.stop_group(second)
                self.fail(f"the second start did not end within {WAIT:.0f} s")
            self.assertEqual(status, 0, "the second start's exit status")
        with self.subTest("one window"):
            self.assertEqual(wine.x_windows(desktop, TITLE), [self.window], "the quiz windows after a second start")
        self.assertTrue(proc.poll() is None, "the first quiz ended when a second was started")

    def test_7_close_box(self):
        """The close box, the last button of openbox's title bar, ends the program with status 0."""
        extents = self.desktop.x.frame_extents(self.window)
        title = extents[2] if extents else 0
        self.assertTrue(title > 0, f"no title bar in the frame: _NET_FRAME_EXTENTS {extents}")
        x, y = CLIENT_X + CLIENT_W - title // 2, CLIENT_Y - title // 2
        self.desktop.xdotool("mousemove", str(x), str(y), "click", "1")
        try:
            status = self.proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.fail(f"the program did not end within {WAIT:.0f} s of the close box")
        self.assertEqual(status, 0, "exit status after the close box")


if __name__ == "__main__":
    harness.main()
