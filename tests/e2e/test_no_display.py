"""A start with nothing to show on says in one sentence what is missing and ends with status 1:
no abort, no core dump, none of Qt's advice to reinstall the program."""

import os
import subprocess
import sys
import tempfile

import harness


def free_display():
    """A display number that no X server holds: neither its lock nor its socket is there."""
    for number in range(5000, 6000):
        if not any(os.path.exists(p) for p in (f"/tmp/.X{number}-lock", f"/tmp/.X11-unix/X{number}")):
            return f":{number}"
    raise harness.Fault("no free display number")


# (case, environment beyond the bare one, what the sentence must name)
CASES = [
    ("DISPLAY unset", {}, "DISPLAY is not set"),
    ("a display with no server", {"DISPLAY": free_display()}, "no X server answers at"),
    ("QT_QPA_PLATFORM=bogus", {"QT_QPA_PLATFORM": "bogus", "DISPLAY": free_display()}, '"bogus"'),
    ("wayland without a compositor", {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-znatokus-none"},
     "no Wayland compositor answers at wayland-znatokus-none"),
]


def main():
    program = os.path.abspath(sys.argv[1])
    checks = harness.Checks()
    with tempfile.TemporaryDirectory(prefix="znatokus-no-display-") as home:
        bare = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "XDG_RUNTIME_DIR": home,
                "LANG": "C.UTF-8", **harness.sanitizer_env()}
        for case, extra, named in CASES:
            try:
                done = subprocess.run([program], env={**bare, **extra}, capture_output=True, text=True,
                                      timeout=harness.WAIT)
            except subprocess.TimeoutExpired:
                checks.expect(False, f"{case}: the program did not end within {harness.WAIT:.0f} s")
                continue
            said = (done.stdout + done.stderr).strip()
            checks.equal(done.returncode, 1, f"{case}: exit status (negative: ended by that signal)")
            checks.expect(len(said.splitlines()) == 1 and said.startswith("znatokus: ") and named in said,
                          f"{case}: expected one line naming {named!r}, got {said!r}")
    checks.conclude()


if __name__ == "__main__":
    main()
