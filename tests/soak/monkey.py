"""A monkey at the quiz for a bounded time: random clicks anywhere in the window and
on its controls, random keys, notices dismissed at random, the close box now and
then. Whenever the program ends the monkey starts it again and goes on.

It guards that the program never crashes or hangs (it keeps answering the AT-SPI
bus and painting back what was covered), that its memory does not grow, that the
counters it shows stay consistent, and that it ends only through "Выход" when the
run allows it, or through the close box.

usage: monkey.py PROGRAM EXPOSE_PROBE
ZNATOKUS_SOAK_SECONDS (default 60) sets the time, ZNATOKUS_SOAK_SEED replays a run.
"""

import collections
import os
import random
import re
import subprocess
import time

import harness
from harness import CLIENT_H, CLIENT_W, NOTICE_TITLE, TITLE, WAIT, Fault
from harness.screen import (ACCEPTED, CHECK, CHOOSE_ANSWER, ERRORS, EXIT, NEXT, NUMBER, PRESS_CHECK,
                    SHOW_TEACHER, START, STATUS, role_name)

SECONDS = float(os.environ.get("ZNATOKUS_SOAK_SECONDS") or 60)
SEED = int(os.environ.get("ZNATOKUS_SOAK_SEED") or random.SystemRandom().randrange(1 << 31))
# Every choice of the monkey comes from here, so the seed replays them as long as the
# program shows the same things (its own question order is drawn from the clock).
random_gen = random.Random(SEED)

KEYS = ["Tab", "shift+Tab", "space", "Return", "Escape", "Up", "Down", "Left", "Right"]
LETTERS = "abcdefghijklmnopqrstuvwxyz"

PROBE_EVERY = 3.0       # seconds between the hang and memory probes
# The side picture: nothing of a notice covers it and nothing changes it while the monkey waits.
PROBE_AREA = (8, 8, 145, 393)
WARM_UP = 8.0           # seconds after a start before memory counts as warmed up
MEMORY_SLACK_KIB = 4096
MEMORY_SLACK_RATIO = 0.20
SANITIZER_REPORT = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:")


def fault(message):
    return Fault(f"{message} [replay with ZNATOKUS_SOAK_SEED={SEED}]")


