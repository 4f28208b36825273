"""The end-to-end harness: private desktops, the program on them, and what a pupil or a screen
reader finds there.

    import harness
    from harness import screen

    class WindowTest(harness.DesktopTest):
        def test_client_area_after_the_start(self):
            p = self.launch()
            screen.MousePupil(self.world, p).start()
            self.assertEqual(self.world.x.geometry(p.window), harness.CLIENT)

    if __name__ == "__main__":
        harness.main()

case.py runs a script's TestCases, one private desktop per class; desktop.py makes the desktop
and its teardown, program.py a start of the program, x11.py reads windows' geometry and
properties and hears startup notification as a launcher, wait.py holds the one wait and the one
settle, screen.py reads the accessible tree and plays as a pupil, pixels.py
judges screenshots, speech.py a screen reader.
"""

from .facts import CLIENT, CLIENT_H, CLIENT_W, CLIENT_X, CLIENT_Y, NOTICE_TITLE, TITLE
from .wait import POLL, WAIT, Fault, settle, wait_for
from .x11 import Geometry, Launcher, X, legacy_name
from .desktop import Terminated, World, isolate, read_text, sh, stop_group
from .program import Program, sanitizer_env
from .case import DesktopTest, ProgramTest, failures, main, run_on
from . import pixels, screen, speech

__all__ = ["CLIENT", "CLIENT_H", "CLIENT_W", "CLIENT_X", "CLIENT_Y", "NOTICE_TITLE", "TITLE", "POLL", "WAIT",
           "Fault", "settle", "wait_for", "Geometry", "Launcher", "X", "legacy_name", "Terminated", "World", "isolate",
           "read_text", "sh", "stop_group", "Program", "sanitizer_env", "DesktopTest", "ProgramTest", "failures", "main",
           "run_on", "pixels", "screen", "speech"]
