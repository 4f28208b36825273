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


def window_as_native(world, root, command, expected, checks, what):
    """Starts COMMAND in the root; its window must be the native build's, with no library from
    outside FOLDER (as the root sees it) and nothing said."""
    p = world.launch(command, wrapper=root.wrapper(world.run))
    shot, _ = pixels.settled(world, screen.Screen(world, p))
    difference = pixels.difference(pixels.client(shot), pixels.client(expected))
    checks.expect(difference is None, f"{what}: the window differs from the native build's: {difference}")
    checks.equal(close(world, p, what), 0, f"{what}: exit status")
    checks.equal(p.output().strip(), "", f"{what}: what the program said")
    step(f"{what}: the window came up and closed")


def files_of(package, lister):
    return [f for f in subprocess.run(lister + [package], check=True, stdout=subprocess.PIPE,
                                      text=True).stdout.splitlines() if f]


def keyboard_run(world, root, launcher, folder, checks):
    """tests/e2e/test_keyboard_run.py against the folder in the root, its maps read all along."""
    sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
    import test_keyboard_run
    launch, watched = world.launch, []

    def in_root(program, args=(), wrapper=(), extra_env=None):
        p = launch(program, args, root.wrapper(world.run), extra_env)
        watched.append(Mapped(p.proc.pid))
        return p
    world.launch = in_root
    try:
        harness.run_on(world, launcher, test_keyboard_run.KeyboardRunTest, checks)
    finally:
        world.launch = launch
    for w in watched:
        paths = w.stop()
        checks.expect(paths, "the keyboard run's program mapped nothing that could be read")
        # Read by path inside the root: the chroot is the process's root.
        outside = sorted(p for p in paths if not p.startswith(folder + "/")
                         and os.path.exists(root.file(p)) and open(root.file(p), "rb").read(4) == b"\x7fELF")
        checks.expect(not outside, f"the keyboard run mapped libraries from outside the folder: {outside}")
    step("the keyboard run through AT-SPI")


def debian_11(m, higher, checks):
    root = Root("11")
    step(f"bare Debian 11 root in {root.path}")
    try:
        launcher = unpack(m.tarball, root.file(INSIDE))
        inside = INSIDE + "/" + os.path.basename(os.path.dirname(launcher)) + "/znatokus"
        world = harness.World()
        with world:
            native = world.launch(NATIVE)
            expected, faults = pixels.settled(world, screen.Screen(world, native))
            checks.expect(not faults, f"the native build's window: {faults}")
            close(world, native, "the native build")
            window_as_native(world, root, inside, expected, checks, "the tar.gz in Debian 11")
            keyboard_run(world, root, inside, os.path.dirname(inside), checks)

            root.run("apt-get", "update", "-q")
            root.run("apt-get", "install", "-y", "-q", "--no-install-recommends", "rpm")
            step("Debian's rpm installed")
            rpm, = m.rpms
            for package in (rpm, *higher.rpms):
                shutil.copy(package, root.file("/var/tmp"))
            files = files_of(rpm, ["rpm", "-qpl"])
            # Debian's rpm database knows none of dpkg's packages, so not the shell either, which
            # is all the rpm asks for: that one requirement is let through.
            asked = root.run("rpm", "-U", "--test", "/var/tmp/" + os.path.basename(rpm), check=False).stdout
            checks.equal(sorted(re.findall(r"^\s+(\S+) is needed by", asked, re.M)), ["/bin/sh"],
                         "what the rpm asks of Debian 11's empty rpm database")
            root.run("rpm", "-U", "--nodeps", "/var/tmp/" + os.path.basename(rpm))
            window_as_native(world, root, "/usr/bin/znatokus", expected, checks, "the rpm in Debian 11")
            root.run("rpm", "-U", "--nodeps", "/var/tmp/" + os.path.basename(higher.rpms[0]))
            checks.equal(root.run("rpm", "-q", "--qf", "%{VERSION}-%{RELEASE}", "znatokus").stdout.split()[-1],
                         f"{m.version}-2", "the rpm's version after rpm -U of the higher one")
            root.run("rpm", "-e", "znatokus")
            left = [f for f in files if os.path.lexists(root.file(f)) and not os.path.isdir(root.file(f))]
            checks.expect(not left, f"the rpm's files left after rpm -e: {left}")
            checks.expect(not os.path.lexists(root.file("/opt/znatokus")), "/opt/znatokus is left after rpm -e")
            step("the rpm upgraded and erased")
        deb_installs_and_purges(root, m, checks)
    finally:
        root.remove()


def deb_installs_and_purges(root, m, checks):
    deb, = m.debs
    shutil.copy(deb, root.file("/var/tmp"))
    root.run("apt-get", "update", "-q")
    root.run("apt-get", "install", "-y", "-q", "--no-install-recommends", "/var/tmp/" + os.path.basename(deb))
    files = [line.split(None, 5)[5].lstrip(".").split(" -> ")[0]
             for line in files_of(deb, ["dpkg-deb", "-c"])]
    missing = [f for f in files if not f.endswith("/") and not os.path.lexists(root.file(f))]
    checks.expect(not missing, f"Debian {root.release}: the .deb installed, yet missing: {missing}")
    version = subprocess.run(["dpkg-deb", "-f", deb, "Version"], check=True, stdout=subprocess.PIPE, text=True).stdout.strip()
    checks.equal(root.run("dpkg-query", "-W", "-f", "${Version}", "znatokus-portable").stdout.strip(), version,
                 f"Debian {root.release}: the installed znatokus-portable")
    root.run("apt-get", "purge", "-y", "-q", "znatokus-portable")
    left = [f for f in files if not f.endswith("/") and os.path.lexists(root.file(f))]
    checks.expect(not left, f"Debian {root.release}: files left after the purge: {left}")
    checks.expect(not os.path.lexists(root.file("/opt/znatokus")), f"Debian {root.release}: /opt/znatokus left after the purge")
    step(f"the .deb installed and purged in Debian {root.release}")


def test(checks):
    m = made(BUILD)
    if this_release() == "12":
        higher = make(BUILD, os.path.join(BUILD, "tests", "portable", "out-2"), "--revision", "2")
        step("the files of revision 2")
        debian_11(m, higher, checks)
    else:
        print("the Debian 11 part runs in the Debian 12 leg: left out here")
    root = Root(this_release())
    step(f"bare Debian {root.release} root in {root.path}")
    try:
        deb_installs_and_purges(root, m, checks)
    finally:
        root.remove()




if __name__ == "__main__":
    roots.main(test)
