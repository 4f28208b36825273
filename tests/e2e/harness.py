"""A private desktop for one end-to-end test: Xvfb, openbox, a session bus with
the accessibility bus, and the program under test, all torn down at the end:
on a fault, on SIGTERM, and through a guardian process even when the test is
killed outright (CTest's timeout sends SIGKILL to the test and all its children).

Every wait polls with a generous bound and names what did not appear, so a slow
machine only makes a test slower, never wrong.

ZNATOKUS_E2E_DIR names the folder for the desktops' own folders (the build tree's,
when CTest runs the test); ZNATOKUS_E2E_KEEP=1 keeps them for a look at their logs.
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

WAIT = 60.0          # seconds for anything the program or the desktop must show
POLL = 0.05

TITLE = "Знатокус        9 класс"
NOTICE_TITLE = "Внимание!"
CLIENT_X, CLIENT_Y, CLIENT_W, CLIENT_H = 111, 109, 735, 421


class Fault(Exception):
    """What the program did differs from what it must do."""


class Terminated(BaseException):
    """SIGTERM arrived: unwinds the test so that its world is torn down on the way out."""


def wait_for(what, probe, timeout=WAIT, detail=None):
    """Polls probe() until it returns something truthy and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            extra = f" ({detail()})" if detail else ""
            raise Fault(f"{what} within {timeout:.0f} s{extra}")
        time.sleep(POLL)


class Checks:
    """Collects faults so that one program start can report several of them."""

    def __init__(self):
        self.faults = []

    def expect(self, ok, message):
        if not ok:
            self.faults.append(message)
            print(f"FAULT: {message}", flush=True)
        return ok

    def equal(self, observed, expected, what):
        return self.expect(observed == expected, f"{what}: expected {expected!r}, observed {observed!r}")

    def conclude(self):
        """The verdict, last: every fault again under one count and status 1, or the all-clear."""
        if self.faults:
            print(f"\n{len(self.faults)} fault(s):", *(f"  - {f}" for f in self.faults), sep="\n")
            sys.exit(1)
        print("all checks passed")


def run(test, **desktop):
    """Entry point of a test script: test(world, program, checks) in a fresh world
    (World's keywords choose its window manager, screen size and dots per inch)."""
    program = os.path.abspath(sys.argv[1])
    checks = Checks()
    world = World(**desktop)
    try:
        with world:
            test(world, program, checks)
    except Fault as fault:
        checks.faults.append(str(fault))
        print(f"FAULT: {fault}", flush=True)
    except Terminated:
        checks.faults.append("the test was terminated (SIGTERM) before it was done")
        print(f"FAULT: {checks.faults[-1]}", flush=True)
    except Exception:
        traceback.print_exc()
        checks.faults.append("the test itself broke (traceback above)")
    if checks.faults:
        for number, p in enumerate(world.programs, 1):
            print(f"\n--- output of start {number}, {' '.join(p.proc.args)} (status {p.proc.returncode}):\n"
                  f"{p.tail or '(nothing)'}")
        for name, text in world.logs.items():
            if text:
                print(f"\n--- {name}:\n{text}")
    checks.conclude()


def each_case(world, checks, program, cases, body):
    """For every (name, args, *rest) of cases, a fresh start of the program with args and
    body(program, name, *rest): a fault fails that case by name, and the next case still runs."""
    for name, args, *rest in cases:
        p = None
        try:
            p = world.launch(program, args)
            body(p, name, *rest)
        except Fault as fault:
            checks.expect(False, f"{name}: {fault}")
        finally:
            if p is not None:
                p.kill()


def sh(*args, env=None, check=True):
    done = subprocess.run(args, env=env, capture_output=True, text=True, timeout=WAIT)
    if check and done.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout></theme>
  <desktops><number>1</number></desktops>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
  </mouse>
