"""A private desktop for one end-to-end test: Xvfb, openbox (or another window manager, or a
headless Wayland session), a session bus with the accessibility bus, and the programs under test.

Two folders per desktop: a short private one for what the desktop runs on (sockets, the runtime,
home and cache folders: a socket's path may be 107 bytes at most), made under $XDG_RUNTIME_DIR
or /tmp; and one for what is worth a look afterwards (logs, traces, transcripts), made in
ZNATOKUS_E2E_DIR (CTest names the build tree's) or under /tmp. ZNATOKUS_E2E_KEEP=1 keeps the latter.

isolate() runs the whole test in a PID namespace of its own: when the test ends, however it ends
(CTest's timeout kills with SIGKILL), the kernel ends every process it started, and a sweeper
left outside removes its private folder.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from .wait import WAIT, POLL, Fault, wait_for
from .x11 import X

# Set inside an isolated test: the private folder its desktops make theirs in.
RUNTIME_ENV = "ZNATOKUS_E2E_RUNTIME"
# Every process of a desktop carries this in its environment, so that whatever it started
# (the accessibility bus's own daemons too) is found and ended with it.
WORLD_MARK = "ZNATOKUS_E2E_WORLD"
LOGS = {"xvfb.log": "Xvfb's output", "atspi.log": "the AT-SPI launcher's output", "openbox.log": "openbox's output",
        "wm.log": "the other window manager's output"}
# The longest socket path a desktop makes below its private folder (the AT-SPI bus's), and Linux's limit.
SOCKET_TAIL, SOCKET_MAX = len("/run/at-spi/bus_9999"), 107


class Terminated(KeyboardInterrupt):
    """SIGTERM arrived: unwinds the test so that its world is torn down on the way out (as an
    interrupt, which unittest lets through rather than counting it as one test's error)."""


def sh(*args, env=None, check=True):
    done = subprocess.run(args, env=env, capture_output=True, text=True, timeout=WAIT)
    if check and done.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


# -- isolation --------------------------------------------------------------------

# Run by unshare as the namespace's first process: a /proc of its own, so that the pids the test
# sees are its children's, mounted where it cannot reach the namespace it came from (inside a
# chroot "/" is no mount point, and then /proc's own mount must be private).
_NAMESPACE_INIT = """
mount --make-rprivate / 2>/dev/null || mount --make-private /proc 2>/dev/null || exit 97
mount -t proc -o nosuid,nodev,noexec proc /proc || exit 97
exec "$@"
"""
_UNSHARE = ["unshare", "--pid", "--fork", "--kill-child", "--mount", "--propagation", "unchanged",
            "/bin/sh", "-c", _NAMESPACE_INIT, "namespace-init"]


def _runtime_base():
    base = os.environ.get("XDG_RUNTIME_DIR")
    return base if base and os.path.isdir(base) and os.access(base, os.W_OK) and len(base) < 40 else "/tmp"


def isolate():
    """Runs this script again in a PID namespace of its own, with a private folder that a sweeper
    outside removes once the namespace has ended. Call it first, before any other work; once
    inside, it returns at once. Where namespaces are not allowed (an unprivileged container) the
    test runs as it is, says so, and a SIGKILL may leave the desktop's grandchildren behind."""
    if os.environ.get(RUNTIME_ENV):
        return
    folder = tempfile.mkdtemp(prefix="znatokus-", dir=_runtime_base())
    read, write = os.pipe()
    if os.fork() == 0:
        try:
            _sweeper(folder, read, write)
        finally:
            os._exit(0)         # never on into the test's own code
    os.close(read)
    os.set_inheritable(write, True)
    env = dict(os.environ, **{RUNTIME_ENV: folder})
    command = [sys.executable, *sys.orig_argv[1:]]      # as started, before the script changed sys.argv
    probe = subprocess.run(_UNSHARE + ["true"], capture_output=True, text=True)
    if probe.returncode == 0:
        command = _UNSHARE + command
    else:
        print(f"(no PID namespace for this test, so a SIGKILL may leave its desktop's processes behind: "
              f"{probe.stderr.strip() or f'status {probe.returncode}'})", flush=True)
    sys.stdout.flush()
    sys.stderr.flush()
    os.execvpe(command[0], command, env)


def _sweeper(folder, read, write):
    """The forked sweeper: away from the test's process tree, it waits until the pipe's last
    writer (the test, in or out of its namespace) is gone, then removes what a desktop killed
    outright leaves: its X display's socket in /tmp, and the private folder."""
    os.close(write)
    if os.fork():
        os._exit(0)
    os.setsid()
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    while os.read(read, 4096):
        pass
    displays = _displays(folder)
    shutil.rmtree(folder, ignore_errors=True)
    _clear_displays(displays)
    os._exit(0)


def _displays(folder):
    """The X displays the desktops in `folder` took: (number, which lock file is theirs or "")."""
    displays = []
    for dirpath, _, names in os.walk(folder):
        if "display" in names:
            try:
                with open(os.path.join(dirpath, "display")) as f:
                    number, _, lock = f.read().partition("\n")
                displays.append((number.strip(), lock.strip()))
            except OSError:
                pass
    return displays


def _clear_displays(displays):
    """Removes the sockets no server answers on any more, and the desktops' own lock files."""
    # The kernel ends the namespace's processes just after its first one: a server may still be
    # going, or another may have taken its display since; either way its socket answers. One
    # without a lock (Xvfb here) may take a display whose lock is left, so the lock goes anyway.
    for number, lock in displays:
        socket_path = f"/tmp/.X11-unix/X{number}"
        try:
            wait_for(f"{socket_path} still answered", lambda: _gone_or_removed(socket_path), timeout=10)
        except Fault:
            pass
        lock_path = f"/tmp/.X{number}-lock"
        if lock and _identity(lock_path) == tuple(map(int, lock.split(":"))):
            try:
                os.remove(lock_path)
            except OSError:
                pass


def _gone_or_removed(path):
    """Removes a socket file that no server listens on any more; whether it is gone now."""
    import socket
    with socket.socket(socket.AF_UNIX) as probe:
        try:
            probe.connect(path)
            return False
        except ConnectionRefusedError:
            try:
                os.remove(path)
            except OSError:
                pass
            return True
        except OSError:
            return not os.path.exists(path)


def _identity(path):
    """What tells a file from a newer one of the same name: its inode and time; None if absent."""
    try:
        info = os.stat(path)
    except OSError:
        return None
    return info.st_ino, info.st_mtime_ns


def _locks():
    """The X display lock files in /tmp, by name, with their identities."""
    found = {}
    for name in os.listdir("/tmp"):
        if re.fullmatch(r"\.X\d+-lock", name) and (identity := _identity(os.path.join("/tmp", name))):
            found[name] = identity
    return found


def read_text(path):
    try:
        with open(path, errors="replace") as f:
            return f.read().strip()
    except OSError as e:
        return f"({e.strerror})"


# -- the desktop ------------------------------------------------------------------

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


def _parent_death_signal():
    """preexec_fn: the child gets SIGTERM should the harness die without its tear-down."""
    import ctypes
    libc = ctypes.CDLL(None, use_errno=True)
    parent = os.getpid()

    def arm():
        libc.prctl(1, signal.SIGTERM)        # PR_SET_PDEATHSIG
        if os.getppid() != parent:           # the harness died before the line above
            os.kill(os.getpid(), signal.SIGTERM)
    return arm


class World:
    """Xvfb + a window manager + D-Bus + AT-SPI, private to this process; one at a time."""

    def __init__(self, base=None, wm="openbox", screen="1024x768", dpi=None):
        self.wm, self.screen_size, self.dpi = wm, screen, dpi
        name = os.path.splitext(os.path.basename(sys.argv[0]))[0].removeprefix("test_") or "world"
        base = base or os.environ.get("ZNATOKUS_E2E_DIR") or None
        if base:
            os.makedirs(base, exist_ok=True)
        self.dir = tempfile.mkdtemp(prefix=f"{name}-", dir=base)            # logs
        self.run = tempfile.mkdtemp(prefix="w", dir=os.environ.get(RUNTIME_ENV) or _runtime_base())
        self.procs = []        # (name, Popen), torn down in reverse order
        self.env = {}
        self.programs = []
        self.logs = {}         # what the desktop's own processes wrote, read before the folder goes
        self.x = None
        self.display = None
        self._terminated = False

    # -- set-up ---------------------------------------------------------------

    def __enter__(self):
        self._previous_sigterm = signal.signal(signal.SIGTERM, self._on_sigterm)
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

    def _on_sigterm(self, signum, frame):
        # Once: a second SIGTERM must not cut the tear-down that the first one started.
        if not self._terminated:
            self._terminated = True
            raise Terminated()

    def _make_home(self):
        if len(self.run) + SOCKET_TAIL > SOCKET_MAX:
            raise Fault(f"the private folder {self.run} is too deep for the desktop's sockets "
                        f"({SOCKET_MAX} bytes at most); point XDG_RUNTIME_DIR at a shorter one")
        for sub in ("home", "run", "config", "cache", "data"):
            os.makedirs(os.path.join(self.run, sub), mode=0o700)
        base = {k: v for k, v in os.environ.items()
                if not k.startswith(("QT_", "DBUS_", "AT_SPI", "XDG_", "WAYLAND", "GTK_"))
                and k not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "DESKTOP_SESSION", RUNTIME_ENV)}
        base.update(HOME=os.path.join(self.run, "home"),
                    XDG_RUNTIME_DIR=os.path.join(self.run, "run"),
                    XDG_CONFIG_HOME=os.path.join(self.run, "config"),
                    XDG_CACHE_HOME=os.path.join(self.run, "cache"),
                    XDG_DATA_HOME=os.path.join(self.run, "data"),
                    NO_AT_BRIDGE="0", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        base[WORLD_MARK] = self.run
        self.env = base

    def _spawn(self, name, args, log=None, env=None, **kw):
        if log:
            with open(os.path.join(self.dir, log), "w") as f:
                return self._spawn(name, args, env=env, stdout=f, stderr=f, **kw)
        proc = subprocess.Popen(args, env=env or self.env, start_new_session=True,
                                preexec_fn=_parent_death_signal(), **kw)
        self.procs.append((name, proc))
        return proc

    def _connect(self):
        self.x = X(self.display, self.env.get("XAUTHORITY"))
        os.environ["DISPLAY"] = self.display

    def start_xvfb(self, name, screen, log=None, **kw):
        """Starts an X server of this world's and returns its display; the sweeper removes its
        socket should it be killed before it can."""
        read_fd, write_fd = os.pipe()
        try:
            # No lock file: a lock names its server by a pid, which means nothing in another PID
            # namespace, so servers there would take each other's locks for stale ones. The
            # display's abstract socket is what keeps two servers apart.
            # (-noreset: a server that resets as its last client leaves refuses the next for a moment.)
            self._spawn(name, ["Xvfb", "-displayfd", str(write_fd), "-nolock", "-screen", "0", f"{screen}x24",
                               "-nolisten", "tcp", "-noreset"], log=log, pass_fds=(write_fd,), **kw)
        finally:
            os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number.isdigit():
            raise Fault(f"{name} did not report a display number")
        folder = os.path.join(self.run, f"x{number}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "display"), "w") as f:
            f.write(f"{number}\n")
        return f":{number}"

    def _start_x(self):
        if self.wm == "mutter-wayland":
            return
        self.display = self.start_xvfb("Xvfb", self.screen_size, log="xvfb.log")
        self.env["DISPLAY"] = self.display
        self._connect()
        if self.dpi:
            # As xrdb leaves it, and as desktops that scale their X clients set it.
            self.x.set_resources(f"Xft.dpi:\t{self.dpi}\n")

    def _start_dbus(self):
        conf = os.path.join(self.run, "session.conf")
        with open(conf, "w") as f:
            f.write(SESSION_BUS_CONF.format(dir=os.path.join(self.run, "run")))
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
        if self.wm == "openbox":
            rc = os.path.join(self.run, "rc.xml")
            with open(rc, "w") as f:
                f.write(OPENBOX_RC)
            self._spawn("openbox", ["openbox", "--config-file", rc, "--sm-disable"], log="openbox.log")
            wait_for("openbox did not take over the screen (_NET_SUPPORTING_WM_CHECK)", self.x.managed)
            self._wait_wm_maps_windows()
            return
        if self.wm == "mutter-wayland":
            self._start_wayland_session()
        else:
            args, extra = WINDOW_MANAGERS[self.wm]
            self._spawn(self.wm, args, log="wm.log", env=dict(self.env, **extra))
        # Some of them take a while on a loaded machine; the bound is generous.
        wait_for(f"{self.wm} did not take over the screen (_NET_SUPPORTING_WM_CHECK)", self.x.managed,
                 timeout=3 * WAIT)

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
                wait_for("the probe window was not mapped", lambda: self.x.find(instance="znatokus-wm-probe"),
                         timeout=min(patience, max(0.0, deadline - time.monotonic())))
                return
            except Fault:
                if time.monotonic() >= deadline:
                    raise Fault(f"the window manager mapped no window within {WAIT:.0f} s")
                patience *= 2
            finally:
                stop_group(probe)

    def _start_wayland_session(self):
        # Mutter names the Xwayland display it starts only to the command it runs for the session.
        found = os.path.join(self.run, "session.env")
        self.env.update(XDG_SESSION_TYPE="wayland", WAYLAND_DISPLAY="wayland-znatokus")
        locks = _locks()
        mutter = self._spawn("mutter", ["mutter", "--wayland", "--headless", "--virtual-monitor", self.screen_size,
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
        self._leave_no_locks(mutter.pid, locks)
        self.display = display
        self.env.update(DISPLAY=display, XAUTHORITY=xauthority)
        self._connect()

    def _leave_no_locks(self, pid, before):
        """Mutter locks its Xwayland displays with files in /tmp that name it by its pid in this
        namespace, and may leave them when it is stopped. Mutters in other namespaces, where a live
        process may have that pid, take them for held: after some dozens of runs no display is
        left. These files, each known by its inode and time, go with the displays' sockets, at
        the tear-down or by the sweeper."""
        for name, identity in _locks().items() - before.items():
            try:
                with open(os.path.join("/tmp", name)) as f:
                    if f.read().strip() != str(pid):
                        continue
            except OSError:
                continue
            number = re.fullmatch(r"\.X(\d+)-lock", name).group(1)
            folder = os.path.join(self.run, f"x{number}")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "display"), "w") as f:
                f.write(f"{number}\n{identity[0]}:{identity[1]}\n")

    # -- tear-down ------------------------------------------------------------

    def __exit__(self, *exc):
        self._terminated = True        # a SIGTERM now asks for nothing the tear-down does not do
        try:
            for program in self.programs:
                program.kill()
            if self.x:
                self.x.close()
            for name, proc in reversed(self.procs):
                stop_group(proc)
            self.procs.clear()
            _end_members(self.run)
            _clear_displays(_displays(self.run))
            for log, what in LOGS.items():
                path = os.path.join(self.dir, log)
                text = read_text(path) if os.path.exists(path) else ""
                # -displayfd finds a free display by trying the taken ones; those tries are no news.
                self.logs[what] = "\n".join(line for line in text.splitlines()
                                            if not line.startswith("_XSERVTrans"))[-4000:]
        finally:
            shutil.rmtree(self.run, ignore_errors=True)
            if os.environ.get("ZNATOKUS_E2E_KEEP"):
                print(f"(the private desktop's logs stay in {self.dir})")
            else:
                shutil.rmtree(self.dir, ignore_errors=True)
            signal.signal(signal.SIGTERM, self._previous_sigterm)
        return False

    # -- the program ----------------------------------------------------------

    def launch(self, program, args=(), wrapper=(), extra_env=None):
        """Starts the program and waits for its X window and its AT-SPI application."""
        from .program import Program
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


def stop_group(proc):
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


def _members(mark_value):
    """Pids of the live processes that carry the world's mark in their environment."""
    mark = f"{WORLD_MARK}={mark_value}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if mark in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue          # gone meanwhile, or not ours to read
    return found


def _end_members(mark_value):
    """Ends what the world's processes started and left behind (SIGTERM, then SIGKILL)."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in _members(mark_value):
            try:
                os.kill(pid, sig)
            except OSError:
                continue
        deadline = time.monotonic() + 5
        while _members(mark_value) and time.monotonic() < deadline:
            time.sleep(POLL)
