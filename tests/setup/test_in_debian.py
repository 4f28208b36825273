#!/usr/bin/python3
"""script/in-debian where root may not mount: it fails at once with one sentence that names what
is missing and how to run the leg instead, before it makes or copies anything.

Usage: test_in_debian.py SOURCE_DIR
"""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../..")
IN_DEBIAN = os.path.join(SOURCE, "script", "in-debian")
SKIP = 77

# Each way of keeping root from mounting: the prefix that does it, a command that shows it can be
# done here, and what the sentence must name as missing.
CASES = {
    # An unprivileged container: root without the right to administer mounts.
    "no CAP_SYS_ADMIN": (["setpriv", "--bounding-set=-sys_admin", "--inh-caps=-sys_admin", "--"],
                         ["setpriv", "--bounding-set=-sys_admin", "--", "true"], "CAP_SYS_ADMIN"),
    # A container with a user namespace of its own: mounts of its own, but no /proc.
    "user namespace": (["unshare", "--user", "--map-root-user", "--"],
                       ["unshare", "--user", "--map-root-user", "true"], "/proc"),
}


def usable():
    """The cases this machine can set up (a chroot, for one, may make no user namespace)."""
    found = {}
    for name, (confine, can, missing) in CASES.items():
        if subprocess.run(can, capture_output=True).returncode == 0:
            found[name] = (confine, missing)
        else:
            print(f"{name}: not tried, as {' '.join(can)} fails here")
    return found


class Refusal(unittest.TestCase):
    def test_refused(self):
        for name, (confine, missing) in USABLE.items():
            with self.subTest(name):
                with tempfile.TemporaryDirectory() as cache:
                    result = subprocess.run(confine + [IN_DEBIAN, "13", "true"], capture_output=True, text=True,
                                            env=dict(os.environ, XDG_CACHE_HOME=cache), timeout=60,
                                            stdin=subprocess.DEVNULL)
                    self.assertEqual(os.listdir(cache), [], "a root was begun")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertRegex(lines[0], r"^script/in-debian: cannot run Debian 13 in a root here, as .+; "
                                           r"run script/test on a Debian 13 machine or container instead")
                self.assertIn(missing, lines[0])
                self.assertNotRegex(lines[0], r"\b(unshare|mount): ", "a tool's own message")


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("needs root: script/in-debian mounts as root")
        sys.exit(SKIP)
    USABLE = usable()
    if not USABLE:
        print("no way to take the right to mount away works here")
        sys.exit(SKIP)
    unittest.main()