</openbox_config>
"""

# A bus of our own, so that nothing of the host's session is reached or activated.
SESSION_BUS_CONF = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


# Every process of a world carries this in its environment, so that whatever it started
# (the accessibility bus's own daemons too) is found and ended with it.
WORLD_MARK = "ZNATOKUS_E2E_WORLD"
LOGS = {"xvfb.log": "Xvfb's output", "atspi.log": "the AT-SPI launcher's output", "openbox.log": "openbox's output",
        "wm.log": "the other window manager's output"}
# The longest socket path a world makes below its folder (the AT-SPI bus's), and Linux's limit.
SOCKET_TAIL, SOCKET_MAX = len("/run/at-spi/bus_9999"), 107

_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def _with_parent():
    """preexec_fn: the child gets SIGTERM should the harness die without its tear-down."""
    parent = os.getpid()

    def arm():
        _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
        if os.getppid() != parent:      # the harness died before the line above
            os.kill(os.getpid(), signal.SIGTERM)
    return arm

# Window managers other than openbox, each on the private Xvfb: the command and what it needs
# in its environment. "mutter-wayland" is a Wayland session instead: headless mutter with the
# Xwayland it starts, and no Xvfb.
WINDOW_MANAGERS = {
    "mutter": (["mutter", "--x11", "--sm-disable"], {}),
    # Without compositing kwin spares the software renderer; its shortcuts need kglobalaccel,
    # which is not there.
    "kwin": (["kwin_x11", "--replace"], {"KWIN_COMPOSE": "N"}),
    "xfwm4": (["xfwm4", "--compositor=off", "--sm-client-disable"], {}),
    "icewm": (["icewm", "--replace"], {}),
}


class World:
    """Xvfb + openbox + D-Bus + AT-SPI, private to this process."""

    def __init__(self, base=None, wm="openbox", screen="1024x768", dpi=None):
        self.wm, self.screen_size, self.dpi = wm, screen, dpi
        base = base or os.environ.get("ZNATOKUS_E2E_DIR") or None
        if base:
            os.makedirs(base, exist_ok=True)
        name = os.path.splitext(os.path.basename(sys.argv[0]))[0].removeprefix("test_") or "world"
        self.dir = tempfile.mkdtemp(prefix=f"{name}-", dir=base)
        self.procs = []        # (name, Popen), torn down in reverse order
        self.env = {}
        self.programs = []
        self.logs = {}         # what the desktop's own processes wrote, read before the folder goes
        self.guardian = None
        self._terminated = False

    # -- set-up ---------------------------------------------------------------

    def __enter__(self):
        self._previous_sigterm = signal.signal(signal.SIGTERM, self._on_sigterm)
        try:
            self._start_guardian()
            self._make_home()
            self._start_x()
            self._start_dbus()
            self._start_atspi()
            self._start_wm()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _on_sigterm(self, signum, frame):
        # Once: a second SIGTERM must not cut the tear-down that the first one started.
        if not self._terminated:
            self._terminated = True
            raise Terminated()

    def _start_guardian(self):
        # It outlives a harness killed outright, and then ends the world and removes its folder.
        # It is no child of ours (it forks away at once), so a kill of our process tree misses it.
        self.guardian = subprocess.Popen([sys.executable, "-B", os.path.abspath(__file__), "--guard", self.dir],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, start_new_session=True)
        self.guardian.wait()

    def _tell_guardian(self, line):
        try:
            self.guardian.stdin.write(f"{line}\n".encode())
            self.guardian.stdin.flush()
        except OSError:
            pass         # it is gone; the tear-down here is all there is

    def _make_home(self):
        if len(self.dir) + SOCKET_TAIL > SOCKET_MAX:
            raise Fault(f"the folder {self.dir} is too deep for the desktop's sockets ({SOCKET_MAX} bytes "
                        f"at most); name a shorter one in ZNATOKUS_E2E_DIR")
        for sub in ("home", "run", "config", "cache", "data"):
            os.makedirs(os.path.join(self.dir, sub), mode=0o700)
        base = {k: v for k, v in os.environ.items()
                if not k.startswith(("QT_", "DBUS_", "AT_SPI", "XDG_", "WAYLAND", "GTK_"))
                and k not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "DESKTOP_SESSION")}
        base.update(HOME=os.path.join(self.dir, "home"),
                    XDG_RUNTIME_DIR=os.path.join(self.dir, "run"),
                    XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                    XDG_CACHE_HOME=os.path.join(self.dir, "cache"),
                    XDG_DATA_HOME=os.path.join(self.dir, "data"),
                    NO_AT_BRIDGE="0", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        base[WORLD_MARK] = self.dir
        self.env = base

    def _spawn(self, name, args, log=None, env=None, **kw):
        if log:
            with open(os.path.join(self.dir, log), "w") as f:
                return self._spawn(name, args, env=env, stdout=f, stderr=f, **kw)
        proc = subprocess.Popen(args, env=env or self.env, start_new_session=True, preexec_fn=_with_parent(), **kw)
        self.procs.append((name, proc))
        return proc

    def _start_x(self):
        if self.wm == "mutter-wayland":
            return
        read_fd, write_fd = os.pipe()
        try:
            self._spawn("Xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.screen_size}x24",
                                 "-nolisten", "tcp", "-noreset"], log="xvfb.log", pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number.isdigit():
            raise Fault("Xvfb did not report a display number")
        self._tell_guardian(f"display {number} {self.procs[-1][1].pid}")
        self.display = f":{number}"
        self.env["DISPLAY"] = self.display
        if self.dpi:
            # As xrdb leaves it, and as desktops that scale their X clients set it.
            sh("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
               f"Xft.dpi:\t{self.dpi}\n", env=self.env)

    def _start_dbus(self):
        conf = os.path.join(self.dir, "session.conf")
        with open(conf, "w") as f:
            f.write(SESSION_BUS_CONF.format(dir=os.path.join(self.dir, "run")))
        proc = self._spawn("dbus-daemon", ["dbus-daemon", f"--config-file={conf}", "--nofork",
                                           "--print-address"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = proc.stdout.readline().strip()
        proc.stdout.close()
        if not address:
            raise Fault("the private D-Bus session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_atspi(self):
        self._spawn("at-spi-bus-launcher", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                    log="atspi.log")

        def address():
            out = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                                  "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                 env=self.env, capture_output=True, text=True, timeout=WAIT).stdout.strip()
            return out if out.startswith("unix:") else None
        # Only our reader gets the address in its environment: Qt 6.4 takes the bus from
        # AT_SPI_BUS_ADDRESS before it listens for the bridge's start and never registers.
        self.atspi_address = wait_for("the AT-SPI bus did not come up", address)
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.env["QT_ACCESSIBILITY"] = "1"

    def _start_wm(self):
        if self.wm != "openbox":
            self._start_other_wm()
            return
        rc = os.path.join(self.dir, "rc.xml")
        with open(rc, "w") as f:
            f.write(OPENBOX_RC)
        self._spawn("openbox", ["openbox", "--config-file", rc, "--sm-disable"], log="openbox.log")

        def managed():
            out = sh("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", env=self.env, check=False)
            return "window id" in out
        wait_for("openbox did not take over the screen (_NET_SUPPORTING_WM_CHECK)", managed)
        self._wait_wm_maps_windows()

    def _wait_wm_maps_windows(self):
        # A window manager announces itself before it has finished starting, and openbox loses a
        # window mapped in between for good: it stays unmapped. Its theme loads fonts, and where
        # fontconfig's cache is stale (a fresh system's first run) that takes seconds. So the
        # desktop counts as ready once a probe window of another client has really been mapped;
        # a probe that was lost is replaced by a new one, each given longer.
        deadline = time.monotonic() + WAIT
        patience = 1.0
        while True:
            probe = subprocess.Popen(["xmessage", "-name", "znatokus-wm-probe", "ready"], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
            try:
                wait_for("the probe window was not mapped", lambda: subprocess.run(
                    ["xdotool", "search", "--onlyvisible", "--classname", "^znatokus-wm-probe$"],
                    env=self.env, capture_output=True, text=True).stdout.split(),
                    timeout=min(patience, max(0.0, deadline - time.monotonic())))
                return
            except Fault:
                if time.monotonic() >= deadline:
                    raise Fault(f"the window manager mapped no window within {WAIT:.0f} s")
                patience *= 2
            finally:
                _stop_group(probe)

    def _start_other_wm(self):
        if self.wm == "mutter-wayland":
            self._start_wayland_session()
        else:
            args, extra = WINDOW_MANAGERS[self.wm]
            self._spawn(self.wm, args, log="wm.log", env=dict(self.env, **extra))

        def managed():
            out = sh("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", env=self.env, check=False)
            return "window id" in out
        # Some of them take a while on a loaded machine; the bound is generous.
        wait_for(f"{self.wm} did not take over the screen (_NET_SUPPORTING_WM_CHECK)", managed,
                 timeout=3 * WAIT)

    def _start_wayland_session(self):
        # Mutter names the Xwayland display it starts only to the command it runs for the session.
        found = os.path.join(self.dir, "session.env")
        self.env.update(XDG_SESSION_TYPE="wayland", WAYLAND_DISPLAY="wayland-znatokus")
        self._spawn("mutter", ["mutter", "--wayland", "--headless", "--virtual-monitor", self.screen_size,
                               "--wayland-display", self.env["WAYLAND_DISPLAY"], "--",
                               "sh", "-c", f'printf "%s\\n%s\\n" "$DISPLAY" "$XAUTHORITY" > {found}.new && '
                               f'mv {found}.new {found} && exec sleep infinity'],
                    log="wm.log")

        def session():
            if not os.path.exists(found):
                return None
            with open(found) as f:
                return f.read().split("\n")
        display, xauthority = wait_for("mutter did not start its Wayland session with Xwayland", session,
                                       timeout=3 * WAIT)[:2]
        self.display = display
        self.env.update(DISPLAY=display, XAUTHORITY=xauthority)

    # -- tear-down ------------------------------------------------------------

    def __exit__(self, *exc):
        self._terminated = True        # a SIGTERM now asks for nothing the tear-down does not do
        try:
            for program in self.programs:
                program.kill()
            for name, proc in reversed(self.procs):
                _stop_group(proc)
            self.procs.clear()
            for log, what in LOGS.items():
                path = os.path.join(self.dir, log)
                text = _read(path) if os.path.exists(path) else ""
                # -displayfd finds a free display by trying the taken ones; those tries are no news.
                self.logs[what] = "\n".join(line for line in text.splitlines()
                                            if not line.startswith("_XSERVTrans"))[-4000:]
        finally:
            # The guardian ends whatever is left of the world and removes its folder.
            if self.guardian:
                self._tell_guardian("done")
                self.guardian.stdin.close()
                self.guardian.stdout.read()        # its end: it closes this as it exits
                self.guardian.stdout.close()
            if os.environ.get("ZNATOKUS_E2E_KEEP"):
                print(f"(the private desktop's logs stay in {self.dir})")
            else:
                shutil.rmtree(self.dir, ignore_errors=True)
            signal.signal(signal.SIGTERM, self._previous_sigterm)
        return False

    # -- the program ----------------------------------------------------------

    def launch(self, program, args=(), wrapper=(), extra_env=None):
        """Starts the program and waits for its X window and its AT-SPI application."""
        p = Program(self, program, list(args), list(wrapper), extra_env or {})
        self.programs.append(p)
        try:
            p.wait_ready()
        except BaseException:
            p.kill()      # a start that failed must not linger into the next one
            raise
        return p

    def xdotool(self, *args):
        return sh("xdotool", *args, env=self.env)

    def xprop(self, *args):
        return sh("xprop", *args, env=self.env)

    def screenshot(self):
        from PIL import ImageGrab
        return ImageGrab.grab(xdisplay=self.display).convert("RGB")

    def atspi(self):
        """pyatspi, bound to this world's buses (one world per process)."""
        for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            os.environ[key] = self.env[key]
        os.environ["AT_SPI_BUS_ADDRESS"] = self.atspi_address
        import pyatspi
        return pyatspi


