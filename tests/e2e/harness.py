"""A private desktop for one end-to-end test: Xvfb, openbox, a session bus with
the accessibility bus, and the program under test, all torn down at the end.

Every wait polls with a generous bound and names what did not appear, so a slow
machine only makes a test slower, never wrong.
"""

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


def run(test):
    """Entry point of a test script: test(world, program, checks) in a fresh world."""
    program = os.path.abspath(sys.argv[1])
    checks = Checks()
    world = World()
    try:
        with world:
            test(world, program, checks)
    except Fault as fault:
        checks.faults.append(str(fault))
        print(f"FAULT: {fault}", flush=True)
    except Exception:
        traceback.print_exc()
        checks.faults.append("the test itself broke (traceback above)")
    if checks.faults:
        for p in world.programs:
            if p.tail:
                print(f"\n--- output of {' '.join(p.proc.args)}:\n{p.tail}")
        print(f"\n{len(checks.faults)} fault(s):", *(f"  - {f}" for f in checks.faults), sep="\n")
        sys.exit(1)
    print("all checks passed")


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


class World:
    """Xvfb + openbox + D-Bus + AT-SPI, private to this process."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="znatokus-e2e-")
        self.procs = []        # (name, Popen), torn down in reverse order
        self.env = {}
        self.programs = []

    # -- set-up ---------------------------------------------------------------

    def __enter__(self):
        try:
            self._make_home()
            self._start_x()
            self._start_dbus()
            self._start_atspi()
            self._start_wm()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _make_home(self):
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
        self.env = base

    def _spawn(self, name, args, **kw):
        proc = subprocess.Popen(args, env=self.env, start_new_session=True, **kw)
        self.procs.append((name, proc))
        return proc

    def _start_x(self):
        read_fd, write_fd = os.pipe()
        log = open(os.path.join(self.dir, "xvfb.log"), "w")
        self._spawn("Xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp", "-noreset"],
                    pass_fds=(write_fd,), stdout=log, stderr=log)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number.isdigit():
            raise Fault("Xvfb did not report a display number (see xvfb.log)")
        self.display = f":{number}"
        self.env["DISPLAY"] = self.display

    def _start_dbus(self):
        conf = os.path.join(self.dir, "session.conf")
        with open(conf, "w") as f:
            f.write(SESSION_BUS_CONF.format(dir=os.path.join(self.dir, "run")))
        proc = self._spawn("dbus-daemon", ["dbus-daemon", f"--config-file={conf}", "--nofork",
                                           "--print-address"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = proc.stdout.readline().strip()
        if not address:
            raise Fault("the private D-Bus session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_atspi(self):
        log = open(os.path.join(self.dir, "atspi.log"), "w")
        self._spawn("at-spi-bus-launcher", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                    stdout=log, stderr=log)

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
        rc = os.path.join(self.dir, "rc.xml")
        with open(rc, "w") as f:
            f.write(OPENBOX_RC)
        log = open(os.path.join(self.dir, "openbox.log"), "w")
        self._spawn("openbox", ["openbox", "--config-file", rc, "--sm-disable"], stdout=log, stderr=log)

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

    # -- tear-down ------------------------------------------------------------

    def __exit__(self, *exc):
        for program in self.programs:
            program.kill()
        for name, proc in reversed(self.procs):
            _stop_group(proc)
        self.procs.clear()
        if os.environ.get("ZNATOKUS_E2E_KEEP"):
            print(f"(the private desktop's logs stay in {self.dir})")
        else:
            shutil.rmtree(self.dir, ignore_errors=True)
        return False

    # -- the program ----------------------------------------------------------

    def launch(self, program, args=(), wrapper=(), extra_env=None):
        """Starts the program and waits for its X window and its AT-SPI application."""
        p = Program(self, program, list(args), list(wrapper), extra_env or {})
        self.programs.append(p)
        p.wait_ready()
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


def _sanitizer_env():
    # Under a real X server two things are not ours to fix: LeakSanitizer cannot attribute what
    # X and D-Bus leave allocated (leaks are the offscreen tests' job), and libxkbcommon-x11
    # hands strndup() unterminated xcb buffers, which strict string checks take for overflows.
    # Every other ASan/UBSan finding stays fatal.
    opts = os.environ.get("ASAN_OPTIONS", "")
    opts = re.sub(r"(^|:)(detect_leaks|strict_string_checks)=\d", "", opts).strip(":")
    return {"ASAN_OPTIONS": (opts + ":" if opts else "") + "detect_leaks=0:strict_string_checks=0"}


class Program:
    """The program under test in a world; its X window and its AT-SPI application."""

    def __init__(self, world, program, args, wrapper, extra_env):
        self.world = world
        env = dict(world.env)
        env.update(_sanitizer_env())
        for key in ("UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        env.update(extra_env)
        self.log_path = os.path.join(world.dir, f"program-{len(world.programs)}.log")
        self.log = open(self.log_path, "w")
        self.earlier = subprocess.run(["xdotool", "search", "--classname", "^znatokus$"], env=world.env,
                                      capture_output=True, text=True).stdout.split()
        self.proc = subprocess.Popen(wrapper + [program] + args, env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.window = None
        self.app = None
        self.tail = ""

    def output(self):
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            return f.read()[-4000:]

    def alive(self):
        return self.proc.poll() is None

    def _died(self):
        if not self.alive():
            raise Fault(f"the program ended early with status {self.proc.returncode}; its output:\n"
                        f"{self.output()}")

    def wait_ready(self):
        def windows(*extra):
            return subprocess.run(["xdotool", "search", *extra, "--classname", "^znatokus$"], env=self.world.env,
                                  capture_output=True, text=True).stdout.split()

        def window():
            self._died()
            fresh = [w for w in windows("--onlyvisible") if w not in self.earlier]
            return fresh[0] if fresh else None
        self.window = wait_for("no mapped X window of class znatokus appeared", window)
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
        self.app = wait_for(f"no AT-SPI application of pid {pid} with a window named {TITLE!r} appeared",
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
        if not self.log.closed:
            self.tail = self.output().strip()
            self.log.close()
