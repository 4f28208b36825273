"""Another user of the same machine (a lab server with thin clients, ssh -X) against a pupil's
quiz: the attacker runs as `nobody`, the pupil as the test's own user. Taking the name a quiz is
found by first must not keep the pupil's quiz from opening, nor hand the squatter anything; a
connection of another user must not bring the quiz forward nor end a launch; a flood of them must
not slow the quiz's answer to a key; a quiz out of file descriptors must not spin. Another user's
own start gets a quiz of its own."""

import os
import resource
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import Xlib.X
import Xlib.Xatom
import Xlib.XK
import Xlib.display
import Xlib.ext.xtest

import harness
from harness import Fault
import test_single_instance as single

ATTACKER = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]

# The attacker's side, run as nobody: argv is what to do and the socket's address, "@" for an
# abstract name's leading NUL.
ATTACK = r"""
import os, select, socket, sys, time
what, address = sys.argv[1], sys.argv[2]
address = "\0" + address[1:] if address.startswith("@") else address

def connect(blocking=True):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.setblocking(blocking)
    s.connect(address)
    return s

def until_closed(s, bound=60):
    s.settimeout(bound)
    try:
        while s.recv(4096):
            pass
    except ConnectionResetError:
        pass
    print("closed", flush=True)

if what == "squat":
    # Holds the name, takes every connection in and counts what it is sent, until stdin closes.
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(address)
    listener.listen(64)
    print("ready", flush=True)
    taken, peers = 0, []
    while True:
        ready = select.select([listener, sys.stdin] + peers, [], [])[0]
        if sys.stdin in ready and not sys.stdin.readline():
            break
        if listener in ready:
            peers.append(listener.accept()[0])
        for peer in [p for p in ready if p in peers]:
            data = peer.recv(4096)
            taken += len(data)
            if not data:
                peers.remove(peer)
                peer.close()
    print(taken, flush=True)
elif what == "ask":
    # One request, as a second start would send it; then waits for the quiz to close.
    s = connect()
    try:
        s.sendall(sys.argv[3].encode() + b"\n")
        s.shutdown(socket.SHUT_WR)
    except OSError:
        pass                # closed already, before reading
    until_closed(s)
elif what == "hold":
    s = connect()
    print("connected", flush=True)
    until_closed(s)
elif what == "flood":
    # Connections as fast as they go, each with the request given, for the seconds given.
    end, made = time.monotonic() + float(sys.argv[3]), 0
    request = sys.argv[4].encode()
    while time.monotonic() < end:
        try:
            s = connect(blocking=False)
            if request:
                s.send(request)
            made += 1
            s.close()
        except OSError:
            pass
    print(made, flush=True)
"""

# The quiz answers a key within a frame of what it takes on a quiet desktop.
FRAME = 1 / 60
FLOOD_SECONDS = 3
KEYS = 15


def attack(*args):
    return subprocess.Popen(ATTACKER + [sys.executable, "-c", ATTACK, *args], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True, start_new_session=True, cwd="/")


def line_of(attacker, what):
    """The attacker's next line of output, waited for with the usual bound."""
    ready = select.select([attacker.stdout], [], [], harness.WAIT)[0]
    line = attacker.stdout.readline().strip() if ready else ""
    if not line:
        raise Fault(f"the attacker did not report {what} (status {attacker.poll()})")
    return line


def printable(address):
    return "@" + address[1:] if address.startswith("\0") else address