class Run:
    """One program start, what the monkey has seen of it, and how to reach it."""

    def __init__(self, world, program):
        self.world = world
        self.program = program
        self.pyatspi = world.atspi()
        self.started = time.monotonic()
        self.accepted = set()        # positions whose answer was seen accepted
        self.teacher_notice = False  # "Покажите результат учителю" seen
        self.number = 0
        self.rss = []                # (seconds since start, KiB)
        self.button_role, self.option_role = self.pyatspi.ROLE_PUSH_BUTTON, self.pyatspi.ROLE_RADIO_BUTTON
        window = self._window()
        self.labels = {}
        self.controls = {}
        self._index(window)
        for what in (ERRORS, NUMBER, STATUS):
            if what not in self.labels:
                raise fault(f"no label described {what!r} in the accessibility tree")
        # Where Qt believes the window is, against where it is: controls' extents are Qt's.
        self.qt_origin = tuple(window.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS))[:2]
        self.origin = tuple(world.x.geometry(program.window))[:2]
        self.frame = world.x.frame_extents(program.window) or (1, 1, 20, 1)
        exits = [acc for acc in self.controls.get(self.button_role, []) if acc.name == EXIT]
        if len(exits) != 1:
            raise fault(f"expected one {role_name(self.pyatspi, self.button_role)} {EXIT!r}, found {len(exits)}")
        self.exit = exits[0]
        self.exit_box = self.client_box(self.exit)
        # Acts before the monkey lets the program end: a pupil who stays a while,
        # so that runs get deep and memory gets watched over a long life.
        self.stay = random_gen.randrange(100, 700)
        self.is_sanitized = self.sanitized()
        self.acts = 0

    def _window(self):
        for top in list(self.program.app):
            if top is not None and top.name == TITLE:
                return top
        raise fault(f"the window {TITLE!r} is not in the accessibility tree")

    def _index(self, acc):
        role = acc.getRole()
        if role == self.pyatspi.ROLE_LABEL and acc.description:
            self.labels[acc.description] = acc
        elif role in (self.button_role, self.option_role):
            self.controls.setdefault(role, []).append(acc)
        for child in list(acc):
            if child is not None:
                self._index(child)

    # -- reading --------------------------------------------------------------

    def read(self):
        """(notice text or None, notice OK button, number, errors, status) as shown now."""
        notice, ok = None, None
        for top in list(self.program.app):
            if top is None or top.name == TITLE or not top.getState().contains(self.pyatspi.STATE_VISIBLE):
                continue
            if top.name != NOTICE_TITLE:
                raise fault(f"a window {top.name!r} other than the notice {NOTICE_TITLE!r} showed")
            texts, buttons = [], []
            self._notice_parts(top, texts, buttons)
            notice, ok = " ".join(texts), (buttons[0] if len(buttons) == 1 else None)
        # The status first: it is written after the error count by the same press.
        status = self.labels[STATUS].name or ""
        errors = self.labels[ERRORS].name or ""
        number = self.labels[NUMBER].name or ""
        return notice, ok, number, errors, status

    def _notice_parts(self, acc, texts, buttons):
        role = acc.getRole()
        if role == self.pyatspi.ROLE_LABEL and acc.name:
            texts.append(acc.name)
        elif role == self.button_role:
            buttons.append(acc)
        for child in list(acc):
            if child is not None:
                self._notice_parts(child, texts, buttons)

    def answering_read(self):
        """read(), retried while the program lives, within a bound: a hang is a fault."""
        failure = [None]

        def answered():
            try:
                return (self.read(),)
            except Fault:
                raise
            except Exception as e:
                if not self.program.alive():
                    return (None,)
                failure[0] = e
                return None
        silent = "the program did not answer the AT-SPI bus"
        try:
            return harness.wait_for(silent, answered, WAIT, detail=lambda: str(failure[0]))[0]
        except Fault as stopped:
            if not str(stopped).startswith(silent):
                raise           # a fault in what was read, not the bus's silence
            raise fault(str(stopped)) from None

    # -- judging --------------------------------------------------------------

    def inconsistency(self, shown):
        notice, _, number, errors, status = shown
        if number == "":
            if self.number:
                return f"the question number went blank after position {self.number}"
            if errors or status:
                return f"errors {errors!r} and status {status!r} before the start"
        else:
            if not number.isdigit() or not 1 <= int(number) <= 10:
                return f"question number {number!r} outside 1..10"
            if int(number) < self.number:
                return f"the question number went back from {self.number} to {number}"
        accepted = self.accepted | ({int(number)} if status == ACCEPTED and number.isdigit() else set())
        if errors and (not errors.isdigit() or int(errors) > 10):
            return f"error count {errors!r} is no whole number 0..10"
        if errors and int(errors) > len(accepted):
            return f"error count {errors} above the {len(accepted)} answers accepted so far"
        if status not in ("", ACCEPTED):
            return f"status line {status!r}"
        if notice is not None and notice not in (CHOOSE_ANSWER, PRESS_CHECK, SHOW_TEACHER):
            return f"a notice {notice!r}"
        if notice == SHOW_TEACHER and not (number == "10" and 10 in accepted):
            return f"the teacher notice at position {number!r} with the answers {sorted(accepted)} accepted"
        return None

    def take(self, shown):
        """Checks what the screen shows and remembers it; returns it."""
        problem = self.inconsistency(shown)
        for _ in range(5):
            if problem is None:
                break
            # A press may land between two readings: only what stays counts.
            time.sleep(0.1)
            shown = self.answering_read()
            if shown is None:
                return None
            problem = self.inconsistency(shown)
        if problem:
            raise fault(problem)
        notice, _, number, _, status = shown
        if number:
            self.number = int(number)
            if status == ACCEPTED:
                self.accepted.add(self.number)
        if notice == SHOW_TEACHER:
            self.teacher_notice = True
        return shown

    def may_end(self, shown):
        """Whether "Выход" may end the program in the state shown before the press."""
        notice, _, number, _, status = shown
        if notice is not None:
            return False
        if number == "":
            return True
        # Position 10 stays checked once its answer has been accepted.
        checked = status == ACCEPTED or (number == "10" and 10 in self.accepted)
        return checked and (number != "10" or self.teacher_notice)

    # -- probes ---------------------------------------------------------------

    def memory(self):
        try:
            with open(f"/proc/{self.program.proc.pid}/status") as f:
                kib = int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))
            self.rss.append((time.monotonic() - self.started, kib))
        except (OSError, AttributeError):
            pass

    def sanitized(self):
        try:
            with open(f"/proc/{self.program.proc.pid}/maps") as f:
                return "libasan" in f.read()
        except OSError:
            return False

    def memory_growth(self):
        """A fault message if memory grew from warm-up to the last sample, else None."""
        if self.is_sanitized:
            # AddressSanitizer holds freed memory back in its quarantine, so resident
            # memory climbs for a long while without a leak; the plain build is judged.
            return None
        warm = [kib for t, kib in self.rss if t >= WARM_UP]
        if len(warm) < 3:
            return None
        first, last = warm[0], warm[-1]
        allowed = max(first * MEMORY_SLACK_RATIO, MEMORY_SLACK_KIB)
        if last - first > allowed:
            return (f"resident memory grew from {first} KiB after warm-up to {last} KiB "
                    f"over {self.rss[-1][0]:.0f} s (allowed +{allowed:.0f} KiB)")
        return None

    def repaints(self, probe):
        x, y, w, h = PROBE_AREA
        done = subprocess.run([probe, str(self.origin[0] + x), str(self.origin[1] + y), str(w), str(h),
                               str(int(WAIT * 1000))],
                              env=dict(self.world.env, ASAN_OPTIONS="detect_leaks=0"),
                              capture_output=True, text=True, timeout=WAIT * 2)
        if done.returncode == 1 and self.program.alive():
            raise fault(f"the program did not paint back a covered area: {done.stderr.strip()}")
        if done.returncode == 2:
            raise fault(f"the repaint probe could not run: {done.stderr.strip()}")

    # -- acting ---------------------------------------------------------------

    def click_at(self, x, y):
        """A click at client-area coordinates."""
        self.world.xdotool("mousemove", "--sync", str(self.origin[0] + x), str(self.origin[1] + y), "click", "1")

    def client_box(self, acc):
        """(left, top, right, bottom) of the part of a control inside the client area, or None."""
        x, y, w, h = acc.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        x, y = x - self.qt_origin[0], y - self.qt_origin[1]
        left, top = max(x, 0), max(y, 0)
        right, bottom = min(x + w, CLIENT_W), min(y + h, CLIENT_H)
        return (left, top, right, bottom) if right - left >= 3 and bottom - top >= 3 else None

    def click_control(self, acc):
        """A click somewhere on the visible part of a control; nothing if none is visible."""
        box = self.client_box(acc)
        if box:
            left, top, right, bottom = box
            self.click_at(random_gen.randrange(left + 1, right - 1), random_gen.randrange(top + 1, bottom - 1))

    def on_exit(self, x, y):
        left, top, right, bottom = self.exit_box
        return left <= x < right and top <= y < bottom

    def exit_focused(self):
        return self.exit.getState().contains(self.pyatspi.STATE_FOCUSED)

    def click_close_box(self):
        left, right, top, _ = self.frame
        x = self.origin[0] + CLIENT_W + right - 1 - top // 2
        y = self.origin[1] - (top + 1) // 2
        self.world.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")


