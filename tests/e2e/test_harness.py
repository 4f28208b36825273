"""The harness itself: a desktop works from a build tree too deep for a socket's path, and a
test that ends, is terminated, or is killed outright (as CTest's timeout kills, with SIGKILL),
leaves nothing of its desktop: no process, no private folder, no X display's socket or lock
file. A Wayland session's Xwayland locks its display with a file in /tmp; left behind, such files
use up the displays other sessions may take. A test that fails leaves the screen as it was then
and the program's output.

    test_harness.py PROGRAM                 every case, each a test run of its own started from here
    test_harness.py PROGRAM --case MODE WM  one such run under window manager WM: "deep" starts
                                            the quiz and ends, "hold" waits to be killed, "fail"
                                            fails once the quiz has started
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

from PIL import Image

import harness
from harness import Fault, screen, wait_for

HERE = os.path.abspath(__file__)
# Longer than any socket path may be, and than the 150 characters a CI workspace reaches.
DEPTH = 160


class InnerRun(harness.DesktopTest):
    """The inner run (--case MODE WM): the quiz on a desktop, then what the outer run needs to judge it."""

    @classmethod
    def world_options(cls):
        return {"wm": cls.arguments[2]}

    def test_quiz_started(self):
        pupil = screen.MousePupil(self.world, self.launch())
        pupil.start()
        # On a line of its own: unittest has begun the test's line.
        print(f"\nworld {self.world.dir} {self.world.run} {self.world.display}", flush=True)
        if self.arguments[1] == "hold":
            sys.stdin.read()         # until killed
        if self.arguments[1] == "fail":
            self.fail("a failure on purpose")


def inner(program, mode, env, wm="openbox"):
    # A run of its own, as CTest starts one: not inside this one's namespace and folder.
    env = {k: v for k, v in env.items() if k != harness.desktop.RUNTIME_ENV}
    return subprocess.Popen([sys.executable, "-B", HERE, program, "--case", mode, wm], env=env, text=True,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def world_line(proc, lines):
    """Reads the inner run's output up to its "world" line; returns (logs, private folder, display)."""
    for line in proc.stdout:
        lines.append(line)
        if line.startswith("world "):
            return line.split()[1:]
    raise Fault(f"the inner run ended (status {proc.wait()}) before its desktop was up:\n{''.join(lines)}")


def descendants(pid):
    """pid and every process below it, as CTest's kill finds them: by their parents in /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                parents.setdefault(int(f.read().rsplit(")", 1)[1].split()[1]), []).append(int(entry))
        except (OSError, ValueError, IndexError):
            continue
    found, todo = [], [pid]
    while todo:
        found.append(todo.pop())
        todo += parents.get(found[-1], [])
    return found


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def marked(folder):
    """Live processes whose environment names the private folder."""
    hits = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if folder.encode() in f.read():
                    with open(f"/proc/{entry}/comm") as c:
                        hits.append(f"{entry} {c.read().strip()}")
        except OSError:
            continue
    return hits


def lock_of(display):
    """The display's lock file and its inode while it is there, else None."""
    path = f"/tmp/.X{display.lstrip(':')}-lock"
    try:
        return path, os.stat(path).st_ino
    except OSError:
        return path, None


def lock_gone(lock):
    """Whether the lock file seen during the run is gone (a lock made since by another is not it)."""
    path, inode = lock
    if inode is None:
        return True
    try:
        return os.stat(path).st_ino != inode
    except OSError:
        return True


