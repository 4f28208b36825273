"""The program under test on a private desktop: its X window and its AT-SPI application."""

import os
import re
import subprocess

from .desktop import _parent_death_signal, read_text, stop_group
from .facts import TITLE
from .wait import WAIT, Fault, wait_for

INSTANCE = "znatokus"      # WM_CLASS instance of the program's windows


def sanitizer_env():
    # Under a real X server two things are not ours to fix: LeakSanitizer cannot attribute what
    # X and D-Bus leave allocated (leaks are the offscreen tests' job), and libxkbcommon-x11
    # hands strndup() unterminated xcb buffers, which strict string checks take for overflows.
    # Every other ASan/UBSan finding stays fatal.
    opts = os.environ.get("ASAN_OPTIONS", "")
    opts = re.sub(r"(^|:)(detect_leaks|strict_string_checks)=\d", "", opts).strip(":")
    return {"ASAN_OPTIONS": (opts + ":" if opts else "") + "detect_leaks=0:strict_string_checks=0"}


class Program:
    """One start of the program in a world; window is its X window's id as a decimal string."""

    def __init__(self, world, program, args, wrapper, extra_env):
        self.world = world
        self.path = os.path.realpath(program)
        env = dict(world.env)
        env.update(sanitizer_env())
        for key in ("UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        env.update(extra_env)
        self.log_path = os.path.join(world.dir, f"program-{len(world.programs)}.log")
        self.earlier = set(world.x.find(instance=INSTANCE, viewable=False))
        with open(self.log_path, "w") as log:
            self.proc = subprocess.Popen(wrapper + [program] + args, env=env, stdout=log, stderr=subprocess.STDOUT,
                                         start_new_session=True, preexec_fn=_parent_death_signal())
        self.window = None
        self.app = None
        self.tail = ""
        self.killed = False

    def output(self):
        return read_text(self.log_path)[-4000:]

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
                     f"/proc/{pid}/wchan: {read_text(f'/proc/{pid}/wchan')}\n"
                     f"/proc/{pid}/status:\n{read_text(f'/proc/{pid}/status')}\n")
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
        x = self.world.x

        def window():
            self._died()
            fresh = [w for w in x.find(instance=INSTANCE) if w not in self.earlier]
            return fresh[0] if fresh else None
        self.window = str(self._wait_start(f"no mapped X window of class {INSTANCE} appeared", window))
        # The process that owns the window; under a wrapper such as strace it is not ours directly.
        pid = x.pid(self.window)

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
            stop_group(self.proc)
        if not self.killed:
            self.killed = True
            self.tail = self.output()