class Keys:
    """The pupil's keys to the quiz, each timed until the quiz has taken it: Qt writes the key's
    time into the window's _NET_WM_USER_TIME as it handles it."""

    def __init__(self, world, window):
        self.display = Xlib.display.Display(world.display)
        named = world.x.cardinals(window, "_NET_WM_USER_TIME_WINDOW")
        self.target = self.display.create_resource_object("window", named[0] if named else int(window))
        self.target.change_attributes(event_mask=Xlib.X.PropertyChangeMask)
        self.atom = self.display.intern_atom("_NET_WM_USER_TIME")
        # The server's time before each key, which the key's own comes after.
        self.clock = self.display.screen().root.create_window(-1, -1, 1, 1, 0, 0, Xlib.X.InputOnly,
                                                              event_mask=Xlib.X.PropertyChangeMask)
        # Shift alone: the quiz takes the key and does nothing with it.
        self.key = self.display.keysym_to_keycode(Xlib.XK.string_to_keysym("Shift_L"))
        self.display.sync()

    def close(self):
        self.display.close()

    def median(self, count=KEYS):
        taken = []
        for _ in range(count):
            start = time.monotonic()
            self.clock.change_property(Xlib.Xatom.WM_NAME, Xlib.Xatom.STRING, 8, b"", mode=Xlib.X.PropModeAppend)
            Xlib.ext.xtest.fake_input(self.display, Xlib.X.KeyPress, self.key)
            Xlib.ext.xtest.fake_input(self.display, Xlib.X.KeyRelease, self.key)
            self.display.flush()
            self._wait_taken(start + harness.WAIT)
            taken.append(time.monotonic() - start)
        return statistics.median(taken)

    def _wait_taken(self, deadline):
        before = None
        while True:
            while self.display.pending_events():
                event = self.display.next_event()
                if event.type != Xlib.X.PropertyNotify:
                    continue
                if event.window.id == self.clock.id:
                    before = event.time
                elif event.atom == self.atom and before is not None:
                    # Another writer (a coming forward) leaves a time of its own, not one just after.
                    value = self.target.get_full_property(self.atom, Xlib.Xatom.CARDINAL)
                    if value and (value.value[0] - before) % 2 ** 32 < 60000:
                        return
            left = deadline - time.monotonic()
            if left <= 0:
                raise Fault(f"the quiz did not take a key within {harness.WAIT:.0f} s")
            select.select([self.display], [], [], left)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def under_ubsan(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return any("libubsan" in line for line in maps)


def own_home():
    home = tempfile.mkdtemp(prefix="znatokus-nobody-")
    shutil.chown(home, "nobody", "nogroup")
    return home


def abstract_name(quiz):
    """The one abstract name the quiz listens on."""
    names = [a for a in single.listening_addresses(quiz.proc.pid) if a.startswith("\0")]
    if len(names) != 1:
        raise Fault(f"the quiz without a runtime folder listens on {names!r}, not on one abstract name")
    return names[0]


class AttacksTest(harness.DesktopTest):
    """The pupil's quiz against another user. Where the session has no runtime folder the quiz
    is found by an abstract name, which another user can reach; the runtime folder's socket is
    the pupil's alone.

    The tests are numbered: one quiz goes through them in that order, as it did before they were
    tests of their own."""
    shared_start = {"extra_env": {"XDG_RUNTIME_DIR": ""}}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.launcher = harness.Launcher(cls.world.display)
        cls.addClassCleanup(cls.launcher.close)

    def setUp(self):
        super().setUp()
        self.pupil = self.shared
        self.name = abstract_name(self.pupil)

    def tearDown(self):
        if not self.pupil.killed:
            self.assertTrue(self.pupil.alive(), "the pupil's quiz is still running")
        super().tearDown()

    def test_1_steer(self):
        """Forged requests of another user: a startup id with the latest time there is, which would
        pass any focus-stealing prevention, and one naming another program's launch."""
        forged = ["DESKTOP_STARTUP_ID=forged_TIME4294967295", "DESKTOP_STARTUP_ID=another-programs-launch_TIME1"]
        with single.covered(self.world) as covering:
            for request in forged:
                attacker = attack("ask", printable(self.name), request)
                try:
                    line_of(attacker, "that the quiz closed its connection")
                finally:
                    harness.stop_group(attacker)
            single.wm_caught_up(self.world)
            self.assertEqual(self.world.x.active(), covering, "the active window after another user's requests")
        self.launcher.display.sync()
        heard = [m for m in self.launcher.messages() if "forged" in m or "another-programs-launch" in m]
        self.assertEqual(heard, [], "startup messages sent for another user's requests")

    def test_2_stall(self):
        """Another user's connections as fast as two processes make them: the quiz still answers the
        pupil's keys within a frame, and neither it nor the X server nor the window manager is kept
        busy by them."""
        self.world.xdotool("windowactivate", "--sync", self.pupil.window)
        desktop = {name: proc.pid for name, proc in self.world.procs if name in ("Xvfb", "openbox", self.world.wm)}
        desktop["the quiz"] = self.pupil.proc.pid
        keys = Keys(self.world, self.pupil.window)
        try:
            quiet = keys.median()
            before, start = {what: cpu_seconds(pid) for what, pid in desktop.items()}, time.monotonic()
            flooders = [attack("flood", printable(self.name), str(FLOOD_SECONDS), request)
                        for request in ("", "DESKTOP_STARTUP_ID=flood_TIME4294967295\n")]
            try:
                loaded = keys.median()
                made = sum(int(line_of(f, "how many connections it made")) for f in flooders)
            finally:
                for f in flooders:
                    harness.stop_group(f)
            elapsed = time.monotonic() - start
            busy = {what: (cpu_seconds(pid) - before[what]) / elapsed for what, pid in desktop.items()}
        finally:
            keys.close()
        print(f"(a key taken in {quiet * 1000:.1f} ms on a quiet desktop, in {loaded * 1000:.1f} ms while another "
              f"user connected {made / elapsed:.0f} times a second)", flush=True)
        self.assertTrue(loaded <= quiet + FRAME, f"a key is taken in {loaded * 1000:.1f} ms (median) under another "
                        f"user's flood of connections, {quiet * 1000:.1f} ms without it")
        self.assertTrue(sum(busy.values()) < 0.25, "the share of a processor another user's flood of connections "
                        "kept busy: " + ", ".join(f"{what} {share:.0%}" for what, share in busy.items()))

    def test_3_out_of_files(self):
        """At its descriptor limit, a connection waits in the queue and the socket stays ready: the
        quiz must not try it again and again, and must take connections in once it has room."""
        pid = self.pupil.proc.pid
        if under_ubsan(pid):
            # UBSan proves an object's vtable readable by writing it into a pipe of its own. With no
            # descriptor free that fails, and it reports the first unseen dynamic type as a fault.
            self.skipTest("UBSan's type check needs free descriptors; the build without sanitizers runs this")
        # Once a connection of now has been taken in, all before it have: the queue is empty.
        prober = attack("ask", printable(self.name), "")
        try:
            line_of(prober, "that the quiz took its connection in")
        finally:
            harness.stop_group(prober)
        soft, hard = resource.prlimit(pid, resource.RLIMIT_NOFILE)
        used = {int(fd) for fd in os.listdir(f"/proc/{pid}/fd")}
        resource.prlimit(pid, resource.RLIMIT_NOFILE, (min(set(range(len(used) + 1)) - used), hard))
        holder = None
        try:
            holder = attack("hold", printable(self.name))
            line_of(holder, "its connection")
            # A measure over a second, not a wait: a quiz that spins takes all of it.
            before, start = cpu_seconds(pid), time.monotonic()
            time.sleep(1)
            share = (cpu_seconds(pid) - before) / (time.monotonic() - start)
            self.assertTrue(share < 0.3, f"the quiz at its descriptor limit used {share:.0%} of a processor")
        finally:
            resource.prlimit(pid, resource.RLIMIT_NOFILE, (soft, hard))
        try:
            self.assertEqual(line_of(holder, "that the quiz closed its connection"), "closed",
                             "another user's connection once the quiz has descriptors again")
        finally:
            harness.stop_group(holder)

    def test_4_another_users_start(self):
        """Another user's own start on the pupil's display: a quiz of its own, and no word about a name."""
        home = own_home()
        # A copy of its own: the build tree may lie where another user cannot reach it.
        copy = os.path.join(home, "znatokus")
        shutil.copy(self.program, copy)
        shutil.chown(copy, "nobody", "nogroup")
        env = {"DISPLAY": self.world.display, "HOME": home, "PATH": os.environ["PATH"], "LANG": "C.UTF-8",
               "DBUS_SESSION_BUS_ADDRESS": "disabled:", "NO_AT_BRIDGE": "1", **harness.sanitizer_env()}
        log_path = os.path.join(self.world.dir, "another-user.log")
        try:
            with open(log_path, "w") as log:
                other = subprocess.Popen(ATTACKER + [copy], env=env, stdout=log, stderr=subprocess.STDOUT,
                                         start_new_session=True, cwd="/")
            try:
                def own_window():
                    if other.poll() is not None:
                        raise Fault(f"another user's start ended with status {other.returncode}: "
                                    f"{harness.read_text(log_path)!r}")
                    x = self.world.x
                    return [w for w in x.find(instance="znatokus") if x.pid(w) == other.pid]
                harness.wait_for("another user's start showed no window of its own", own_window)
                said = [line for line in harness.read_text(log_path).splitlines()
                        if line.startswith("znatokus:")]
                self.assertEqual(said, [], "what another user's start said")
                self.assertTrue(self.pupil.alive(), "the pupil's quiz ended when another user started one")
            finally:
                harness.stop_group(other)
        finally:
            shutil.rmtree(home, ignore_errors=True)

    def test_5_squat(self):
        """The name taken by another user before the pupil starts: the quiz opens all the same, says
        so in one line where the name was its way, and the squatter learns nothing."""
        self.pupil.kill()
        forms = [("a session without a runtime folder", {"XDG_RUNTIME_DIR": ""}, 1),
                 ("a session with its runtime folder", {}, 0)]
        for form, env, lines in forms:
            with self.subTest(form):
                squatter = attack("squat", printable(self.name))
                self.addCleanup(harness.stop_group, squatter)
                line_of(squatter, "that it holds the name")
                startup_id = self.launcher.new_id("znatokus-squatted")
                p = self.launch(extra_env=dict(env, DESKTOP_STARTUP_ID=startup_id))
                said = [line for line in p.output().splitlines() if line.startswith("znatokus: ")]
                self.assertEqual(len(said), lines, f"lines on stderr about the name ({said!r})")
                self.assertTrue(all(line.count(".") == 1 and line.endswith(".") for line in said),
                                f"not one sentence: {said!r}")
                p.kill()
                squatter.stdin.close()
                self.assertEqual(line_of(squatter, "what it was sent"), "0", "bytes the squatter was sent")
                harness.stop_group(squatter)


if __name__ == "__main__":
    harness.main()