class HarnessTest(harness.ProgramTest):
    """Each case is an inner run of its own, started from here as CTest starts one."""

    def test_deep_build_tree(self):
        base = os.environ.get("ZNATOKUS_E2E_DIR") or os.path.dirname(os.path.abspath(self.program))
        top = os.path.join(base, "deep")
        folder = top
        while len(folder) <= DEPTH:
            folder = os.path.join(folder, "a-build-tree-as-deep-as-ci-workspaces-make-it")
        os.makedirs(folder, exist_ok=True)
        try:
            linked = os.path.join(folder, "znatokus")
            if not os.path.lexists(linked):
                os.symlink(os.path.abspath(self.program), linked)
            env = dict(os.environ, ZNATOKUS_E2E_DIR=folder, ZNATOKUS_E2E_KEEP="1")
            proc = inner(linked, "deep", env)
            lines = []
            logs, private, _ = world_line(proc, lines)
            lines += proc.stdout.readlines()
            status = proc.wait()
            self.assertEqual(status, 0, f"status of the quiz's run from {len(folder)} characters deep "
                                        f"(its output:\n{''.join(lines)})")
            self.assertTrue(logs.startswith(folder + "/") and os.path.exists(os.path.join(logs, "program-0.log")),
                            f"the desktop's logs are not in the deep build tree {folder}: {logs}")
            self.assertTrue(len(private) < 60, f"the private folder is not short: {private}")
            wait_for(f"the private folder {private} stayed after the run", lambda: not os.path.exists(private))
        finally:
            shutil.rmtree(top, ignore_errors=True)

    def test_killed_outright(self):
        for wm in ("openbox", "mutter-wayland"):
            with self.subTest(wm):
                self.killed(wm)

    def killed(self, wm):
        proc = inner(self.program, "hold", dict(os.environ), wm=wm)
        lines = []
        try:
            logs, private, display = world_line(proc, lines)
        except Fault:
            proc.kill()
            raise
        self.addCleanup(shutil.rmtree, logs, ignore_errors=True)      # kept: nothing is left to remove it
        socket_path = f"/tmp/.X11-unix/X{display.lstrip(':')}"
        # Xvfb runs without a lock file here (one left by another may name its display); Xwayland has one.
        lock = lock_of(display) if wm == "mutter-wayland" else (None, None)
        self.assertTrue(marked(private) and os.path.exists(socket_path),
                        f"no process names the private folder {private}, or no {socket_path}: "
                        f"the check below sees nothing")
        for pid in descendants(proc.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        proc.wait()
        proc.stdout.close()

        def stale():
            # The killed server's socket file, which no one answers on (another server may have
            # taken the display since, and answers).
            with socket.socket(socket.AF_UNIX) as probe:
                try:
                    probe.connect(socket_path)
                    return False
                except ConnectionRefusedError:
                    return True
                except OSError:
                    return False
        wait_for("the killed test's desktop did not go",
                 lambda: not marked(private) and not os.path.exists(private) and not stale() and lock_gone(lock),
                 detail=lambda: f"processes {marked(private)}, folder {os.path.exists(private)}, "
                                f"dead socket {socket_path} {stale()}, lock {lock[0]} {not lock_gone(lock)}")

    def test_failure_leaves_the_screen_and_the_output(self):
        folder = tempfile.mkdtemp(prefix="failing-", dir=os.environ.get("ZNATOKUS_E2E_DIR") or None)
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        proc = inner(self.program, "fail", dict(os.environ, ZNATOKUS_E2E_DIR=folder))
        output = proc.communicate()[0]
        self.assertEqual(proc.returncode, 1, f"status of a failing run (its output:\n{output})")
        named = re.search(r"the screen at the failure is in (\S+\.png)$", output, re.M)
        self.assertTrue(named and os.path.dirname(named[1]) == folder,
                        f"no screenshot in {folder} named in the output:\n{output}")
        with Image.open(named[1]) as shot:
            self.assertEqual(shot.size, (1024, 768), "the screenshot's size")
        self.assertIn("--- output of start 1, ", output)
        self.assertIn("a failure on purpose", output)

    def test_terminated(self):
        """SIGTERM to the test: the desktop torn down, the run failed, and saying why."""
        proc = inner(self.program, "hold", dict(os.environ))
        lines = []
        try:
            _, private, _ = world_line(proc, lines)
        except Fault:
            proc.kill()
            raise
        # The test itself, not the namespace's first process, which would only pass on a SIGKILL.
        test = [pid for pid in descendants(proc.pid) if HERE.encode() in read_bytes(f"/proc/{pid}/cmdline")]
        os.kill(test[-1], signal.SIGTERM)
        lines += proc.stdout.readlines()
        self.assertEqual(proc.wait(), 1, f"status of a terminated run (its output:\n{''.join(lines)})")
        self.assertIn("terminated (SIGTERM)", "".join(lines))
        self.assertEqual(marked(private), [], "processes of the terminated test's desktop")

    def test_wayland_session_that_ends(self):
        """A Wayland session that ends as a test ends: its Xwayland's lock goes with it. The session
        is held until its lock is seen (on a busy machine Xwayland may take its time to make it),
        then let end."""
        proc = inner(self.program, "hold", dict(os.environ), wm="mutter-wayland")
        lines = []
        try:
            _, _, display = world_line(proc, lines)
            made = lambda: (lambda lock: lock if lock[1] is not None else None)(lock_of(display))
            lock = wait_for(f"Xwayland made no /tmp/.X{display.lstrip(':')}-lock while its session ran", made)
        finally:
            proc.stdin.close()          # the inner run ends as a test does
            lines += proc.stdout.readlines()
            status = proc.wait()
        self.assertEqual(status, 0,
                         f"status of the quiz's run in a Wayland session (its output:\n{''.join(lines)})")
        wait_for(f"the Wayland session's {lock[0]} stayed after the run", lambda: lock_gone(lock))


if __name__ == "__main__":
    if "--case" in sys.argv:
        harness.main(only="InnerRun")
    else:
        # Not isolated itself: the inner runs' sweepers must outlive it, as they outlive CTest's kill.
        harness.main(isolated=False, only="HarnessTest")