def _stop_group(proc):
    if proc.poll() is not None:
        return
    for sig, grace in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        try:
            proc.wait(grace)
            return
        except subprocess.TimeoutExpired:
            pass


def _members(world_dir):
    """Pids of the live processes that carry the world's mark in their environment."""
    mark = f"{WORLD_MARK}={world_dir}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if mark in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue          # gone meanwhile, or not ours to read
    return found


def _end_members(world_dir):
    """Ends every process of the world (SIGTERM, then SIGKILL); returns their names."""
    names = []
    for sig in (signal.SIGTERM, signal.SIGKILL):
        pids = _members(world_dir)
        for pid in pids:
            try:
                if sig == signal.SIGTERM:
                    with open(f"/proc/{pid}/comm") as f:
                        names.append(f.read().strip())
                os.kill(pid, sig)
            except OSError:
                continue
        deadline = time.monotonic() + 5
        while _members(world_dir) and time.monotonic() < deadline:
            time.sleep(POLL)
    return names


def _remove_x_files(told):
    """Removes the lock and socket of a display whose server was killed before it could."""
    for line in told:
        if line.startswith("display "):
            _, number, pid = line.split()
            lock = f"/tmp/.X{number}-lock"
            if _read(lock) == pid and not os.path.exists(f"/proc/{pid}"):
                for path in (f"/tmp/.X11-unix/X{number}", lock):
                    try:
                        os.remove(path)
                    except OSError:
                        pass