def choose_action(run, shown):
    """(what, whether it closes the window, the act itself) of the monkey's next act."""
    run.acts += 1
    # While the monkey stays, it avoids only the acts that would end the program now;
    # "Выход" at a moment that must not end it is pressed as often as ever.
    staying = run.acts < run.stay and run.may_end(shown)
    notice = shown[0]
    if notice is not None and random_gen.random() < 0.5:
        ok = shown[1]
        how = random_gen.choice(("ok", "space", "Return", "Escape"))
        if how == "ok" and ok is not None:
            return "click the notice's OK", False, lambda: run.click_control(ok)
        key = "space" if how == "ok" else how
        return f"key {key} at the notice", False, lambda: run.world.xdotool("key", key)
    r = random_gen.random()
    if r < 0.40:
        while True:
            x, y = random_gen.randrange(CLIENT_W), random_gen.randrange(CLIENT_H)
            if not (staying and run.on_exit(x, y)):
                break
        return f"click at ({x}, {y})", False, lambda: run.click_at(x, y)
    if r < 0.70:
        # Weighted so that runs move on: an option, then check, then next.
        buttons = {acc.name: acc for acc in run.controls.get(run.button_role, [])}
        choices = [(buttons[START], 1), (buttons[CHECK], 2), (buttons[NEXT], 2), (buttons[EXIT], 1)]
        choices += [(acc, 1) for acc in run.controls.get(run.option_role, [])]
        if staying:
            choices = [(acc, w) for acc, w in choices if acc.name != EXIT]
        acc = random_gen.choices([a for a, _ in choices], [w for _, w in choices])[0]
        name = acc.name or "an option"
        return f"click on {name!r}", False, lambda: run.click_control(acc)
    if r < 0.995 or staying:
        key = random_gen.choice(KEYS + ["letter"])
        if key == "letter":
            key = random_gen.choice(LETTERS)
        if key == "space" and staying and run.exit_focused():
            key = "Tab"
        return f"key {key}", False, lambda: run.world.xdotool("key", key)
    if random_gen.random() < 0.5:
        return "click the close box", True, run.click_close_box
    return "key alt+F4", True, lambda: run.world.xdotool("key", "alt+F4")


