"""A Wayland session with no X server at all (headless mutter without Xwayland): where Qt's
Wayland plugin is installed the quiz must come up as a Wayland window; where it is not, say in
a line why it cannot and exit with status 1. It must never end on a signal (Qt's abort when no
platform can be opened).

Seen through the Wayland protocol itself (WAYLAND_DEBUG): the window is up once the quiz has
given its toplevel surface the title and a first frame.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile

import harness
from harness import TITLE


def wayland_plugin(program):
    """Qt's Wayland platform plugin beside the Qt the program runs with, where it is installed."""
    linked = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    core = re.search(r"libQt6Core\.so\.6 => (\S+)", linked)
    if not core:
        return None
    platforms = os.path.join(os.path.dirname(os.path.realpath(core.group(1))), "qt6", "plugins", "platforms")
    found = [name for name in ("libqwayland-generic.so", "libqwayland-egl.so")
             if os.path.exists(os.path.join(platforms, name))]
    return os.path.join(platforms, found[0]) if found else None


class WaylandOnlyTest(harness.ProgramTest):
    def test_wayland_window_or_one_sentence(self):
        program = self.program
        plugin = wayland_plugin(program)
        # The compositor's socket goes in the test's short private folder; the protocol log stays
        # with the other tests' logs.
        home = tempfile.mkdtemp(prefix="wayland_only-", dir=os.environ[harness.desktop.RUNTIME_ENV])
        logs = tempfile.mkdtemp(prefix="wayland_only-", dir=os.environ.get("ZNATOKUS_E2E_DIR") or None)
        runtime = os.path.join(home, "run")
        os.mkdir(runtime, 0o700)
        log = os.path.join(logs, "program.log")
        status = os.path.join(home, "status")
        # The session command mutter runs: the quiz, and its status once it ends.
        session = f'WAYLAND_DEBUG=client "$0" 2>"{log}"; echo $? > "{status}.new"; mv "{status}.new" "{status}"'
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "XDG_RUNTIME_DIR": runtime,
               "XDG_SESSION_TYPE": "wayland", "LANG": "C.UTF-8"}
        mutter = subprocess.Popen(["dbus-run-session", "--", "mutter", "--wayland", "--no-x11", "--headless",
                                   "--virtual-monitor", "1024x768", "--wayland-display", "wayland-znatokus", "--",
                                   "sh", "-c", session, program],
                                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

        def said():
            if not os.path.exists(log):
                return ""
            with open(log, encoding="utf-8", errors="replace") as f:
                return f.read()

        def outcome():
            if os.path.exists(status):
                return "ended"
            text = said()
            titled = f'set_title("{TITLE}")' in text
            # libwayland names objects "wl_surface@27" before 1.22 and "wl_surface#27" since.
            drawn = re.search(r"wl_surface[@#]\d+\.attach\(", text) is not None
            return "up" if titled and drawn else None

        try:
            result = harness.wait_for("the quiz neither came up nor ended in a Wayland session without X",
                                      outcome, timeout=3 * harness.WAIT)
            if result == "ended":
                with open(status) as f:
                    code = int(f.read().strip() or -1)
                lines = [l for l in said().splitlines() if l and not l.startswith("[")]
                self.assertFalse(plugin, f"the quiz did not come up though {plugin} is installed: it ended with "
                                         f"status {code} and said {lines[-3:]}")
                self.assertEqual(code, 1, f"without an X server the quiz ended with that status "
                                          f"(a signal is {128}+its number); it said: {lines[-3:]}")
                self.assertTrue(lines, "without an X server the quiz ended without saying why")
            else:
                # Up, and still up: nothing aborts once the first frame is there.
                self.assertFalse(os.path.exists(status), "the quiz ended just after its first frame")
                print("the quiz came up as a Wayland window")
        finally:
            try:
                os.killpg(mutter.pid, signal.SIGTERM)
                mutter.wait(timeout=harness.WAIT)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                os.killpg(mutter.pid, signal.SIGKILL)
            shutil.rmtree(home, ignore_errors=True)
            if not os.environ.get("ZNATOKUS_E2E_KEEP"):
                shutil.rmtree(logs, ignore_errors=True)


if __name__ == "__main__":
    harness.main()