def _guard(world_dir):
    """The guardian: waits for the harness to go, then makes sure its world went with it."""
    if os.fork():
        os._exit(0)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    told = sys.stdin.read().splitlines()
    clean = "done" in told
    left = _end_members(world_dir)
    _remove_x_files(told)
    outputs = []
    if not clean:
        for name in sorted(os.listdir(world_dir)) if os.path.isdir(world_dir) else []:
            if name.startswith("program-"):
                with open(os.path.join(world_dir, name), errors="replace") as f:
                    outputs.append(f"--- {name}:\n{f.read()[-4000:].strip() or '(nothing)'}")
    if not os.environ.get("ZNATOKUS_E2E_KEEP"):
        shutil.rmtree(world_dir, ignore_errors=True)
    if not clean:
        try:
            print(f"harness guardian: the harness died without tearing down its desktop {world_dir}; "
                  f"ended {', '.join(left) or 'nothing'}", *outputs, sep="\n", file=sys.stderr, flush=True)
        except OSError:
            pass          # no one reads the test's output any more


def _sanitizer_env():
    # Under a real X server two things are not ours to fix: LeakSanitizer cannot attribute what
    # X and D-Bus leave allocated (leaks are the offscreen tests' job), and libxkbcommon-x11
    # hands strndup() unterminated xcb buffers, which strict string checks take for overflows.
    # Every other ASan/UBSan finding stays fatal.
    opts = os.environ.get("ASAN_OPTIONS", "")
    opts = re.sub(r"(^|:)(detect_leaks|strict_string_checks)=\d", "", opts).strip(":")
    return {"ASAN_OPTIONS": (opts + ":" if opts else "") + "detect_leaks=0:strict_string_checks=0"}


