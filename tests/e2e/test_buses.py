"""Buses that let the program connect and then never answer (a hung listener, a stopped
dbus-daemon), or that answer the program's first hello and then stall or babble, wherever the
program may find them, cost the screen reader and one line on stderr, never the window: it
comes up within about two seconds of a start on answering buses and answers the pupil. With
the desktop's own buses answering, the screen reader still finds it, and what Qt says on the
way reaches stderr."""

import os
import re
import signal
import socket
import struct
import subprocess
import threading
import time

import harness
from harness import Fault

# The promise: the window within about 2 s more than a start whose buses answer (measured
# here, on this machine as loaded as it is now), with a second to spare.
PROMISE = 2.0
SPARE = 1.0
NOTICE = "does not answer; the screen reader is left out of this run."


def deaf_listener(path):
    """A socket that takes every connection and never says a word."""
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(16)
    taken = []

    def take():
        while True:
            try:
                taken.append(listener.accept()[0])
            except OSError:
                return
    threading.Thread(target=take, daemon=True).start()
    return listener


def dbus_string_field(code, kind, text, last=False):
    field = struct.pack("<BBBxI", code, 1, ord(kind), len(text)) + text.encode() + b"\0"
    return field + (b"" if last else b"\0" * (-len(field) % 8))


def dbus_message(kind, serial, fields, body=b""):
    header = struct.pack("<cBBBIII", b"l", kind, 1, 1, len(body), serial, len(fields)) + fields
    return header + b"\0" * (-len(header) % 8) + body


def dbus_reply(serial, signature, body):
    """A method return answering `serial`, little-endian, with a body of `signature`."""
    fields = struct.pack("<BBBxI", 5, 1, ord("u"), serial)
    fields += struct.pack("<BBBxB", 8, 1, ord("g"), len(signature)) + signature.encode() + b"\0"
    return dbus_message(2, 0x1000 + serial, fields, body)


# A signal as a bus sends its own.
BUS_SIGNAL = dbus_message(4, 0x7777, dbus_string_field(1, "o", "/org/freedesktop/DBus")
                          + dbus_string_field(2, "s", "org.freedesktop.DBus")
                          + dbus_string_field(3, "s", "NameAcquired", last=True))


def calls(data):
    """The serials of the whole method calls at the start of `data`, and the rest of it."""
    serials = []
    while len(data) >= 16:
        body, serial, fields = struct.unpack_from("<III", data, 4)
        total = 16 + fields + (-(16 + fields) % 8) + body
        if len(data) < total:
            break
        if data[1] == 1:
            serials.append(serial)
        data = data[total:]
    return serials, data


def stalling_bus(path, after):
    """A bus that answers the first connection in full (the program's probe: Hello, then
    NameHasOwner as false), and on every later one (Qt's own, through the relay) does `after`:
    "handshake" says nothing to its authentication, "hello" answers Hello and then nothing,
    "babble" answers Hello and then sends signals without end."""
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(16)

    def serve(connection, first):
        with connection:
            data = b""
            while b"BEGIN\r\n" not in data:
                chunk = connection.recv(4096)
                if not chunk:
                    return
                data += chunk
                if data.endswith(b"\r\n") and b"AUTH" in data and b"OK " not in data[-3:]:
                    if not first and after == "handshake":
                        continue
                    if data.rstrip().endswith(b"NEGOTIATE_UNIX_FD"):
                        connection.sendall(b"AGREE_UNIX_FD\r\n")
                    elif b"BEGIN" not in data:
                        connection.sendall(b"OK 0123456789abcdef0123456789abcdef\r\n")
            data = data.split(b"BEGIN\r\n", 1)[1]
            answered = 0
            while True:
                serials, data = calls(data)
                for serial in serials:
                    if answered == 0:
                        connection.sendall(dbus_reply(serial, "s", struct.pack("<I", 4) + b":1.1\0"))
                    elif first:
                        connection.sendall(dbus_reply(serial, "b", struct.pack("<I", 0)))
                    answered += 1
                while answered and not first and after == "babble":
                    try:
                        connection.sendall(BUS_SIGNAL)
                    except OSError:
                        return
                chunk = connection.recv(65536)
                if not chunk:
                    return
                data += chunk

    def take():
        first = True
        while True:
            try:
                connection = listener.accept()[0]
            except OSError:
                return
            threading.Thread(target=serve, args=(connection, first), daemon=True).start()
            first = False
    threading.Thread(target=take, daemon=True).start()
    return listener


