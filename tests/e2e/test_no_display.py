"""A start with nothing to show on says in one sentence what is missing and ends with status 1:
no abort, no core dump, none of Qt's advice to reinstall the program, none of the lines Xlib
or libwayland print themselves, and nothing from the environment raw on the terminal. A
platform no pupil's desktop uses (a console's frame buffer, a VNC server) is refused so."""

import os
import struct
import subprocess
import tempfile

import harness


def free_display(first=5000):
    """A display number that no X server holds: neither its lock nor its socket is there."""
    for number in range(first, first + 1000):
        if not any(os.path.exists(p) for p in (f"/tmp/.X{number}-lock", f"/tmp/.X11-unix/X{number}")):
            return f":{number}"
    raise harness.Fault("no free display number")


# (case, environment beyond the bare one, what the sentence must name); {auth} is an X server
# of the test's own that asks for a cookie.
CASES = [
    ("DISPLAY unset", {}, "DISPLAY is not set"),
    ("an X server that wants a cookie we lack", {"DISPLAY": "{auth}", "XAUTHORITY": "/nonexistent"},
     "does not let this user in"),
    ("escape codes in DISPLAY", {"DISPLAY": ":1\x1b[2J\nfake line"}, "DISPLAY=:1\\x1b[2J\\x0afake line"),
    ("QT_QPA_PLATFORM=eglfs", {"QT_QPA_PLATFORM": "eglfs"}, '"eglfs"'),
    ("QT_QPA_PLATFORM=linuxfb", {"QT_QPA_PLATFORM": "linuxfb:fb=/dev/fb0"}, '"linuxfb"'),
    ("QT_QPA_PLATFORM=vnc", {"QT_QPA_PLATFORM": "vnc"}, '"vnc"'),
    ("QT_QPA_PLATFORM naming none", {"QT_QPA_PLATFORM": ";;;"}, "names no display platform"),
    ("wayland without a runtime folder", {"QT_QPA_PLATFORM": "wayland", "XDG_RUNTIME_DIR": ""},
     "XDG_RUNTIME_DIR is not set"),
    ("a display with no server", {"DISPLAY": free_display()}, "no X server answers at"),
    ("QT_QPA_PLATFORM=bogus", {"QT_QPA_PLATFORM": "bogus", "DISPLAY": free_display()}, '"bogus"'),
    ("wayland without a compositor", {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-znatokus-none"},
     "no Wayland compositor answers at wayland-znatokus-none"),
]


def server_with_cookie(folder):
    """An Xvfb that lets in only clients with its cookie; its display and process."""
    display = free_display(6000)
    cookies = os.path.join(folder, "cookies")
    # One entry of an authority file, for any address (FamilyWild), as xauth writes it.
    counted = lambda data: struct.pack(">H", len(data)) + data
    with open(cookies, "wb") as f:
        f.write(struct.pack(">H", 0xFFFF) + counted(b"") + counted(display[1:].encode())
                + counted(b"MIT-MAGIC-COOKIE-1") + counted(os.urandom(16)))
    server = subprocess.Popen(["Xvfb", display, "-auth", cookies, "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    harness.wait_for(f"Xvfb {display} did not come up",
                     lambda: os.path.exists(f"/tmp/.X11-unix/X{display[1:]}") or server.poll() is not None)
    return display, server


class NoDisplayTest(harness.ProgramTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        home = tempfile.TemporaryDirectory(prefix="znatokus-no-display-")
        cls.addClassCleanup(home.cleanup)
        cls.bare = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home.name, "XDG_RUNTIME_DIR": home.name,
                    "LANG": "C.UTF-8", **harness.sanitizer_env()}
        cls.auth, server = server_with_cookie(home.name)
        cls.addClassCleanup(server.wait)
        cls.addClassCleanup(server.terminate)

    def test_one_sentence_and_status_1(self):
        for case, extra, named in CASES:
            with self.subTest(case):
                env = {**self.bare, **{k: v.replace("{auth}", self.auth) for k, v in extra.items()}}
                env = {k: v for k, v in env.items() if v}
                try:
                    done = subprocess.run([self.program], env=env, capture_output=True, text=True,
                                          timeout=harness.WAIT)
                except subprocess.TimeoutExpired:
                    self.fail(f"the program did not end within {harness.WAIT:.0f} s")
                said = (done.stdout + done.stderr).strip()
                self.assertEqual(done.returncode, 1, "exit status (negative: ended by that signal)")
                self.assertTrue(len(said.splitlines()) == 1 and said.startswith("znatokus: ") and named in said,
                                f"expected one line naming {named!r}, got {said!r}")


if __name__ == "__main__":
    harness.main(isolated=False)
