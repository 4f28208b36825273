#!/usr/bin/python3
"""The portable build where no system library of its kind can be had: bare Debian roots.

In a bare Debian 11 (glibc 2.31, no Qt 6 at all), as a school's IT person would: the tar.gz
unpacked under a path with spaces and Cyrillic opens its window on a private desktop pixel for
pixel as the native build's, and a whole keyboard run through AT-SPI passes against it (the e2e
test itself, pointed at the folder) without a library from outside the folder; the rpm,
installed with Debian's rpm, opens its window from /usr/bin/znatokus, is upgraded by a higher
revision and erased leaving nothing; the .deb installs and purges. In a bare root of this
machine's release the .deb installs and purges too.

The Debian 11 part runs in CI's Debian 12 leg only: in the Debian 13 leg the roots are made inside
a root, with a cache of their own, and a second Debian 11 root there would test nothing new.

Usage: test_roots.py BUILD_DIR NATIVE_PROGRAM
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

from portable import AWKWARD, SOURCE, Mapped, made, make, unpack
import harness
from harness import pixels, screen
import roots
from roots import Root, step, this_release

BUILD, NATIVE = (os.path.abspath(a) for a in sys.argv[1:3])
INSIDE = "/srv/" + AWKWARD       # where the tar.gz is unpacked in the root


def close(world, program, what):
    world.xdotool("windowactivate", "--sync", program.window)
    world.xdotool("key", "alt+F4")
    return program.wait_exit(f"after Alt+F4 closed its window ({what})")


def files_of(package, lister):
    return [f for f in subprocess.run(lister + [package], check=True, stdout=subprocess.PIPE,
                                      text=True).stdout.splitlines() if f]


class DebInRoot:
    """The .deb in a bare root, as the Debian 11 root and this release's have it."""

    def assert_deb_installs_and_purges(self, root, m):
        """The .deb installs every file of its own, as its version, and its purge leaves none."""
        deb, = m.debs
        shutil.copy(deb, root.file("/var/tmp"))
        root.run("apt-get", "update", "-q")
        root.run("apt-get", "install", "-y", "-q", "--no-install-recommends", "/var/tmp/" + os.path.basename(deb))
        files = [line.split(None, 5)[5].lstrip(".").split(" -> ")[0]
                 for line in files_of(deb, ["dpkg-deb", "-c"])]
        with self.subTest("installed"):
            missing = [f for f in files if not f.endswith("/") and not os.path.lexists(root.file(f))]
            self.assertFalse(missing, f"Debian {root.release}: the .deb installed, yet missing: {missing}")
        with self.subTest("version"):
            version = subprocess.run(["dpkg-deb", "-f", deb, "Version"], check=True, stdout=subprocess.PIPE,
                                     text=True).stdout.strip()
            self.assertEqual(root.run("dpkg-query", "-W", "-f", "${Version}", "znatokus-portable").stdout.strip(),
                             version, f"Debian {root.release}: the installed znatokus-portable")
        root.run("apt-get", "purge", "-y", "-q", "znatokus-portable")
        with self.subTest("purged"):
            left = [f for f in files if not f.endswith("/") and os.path.lexists(root.file(f))]
            self.assertFalse(left, f"Debian {root.release}: files left after the purge: {left}")
        self.assertFalse(os.path.lexists(root.file("/opt/znatokus")),
                         f"Debian {root.release}: /opt/znatokus left after the purge")
        step(f"the .deb installed and purged in Debian {root.release}")