def stopped_daemon(world):
    """A session dbus-daemon of its own, stopped once it listens; its address."""
    folder = os.path.join(world.run, "stopped")
    os.makedirs(folder)
    conf = os.path.join(folder, "session.conf")
    with open(conf, "w") as f:
        f.write(harness.desktop.SESSION_BUS_CONF.format(dir=folder))
    proc = world._spawn("stopped dbus-daemon", ["dbus-daemon", f"--config-file={conf}", "--nofork", "--print-address"],
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = proc.stdout.readline().strip()
    proc.stdout.close()
    if not address:
        raise Fault("the second dbus-daemon did not start")
    os.kill(proc.pid, signal.SIGSTOP)
    return address, proc


def start_until_window(world, program, case, extra_env, timeout=harness.WAIT):
    """Starts the program; returns it with its X window up, and how long that took."""
    started = time.monotonic()
    p = harness.Program(world, program, [], [], extra_env)
    world.programs.append(p)

    def window():
        p._died()
        return [str(w) for w in world.x.find(instance="znatokus") if w not in p.earlier]
    try:
        p.window = harness.wait_for(f"{case}: no window", window, timeout=timeout)[0]
    except Fault:
        if p.alive():
            p.report_state(f"{case}: no window within {timeout:.0f} s")
        p.kill()
        raise
    return p, time.monotonic() - started


def qt_version(program):
    """The release of the Qt the program runs with, from the library the loader picks."""
    linked = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    core = re.search(r"libQt6Core\.so\.6 => (\S+)", linked)
    found = re.search(r"\.so\.(\d+)\.(\d+)", os.path.realpath(core.group(1))) if core else None
    return tuple(int(n) for n in found.groups()) if found else None


class BusesTest(harness.DesktopTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        run = cls.world.run
        cls.deaf = os.path.join(run, "deaf")
        cls.addClassCleanup(deaf_listener(cls.deaf).close)
        cls.stopped, daemon = stopped_daemon(cls.world)
        cls.addClassCleanup(os.kill, daemon.pid, signal.SIGCONT)
        cls.stalling = {}
        for after in ("handshake", "hello", "babble"):
            cls.stalling[after] = os.path.join(run, f"stalls-{after}")
            stalling_bus(cls.stalling[after], after)
        cls.stalling["a11y"] = os.path.join(run, "stalls-a11y")
        stalling_bus(cls.stalling["a11y"], "hello")

    def test_silent_buses_cost_the_window_nothing(self):
        # The promise is counted from a start on the desktop's own answering buses, whose Qt's own
        # words on the way (here its plugin loader's, asked for) reach stderr.
        p, took = start_until_window(self.world, self.program, "with answering buses", {"QT_DEBUG_PLUGINS": "1"})
        with self.subTest("with answering buses"):
            harness.wait_for("the program said nothing of loading its platform plugin",
                             lambda: "libqxcb" in harness.read_text(p.log_path),
                             detail=lambda: repr(p.output()[-300:]))
            self.assertNotIn(NOTICE, p.output())
        p.kill()
        prompt = took + PROMISE + SPARE
        print(f"(the window is due within {prompt:.1f} s)", flush=True)
        deaf, stopped, stalling = self.deaf, self.stopped, self.stalling
        cases = [
            ("a session bus that stalls Qt's handshake after the probe",
             {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={stalling['handshake']}"}, None),
            ("a session bus that answers Qt's hello, then stalls",
             {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={stalling['hello']}"}, None),
            ("a session bus that answers Qt's hello, then babbles",
             {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={stalling['babble']}"}, None),
            ("AT_SPI_BUS_ADDRESS at a bus that answers Qt's hello, then stalls (if Qt waits)",
             {"AT_SPI_BUS_ADDRESS": f"unix:path={stalling['a11y']}"}, None),
            ("a session bus that never answers", {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={deaf}"}, None),
            ("a stopped session dbus-daemon", {"DBUS_SESSION_BUS_ADDRESS": stopped}, None),
            ("AT_SPI_BUS_ADDRESS at a bus that never answers", {"AT_SPI_BUS_ADDRESS": f"unix:path={deaf}"}, None),
            ("AT_SPI_BUS_ADDRESS at a stopped dbus-daemon", {"AT_SPI_BUS_ADDRESS": stopped}, None),
            ("the root window's AT_SPI_BUS at a bus that never answers", {}, f"unix:path={deaf}"),
            ("the root window's AT_SPI_BUS at a stopped dbus-daemon", {}, stopped),
        ]
        for case, extra_env, root in cases:
            with self.subTest(case):
                if root:
                    self.world.xprop("-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", root)
                try:
                    self.comes_up_and_answers(case, extra_env, prompt)
                finally:
                    if root:
                        self.world.xprop("-root", "-remove", "AT_SPI_BUS")

    def comes_up_and_answers(self, case, extra_env, prompt):
        """Starts the program, which must show its window within `prompt` seconds, say once why
        the screen reader is out (where Qt waited on the bus: a bus that stalls only calls Qt has
        not made costs nothing yet), and still close when asked."""
        p, took = start_until_window(self.world, self.program, case, extra_env, timeout=prompt + harness.WAIT)
        self.assertLessEqual(took, prompt, "seconds until the window came up")
        # Openbox's close binding sends WM_DELETE_WINDOW: only a program whose events flow ends.
        self.world.xdotool("windowactivate", "--sync", p.window)
        self.world.xdotool("key", "alt+F4")
        self.assertEqual(p.wait_exit("after alt+F4"), 0, "exit status")
        told = [line for line in p.output().splitlines() if NOTICE in line]
        due = 0 if "(if Qt waits)" in case else 1
        self.assertTrue(due <= len(told) <= 1 and all(t.startswith("znatokus: ") and t.endswith(NOTICE) for t in told),
                        f"expected one line \"znatokus: ... {NOTICE}\" on stderr, got {p.output()!r}")

    def test_answering_buses_say_nothing(self):
        # The desktop's own buses answer: the screen reader's registry finds the program, and
        # nothing is said about a silent bus.
        p = self.launch()
        self.assertNotIn(NOTICE, p.output())

    def test_second_screen(self):
        """DISPLAY names the second screen of a server of two: the root window read before Qt is that
        screen's, whose AT_SPI_BUS names a bus that never answers (the first screen's names none).
        The server keeps its properties between clients (-noreset)."""
        number = next(n for n in range(7000, 8000)
                      if not any(os.path.exists(p) for p in (f"/tmp/.X{n}-lock", f"/tmp/.X11-unix/X{n}")))
        server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "640x480x24", "-screen", "1", "800x600x24",
                                   "-nolisten", "tcp", "-noreset"], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            harness.wait_for("the two-screen Xvfb did not come up",
                             lambda: os.path.exists(f"/tmp/.X11-unix/X{number}") or server.poll() is not None)
            display = f":{number}.1"
            harness.sh("xprop", "-display", display, "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS",
                       f"unix:path={self.deaf}")
            p = harness.Program(self.world, self.program, [], [], {"DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": ""})
            self.world.programs.append(p)
            told = harness.wait_for("on the second screen, nothing said of its silent accessibility bus",
                                    lambda: NOTICE in p.output() or not p.alive(), detail=lambda: repr(p.output()))
            self.assertTrue(told and self.deaf in p.output(), f"on the second screen: {p.output()!r}")
        finally:
            server.terminate()
            server.wait()

    def test_reader_through_root_window(self):
        """No session bus, and the root window names the desktop's accessibility bus: the screen
        reader finds the program there, and no bus is said to be silent."""
        # Qt 6.4's bridge drops the news that it is enabled when it learns of the bus that early.
        if (qt_version(self.program) or (0, 0)) <= (6, 4):
            self.skipTest("Qt 6.4: a screen reader reached only through the root window is not found")
        world = self.world
        world.xprop("-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", world.atspi_address)
        self.addCleanup(world.xprop, "-root", "-remove", "AT_SPI_BUS")
        bus = world.env.pop("DBUS_SESSION_BUS_ADDRESS")
        try:
            p = harness.Program(world, self.program, [], [], {})
        finally:
            world.env["DBUS_SESSION_BUS_ADDRESS"] = bus
        world.programs.append(p)
        p.wait_ready()
        self.assertNotIn(NOTICE, p.output(), "through the root window")


if __name__ == "__main__":
    harness.main()
