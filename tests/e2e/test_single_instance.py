"""One quiz at a time for a pupil: a second start on the same display brings the running quiz
to the front and ends at once with status 0, writing nothing; a start on another display (another
pupil's session on the same machine) gets a quiz of its own. A launcher's busy cursor ends for
every start: the second shows no window of its own, and ends it through the running quiz, or
itself where that quiz cannot take the request. The window manager is handed the launch's time,
never one after the server's; a burst of starts brings the quiz forward only a few times. Other
users' attacks on it are test_attacks.py's."""

import contextlib
import os
import re
import signal
import socket
import subprocess

import Xlib.X
import Xlib.Xatom
import Xlib.display
import Xlib.protocol.event

import harness
from harness import Fault
import test_strace


def visible_quizzes(x):
    return x.find(instance="znatokus")


def wait_ended(launcher, startup_id, what):
    """Waits for the startup-notification message that ends `startup_id`."""
    removal = f"remove: ID={startup_id}"
    harness.wait_for(f"{what}: no {removal!r} on the root window", lambda: removal in launcher.messages(),
                     detail=lambda: f"heard {launcher.messages()}")


@contextlib.contextmanager
def covered(world):
    """Another window over the quiz, clicked by the pupil so that it has the focus; yields its id."""
    cover = subprocess.Popen(["xmessage", "-name", "znatokus-cover", "-geometry", "900x600+0+0", "cover"],
                             env=world.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    try:
        covering = harness.wait_for("the covering window was not mapped",
                                    lambda: world.x.find(instance="znatokus-cover"))[0]
        # A window manager that keeps windows from stealing the focus weighs the quiz's coming
        # forward against this click's time.
        # A click that comes before the window manager has taken the window on is lost: again
        # until the window has the focus.
        def clicked():
            if world.x.active() != covering:
                world.xdotool("mousemove", "--window", str(covering), "20", "20", "click", "1")
            return world.x.active() == covering
        harness.wait_for("the covering window did not take the focus", clicked)
        # As a toolkit does on the pupil's click (xmessage's does not): the window manager
        # learns the time of the pupil's last action from it.
        x = world.x
        x._window(covering).change_property(x.display.intern_atom("_NET_WM_USER_TIME"), Xlib.Xatom.CARDINAL, 32,
                                             [server_time(world.display)])
        x.display.sync()
        yield covering
    finally:
        harness.stop_group(cover)


def server_time(display):
    """The X server's time now: a property change on a window of our own reports it."""
    connection = Xlib.display.Display(display)
    try:
        clock = connection.screen().root.create_window(-1, -1, 1, 1, 0, 0, Xlib.X.InputOnly,
                                                       event_mask=Xlib.X.PropertyChangeMask)
        clock.change_property(Xlib.Xatom.WM_NAME, Xlib.Xatom.STRING, 8, b"", mode=Xlib.X.PropModeAppend)
        while True:
            event = connection.next_event()
            if event.type == Xlib.X.PropertyNotify and event.window.id == clock.id:
                return event.time
    finally:
        connection.close()


def user_time(x, window):
    """The window's _NET_WM_USER_TIME, on the window its _NET_WM_USER_TIME_WINDOW names if it names one."""
    named = x.cardinals(window, "_NET_WM_USER_TIME_WINDOW")
    value = x.cardinals(named[0] if named else window, "_NET_WM_USER_TIME")
    return value[0] if value else None


def wm_caught_up(world):
    """Waits until the window manager has handled what was sent to it before: it answers a
    _NET_REQUEST_FRAME_EXTENTS of a fresh window in the order of its requests."""
    x = world.x
    probe = x.root.create_window(0, 0, 10, 10, 0, 0)
    try:
        atom = x.display.intern_atom("_NET_REQUEST_FRAME_EXTENTS")
        event = Xlib.protocol.event.ClientMessage(window=probe, client_type=atom, data=(32, [0] * 5))
        x.root.send_event(event, event_mask=Xlib.X.SubstructureRedirectMask | Xlib.X.SubstructureNotifyMask)
        x.display.sync()
        harness.wait_for("the window manager did not answer a _NET_REQUEST_FRAME_EXTENTS",
                         lambda: x.cardinals(probe.id, "_NET_FRAME_EXTENTS") is not None)
    finally:
        probe.destroy()
        x.display.sync()


def listening_addresses(pid):
    """The Unix socket addresses that process `pid` listens on, as /proc/net/unix shows them: a
    path, or an abstract name after a NUL."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            m = re.fullmatch(r"socket:\[(\d+)\]", os.readlink(f"/proc/{pid}/fd/{fd}"))
        except OSError:
            continue
        if m:
            inodes.add(m.group(1))
    addresses = []
    with open("/proc/net/unix") as f:
        next(f)
        for line in f:
            # Num RefCount Protocol Flags Type St Inode Path; flag 0x10000 marks a listener.
            fields = line.split()
            if len(fields) == 8 and fields[6] in inodes and int(fields[3], 16) & 0x10000:
                addresses.append("\0" + fields[7][1:] if fields[7].startswith("@") else fields[7])
    return addresses


def start_again(world, program, **env):
    """A start that must end at once: its exit status and output."""
    second = subprocess.Popen([program], env=dict(world.env, **env, **harness.sanitizer_env()),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True)
    try:
        output = second.communicate(timeout=harness.WAIT)[0]
        return second.returncode, output
    except subprocess.TimeoutExpired:
        raise Fault(f"a second start with {env!r} did not end within {harness.WAIT:.0f} s "
                    f"(quiz windows: {len(visible_quizzes(world.x))})") from None
    finally:
        harness.stop_group(second)


class SingleInstanceTest(harness.DesktopTest):
    """One first start, which every test starts again against."""

    @classmethod
    def world_options(cls):
        # The window manager, openbox unless named: mutter keeps windows from stealing the focus.
        return {"wm": cls.arguments[0] if cls.arguments else "openbox"}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.launcher = harness.Launcher(cls.world.display)
        cls.addClassCleanup(cls.launcher.close)
        cls.first_id = cls.launcher.new_id("znatokus-first")
        cls.first = cls.world.launch(cls.program, extra_env={"DESKTOP_STARTUP_ID": cls.first_id})

    def tearDown(self):
        self.assertTrue(self.first.alive(), "the first quiz is still running")
        super().tearDown()

    def test_first_start_ends_its_launch(self):
        """The launcher's busy cursor ends for the first start too."""
        wait_ended(self.launcher, self.first_id, "the first start")

    def test_second_start(self):
        """A second start ends at once, silent, writing nowhere it may not, and brings the running
        quiz forward: over another window, and with the focus, which it must take back."""
        with covered(self.world):
            trace_path = os.path.join(self.world.dir, "trace-second")
            # As a launcher starts it, the time of the click in its startup id, after the click on
            # the cover: the window manager lets the running quiz forward for that click.
            startup_id = self.launcher.new_id("znatokus-second")
            env = dict(self.world.env, DESKTOP_STARTUP_ID=startup_id, **harness.sanitizer_env())
            second = subprocess.Popen(["strace", "-f", "-y", "-s", "4096", "-e", f"trace={test_strace.CALLS}",
                                       "-o", trace_path, self.program], env=env,
                                      stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True, start_new_session=True)
            try:
                output = second.communicate(timeout=harness.WAIT)[0]
            except subprocess.TimeoutExpired:
                raise Fault(f"the second start did not end within {harness.WAIT:.0f} s "
                            f"(quiz windows: {len(visible_quizzes(self.world.x))})") from None
            finally:
                harness.stop_group(second)
            self.assertEqual(second.returncode, 0, "the second start's exit status")
            self.assertEqual(output, "", "what the second start wrote to its output")
            with open(trace_path, errors="replace") as f:
                written = test_strace.writes(f.read())
            places = test_strace.allowed_places(self.world)
            for call, path in written:
                with self.subTest(call=call, path=path):
                    self.assertTrue(test_strace.inside(path, places), "the second start wrote there")

            self.assertEqual(visible_quizzes(self.world.x), [int(self.first.window)],
                             "the quiz windows after a second start")
            harness.wait_for("the running quiz did not take the focus after the second start",
                             lambda: self.world.x.active() == int(self.first.window))
            wait_ended(self.launcher, startup_id, "the second start")
            # The window manager was handed the launch's time, not one of the quiz's own.
            self.assertEqual(user_time(self.world.x, self.first.window), int(startup_id.rsplit("_TIME", 1)[1]),
                             "the quiz's _NET_WM_USER_TIME after the second start")

    def test_other_spellings(self):
        """The same display named with its screen, or as the local one: the same pupil's quiz."""
        for display in (f"{self.world.display}.0", f"unix{self.world.display}"):
            startup_id = self.launcher.new_id("znatokus-spelt")
            status, output = start_again(self.world, self.program, DISPLAY=display, DESKTOP_STARTUP_ID=startup_id)
            self.assertEqual((status, output), (0, ""), f"a second start on {display}: its exit status and output")
            # The running quiz took it: it has come forward, and ends the launch.
            wait_ended(self.launcher, startup_id, f"a second start on {display}")
        self.assertEqual(visible_quizzes(self.world.x), [int(self.first.window)],
                         "the quiz windows after starts on other spellings")

    def test_stale_launch(self):
        """A launch older than the pupil's last click elsewhere: a window manager that weighs its time
        (mutter; openbox lets any application's activation through) keeps the quiz from taking the
        focus from the window the pupil uses now."""
        if self.world.wm != "mutter":
            self.skipTest("only mutter weighs a launch's time")
        startup_id = self.launcher.new_id("znatokus-stale")
        with covered(self.world) as covering:
            status, output = start_again(self.world, self.program, DESKTOP_STARTUP_ID=startup_id)
            self.assertEqual((status, output), (0, ""), "the stale launch's exit status and output")
            wait_ended(self.launcher, startup_id, "the stale launch")
            wm_caught_up(self.world)
            self.assertEqual(self.world.x.active(), covering, "the active window after a stale launch")

    def test_oversized_token(self):
        """An activation token longer than any launcher's is left out, not the startup id beside it."""
        startup_id = self.launcher.new_id("znatokus-beside-a-long-token")
        status, output = start_again(self.world, self.program, DESKTOP_STARTUP_ID=startup_id,
                                     XDG_ACTIVATION_TOKEN="t" * 5000)
        self.assertEqual((status, output), (0, ""), "a second start with a 5000-byte token: its exit status and output")
        wait_ended(self.launcher, startup_id, "a second start with a 5000-byte token")

    def test_future_launch(self):
        """A startup id whose time lies after the server's now is no click's: the window manager is
        handed no time later than the server's."""
        # A quarter of an hour ahead, as X compares times: half their range lies after the server's now.
        startup_id = f"znatokus-future_TIME{(server_time(self.world.display) + 900_000) % 2 ** 32}"
        status, output = start_again(self.world, self.program, DESKTOP_STARTUP_ID=startup_id)
        self.assertEqual((status, output), (0, ""), "a second start from the future: its exit status and output")
        wait_ended(self.launcher, startup_id, "a second start from the future")
        handed, now = user_time(self.world.x, self.first.window), server_time(self.world.display)
        self.assertTrue(handed is not None and (now - handed) % 2 ** 32 < 2 ** 31,
                        f"the quiz's _NET_WM_USER_TIME {handed} is later than the server's now, {now}")

    def test_many_starts_at_once(self):
        """The pupil's starts in a burst: each launch is ended, and the quiz comes forward a few
        times, not once for each, so that a loop of starts cannot keep the desktop busy."""
        address = listening_addresses(self.first.proc.pid)[0]
        named = self.world.x.cardinals(self.first.window, "_NET_WM_USER_TIME_WINDOW")
        watch = Xlib.display.Display(self.world.display)
        try:
            target = watch.create_resource_object("window", named[0] if named else int(self.first.window))
            target.change_attributes(event_mask=Xlib.X.PropertyChangeMask)
            watch.sync()
            ids = [self.launcher.new_id(f"znatokus-burst{n}") for n in range(20)]
            for startup_id in ids:
                with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as ask:
                    ask.connect(address)
                    ask.sendall(f"DESKTOP_STARTUP_ID={startup_id}\n".encode())
            for startup_id in ids:
                wait_ended(self.launcher, startup_id, "a start of a burst")
            watch.sync()
            atom = watch.intern_atom("_NET_WM_USER_TIME")
            forward = 0
            while watch.pending_events():
                event = watch.next_event()
                forward += event.type == Xlib.X.PropertyNotify and event.atom == atom
            self.assertTrue(1 <= forward <= 5,
                            f"the quiz came forward {forward} times for a burst of 20 starts")
        finally:
            watch.close()

    def test_quiz_cannot_take_it(self):
        """A quiz that takes no connection in (stopped, its queue full): the second start cannot hand
        its startup id over, so it ends the launcher's busy cursor itself, and still ends at once."""
        addresses = listening_addresses(self.first.proc.pid)
        runtime = self.world.env["XDG_RUNTIME_DIR"]
        # The claim lies where only the pupil can reach it: no abstract name, which anyone may take.
        if len(addresses) != 1 or os.path.dirname(addresses[0]) != runtime:
            raise Fault(f"the quiz listens on {addresses!r}, not on one socket in its runtime folder {runtime}")
        queued = []
        os.kill(self.first.proc.pid, signal.SIGSTOP)
        try:
            while True:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.setblocking(False)
                try:
                    s.connect(addresses[0])
                except BlockingIOError:
                    s.close()
                    break
                queued.append(s)
                if len(queued) > 4096:
                    raise Fault("the quiz's queue of connections never filled")
            startup_id = self.launcher.new_id("znatokus-unheard")
            status, output = start_again(self.world, self.program, DESKTOP_STARTUP_ID=startup_id)
            self.assertEqual((status, output), (0, ""), "the second start's exit status and output")
            wait_ended(self.launcher, startup_id, "the second start to a quiz that cannot take it")
        finally:
            for s in queued:
                s.close()
            os.kill(self.first.proc.pid, signal.SIGCONT)

    def test_another_display(self):
        """A start on another display, another session of the same user, gets a quiz of its own."""
        display = self.world.start_xvfb("second Xvfb", "1024x768", stderr=subprocess.DEVNULL)
        # The same user, another session: no window manager there, and no screen reader either.
        env = dict(self.world.env, DISPLAY=display, DBUS_SESSION_BUS_ADDRESS="disabled:",
                   **harness.sanitizer_env())
        log_path = os.path.join(self.world.dir, "other-display.log")
        x = harness.X(env["DISPLAY"])
        with open(log_path, "w") as log:
            other = subprocess.Popen([self.program], env=env, stdout=log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        try:
            harness.wait_for("no quiz window on the second display",
                             lambda: other.poll() is None and visible_quizzes(x),
                             detail=lambda: f"status {other.poll()}, output {harness.read_text(log_path)!r}")
            self.assertTrue(self.first.alive(),
                            "the first display's quiz ended when the second display got its own")
        finally:
            harness.stop_group(other)
            x.close()


if __name__ == "__main__":
    harness.main()