class Debian11Test(DebInRoot, harness.DesktopTest):
    """The tar.gz, the rpm and the .deb in one bare Debian 11 root, on a private desktop of this
    system. The tests are numbered: they take turns in the root, the rpm's before the .deb's."""

    @classmethod
    def setUpClass(cls):
        if this_release() != "12":
            raise unittest.SkipTest("the Debian 11 part runs in the Debian 12 leg: left out here")
        super().setUpClass()
        cls.made = made(BUILD)
        cls.higher = make(BUILD, os.path.join(BUILD, "tests", "portable", "out-2"), "--revision", "2")
        step("the files of revision 2")
        cls.root = Root("11")
        cls.addClassCleanup(cls.root.remove)
        step(f"bare Debian 11 root in {cls.root.path}")
        launcher = unpack(cls.made.tarball, cls.root.file(INSIDE))
        cls.inside = INSIDE + "/" + os.path.basename(os.path.dirname(launcher)) + "/znatokus"
        native = cls.world.launch(NATIVE)
        cls.expected, cls.native_faults = pixels.settled(cls.world, screen.Screen(cls.world, native))
        close(cls.world, native, "the native build")

    def window_as_native(self, command, what):
        """Starts COMMAND in the root: its window must be the native build's, and it must say
        nothing and end with status 0 when closed."""
        world = self.world
        p = world.launch(command, wrapper=self.root.wrapper(world.run))
        shot, _ = pixels.settled(world, screen.Screen(world, p))
        with self.subTest(what=what, check="window"):
            difference = pixels.difference(pixels.client(shot), pixels.client(self.expected))
            self.assertIsNone(difference, f"{what}: the window differs from the native build's: {difference}")
        with self.subTest(what=what, check="exit status"):
            self.assertEqual(close(world, p, what), 0, f"{what}: exit status")
        with self.subTest(what=what, check="output"):
            self.assertEqual(p.output().strip(), "", f"{what}: what the program said")
        step(f"{what}: the window came up and closed")

    def test_1_native_window(self):
        """The native build's window, which the root's are held to, paints as it should."""
        self.assertFalse(self.native_faults, f"the native build's window: {self.native_faults}")

    def test_2_tarball(self):
        """The tar.gz, unpacked in the root under an awkward path, opens the native build's window."""
        self.window_as_native(self.inside, "the tar.gz in Debian 11")

    def test_3_keyboard_run(self):
        """tests/e2e/test_keyboard_run.py passes against the folder in the root, which maps no library
        from outside the folder all along."""
        sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
        import test_keyboard_run
        world, root, folder = self.world, self.root, os.path.dirname(self.inside)
        launch, watched = world.launch, []

        def in_root(program, args=(), wrapper=(), extra_env=None):
            p = launch(program, args, root.wrapper(world.run), extra_env)
            watched.append(Mapped(p.proc.pid))
            return p
        world.launch = in_root
        try:
            failures = harness.run_on(world, self.inside, test_keyboard_run.KeyboardRunTest)
        finally:
            world.launch = launch
        for test, trace in failures:
            with self.subTest(test):
                self.fail(f"{test}:\n{trace}")
        self.assertTrue(watched, "the keyboard run started nothing")
        for start, w in enumerate(watched, 1):
            with self.subTest(start=start):
                paths = w.stop()
                self.assertTrue(paths, "the keyboard run's program mapped nothing that could be read")
                # Read by path inside the root: the chroot is the process's root.
                outside = sorted(p for p in paths if not p.startswith(folder + "/")
                                 and os.path.exists(root.file(p)) and open(root.file(p), "rb").read(4) == b"\x7fELF")
                self.assertFalse(outside, f"the keyboard run mapped libraries from outside the folder: {outside}")
        step("the keyboard run through AT-SPI")

    def test_4_rpm(self):
        """The rpm, installed with Debian's rpm, asks for nothing but the shell, opens the native
        build's window from /usr/bin/znatokus, is upgraded by a higher revision and erased leaving nothing."""
        root = self.root
        root.run("apt-get", "update", "-q")
        root.run("apt-get", "install", "-y", "-q", "--no-install-recommends", "rpm")
        step("Debian's rpm installed")
        rpm, = self.made.rpms
        for package in (rpm, *self.higher.rpms):
            shutil.copy(package, root.file("/var/tmp"))
        files = files_of(rpm, ["rpm", "-qpl"])
        # Debian's rpm database knows none of dpkg's packages, so not the shell either, which
        # is all the rpm asks for: that one requirement is let through.
        with self.subTest("requirements"):
            asked = root.run("rpm", "-U", "--test", "/var/tmp/" + os.path.basename(rpm), check=False).stdout
            self.assertEqual(sorted(re.findall(r"^\s+(\S+) is needed by", asked, re.M)), ["/bin/sh"],
                             "what the rpm asks of Debian 11's empty rpm database")
        root.run("rpm", "-U", "--nodeps", "/var/tmp/" + os.path.basename(rpm))
        self.window_as_native("/usr/bin/znatokus", "the rpm in Debian 11")
        root.run("rpm", "-U", "--nodeps", "/var/tmp/" + os.path.basename(self.higher.rpms[0]))
        with self.subTest("upgraded"):
            self.assertEqual(root.run("rpm", "-q", "--qf", "%{VERSION}-%{RELEASE}", "znatokus").stdout.split()[-1],
                             f"{self.made.version}-2", "the rpm's version after rpm -U of the higher one")
        root.run("rpm", "-e", "znatokus")
        with self.subTest("erased"):
            left = [f for f in files if os.path.lexists(root.file(f)) and not os.path.isdir(root.file(f))]
            self.assertFalse(left, f"the rpm's files left after rpm -e: {left}")
        self.assertFalse(os.path.lexists(root.file("/opt/znatokus")), "/opt/znatokus is left after rpm -e")
        step("the rpm upgraded and erased")

    def test_5_deb(self):
        """The .deb installs and purges in Debian 11 too, after the rpm has gone."""
        self.assert_deb_installs_and_purges(self.root, self.made)


class ThisReleaseTest(DebInRoot, unittest.TestCase):
    """The .deb in a bare root of this machine's release."""

    @classmethod
    def setUpClass(cls):
        cls.made = made(BUILD)
        cls.root = Root(this_release())
        cls.addClassCleanup(cls.root.remove)
        step(f"bare Debian {cls.root.release} root in {cls.root.path}")

    def test_deb(self):
        """The .deb installs every file of its own, as its version, and its purge leaves none."""
        self.assert_deb_installs_and_purges(self.root, self.made)


if __name__ == "__main__":
    roots.main()