def monkey(world, program, probe):
    print(f"soak: {SECONDS:.0f} s with seed {SEED} (replay: ZNATOKUS_SOAK_SEED={SEED})", flush=True)
    deadline = time.monotonic() + SECONDS
    history = collections.deque(maxlen=30)
    starts = ends = steps = 0
    furthest = 0
    longest = 0.0

    def finish(run):
        nonlocal longest
        longest = max(longest, time.monotonic() - run.started)
        output = run.program.output()
        if SANITIZER_REPORT.search(output):
            raise fault(f"a sanitizer reported:\n{output}")
        warm = [kib for t, kib in run.rss if t >= WARM_UP]
        if warm:
            print(f"soak: start {starts} lived {time.monotonic() - run.started:.0f} s, reached position "
                  f"{run.number}, resident {warm[0]} KiB after warm-up, {warm[-1]} KiB at the end", flush=True)
        growth = run.memory_growth()
        if growth:
            raise fault(growth)

    try:
        while time.monotonic() < deadline:
            run = Run(world, world.launch(program))
            starts += 1
            next_probe = time.monotonic()
            shown = run.take(run.answering_read())
            recent = collections.deque(maxlen=3)   # (shown before, a close?) of the latest acts
            while time.monotonic() < deadline and shown is not None:
                if time.monotonic() >= next_probe:
                    run.memory()
                    run.repaints(probe)
                    next_probe = time.monotonic() + PROBE_EVERY
                name, closes, act = choose_action(run, shown)
                history.append(f"{steps}: {name}   (before: {shown[2:]}, notice {shown[0]!r})")
                recent.append((shown, closes))
                steps += 1
                try:
                    act()
                except Exception as e:
                    if run.program.alive():
                        raise fault(f"the monkey could not {name}: {e}")
                fresh = run.answering_read() if run.program.alive() else None
                shown = run.take(fresh) if fresh is not None else None
                if shown is None:
                    # Ended: by the close box, or by "Выход" in a state that allows it. The
                    # bus may still answer for a moment after the act that ended it.
                    status = run.program.wait_exit("after it stopped answering")
                    if status != 0:
                        raise fault(f"the program ended with status {status} after {name!r}; its output:\n"
                                    f"{run.program.output()}")
                    if not any(closes or run.may_end(before) for before, closes in recent):
                        raise fault(f"the program ended after {name!r} although the run did not allow it "
                                    f"(the states before the last acts: {[before[2:] for before, _ in recent]})")
                    ends += 1
                furthest = max(furthest, run.number)
            if shown is not None:
                run.memory()
            finish(run)
            run.program.kill()
            # The monkey of this start is done; forget it so the world does not kill it twice.
            world.programs.remove(run.program)
    except Fault:
        print("the monkey's last acts:", *history, sep="\n  ", flush=True)
        raise
    print(f"soak: {steps} acts, {starts} starts, {ends} ends by the program, furthest position {furthest}, "
          f"longest start {longest:.0f} s", flush=True)


class MonkeyTest(harness.DesktopTest):
    def test_monkey(self):
        monkey(self.world, self.program, self.arguments[0])


if __name__ == "__main__":
    harness.main()