def _read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read().strip()
    except OSError as e:
        return f"({e.strerror})"


class Program:
    """The program under test in a world; its X window and its AT-SPI application."""

    def __init__(self, world, program, args, wrapper, extra_env):
        self.world = world
        self.path = os.path.realpath(program)
        env = dict(world.env)
        env.update(_sanitizer_env())
        for key in ("UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        env.update(extra_env)
        self.log_path = os.path.join(world.dir, f"program-{len(world.programs)}.log")
        self.earlier = subprocess.run(["xdotool", "search", "--classname", "^znatokus$"], env=world.env,
                                      capture_output=True, text=True).stdout.split()
        with open(self.log_path, "w") as log:
            self.proc = subprocess.Popen(wrapper + [program] + args, env=env, stdout=log, stderr=subprocess.STDOUT,
                                         start_new_session=True, preexec_fn=_with_parent())
        self.window = None
        self.app = None
        self.tail = ""
        self.killed = False

    def output(self):
        return _read(self.log_path)[-4000:]

    def alive(self):
        return self.proc.poll() is None

    def _died(self):
        if not self.alive():
            raise Fault(f"the program ended early with status {self.proc.returncode}; its output:\n"
                        f"{self.output()}")

    def _pids(self):
        """The program's own processes: itself, or what a wrapper such as strace started."""
        pids = []
        for entry in os.listdir("/proc"):
            try:
                if entry.isdigit() and os.getpgid(int(entry)) == self.proc.pid \
                        and os.readlink(f"/proc/{entry}/exe") == self.path:
                    pids.append(int(entry))
            except OSError:
                continue
        return pids or [self.proc.pid]

    def report_state(self, what):
        """Prints what the program is doing: its threads' stacks and its kernel state."""
        for pid in self._pids():
            state = (f"\n--- the program (pid {pid}) when {what}:\n"
                     f"/proc/{pid}/wchan: {_read(f'/proc/{pid}/wchan')}\n"
                     f"/proc/{pid}/status:\n{_read(f'/proc/{pid}/status')}\n")
            try:
                gdb = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-iex", "set debuginfod enabled off",
                                      "-ex", "thread apply all bt"], capture_output=True, text=True, timeout=WAIT * 2)
                stacks = f"{gdb.stdout.strip()}\n{gdb.stderr.strip()}".strip()
            except (OSError, subprocess.TimeoutExpired) as e:
                stacks = f"(gdb could not tell: {e})"
            print(f"{state}thread stacks (gdb):\n{stacks}", flush=True)

    def _wait_start(self, what, probe):
        try:
            return wait_for(what, probe)
        except Fault as fault:
            if self.alive():
                self.report_state(f"{what} within {WAIT:.0f} s")
                raise Fault(f"{fault}; what the program was doing is printed above") from None
            raise

    def wait_ready(self):
        def windows(*extra):
            return subprocess.run(["xdotool", "search", *extra, "--classname", "^znatokus$"], env=self.world.env,
                                  capture_output=True, text=True).stdout.split()

        def window():
            self._died()
            fresh = [w for w in windows("--onlyvisible") if w not in self.earlier]
            return fresh[0] if fresh else None
        self.window = self._wait_start("no mapped X window of class znatokus appeared", window)
        # The process that owns the window; under a wrapper such as strace it is not ours directly.
        pid = int(self.world.xprop("-id", self.window, "_NET_WM_PID").split("=")[1])

        pyatspi = self.world.atspi()

        def application():
            self._died()
            desktop = pyatspi.Registry.getDesktop(0)
            desktop.clear_cache()
            for app in list(desktop):
                try:
                    if app is not None and app.get_process_id() == pid and any(
                            top is not None and top.name == TITLE for top in list(app)):
                        return app
                except Exception:
                    continue      # an application that is just going away
            return None
        self.app = self._wait_start(f"no AT-SPI application of pid {pid} with a window named {TITLE!r} appeared",
                                    application)
        self.app.set_cache_mask(0)   # read everything afresh: we run no event loop to update a cache

    def wait_exit(self, what, timeout=WAIT):
        """Waits for the program to end; returns its exit status."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Fault(f"the program did not end {what} within {timeout:.0f} s")

    def kill(self):
        if self.alive():
            _stop_group(self.proc)
        if not self.killed:
            self.killed = True
            self.tail = self.output()


if __name__ == "__main__" and sys.argv[1:2] == ["--guard"]:
    _guard(sys.argv[2])
