#!/usr/bin/python3
"""The portable folder in sessions that would upset the libraries it carries.

The tar.gz of portable.make is unpacked under a path with spaces and Cyrillic letters and started
from there on a private desktop of this system, which has Qt 6 and its plugins of its own. In each
session of the table the window must come up looking exactly as the native build's, the program
must say nothing, must map no library from outside the folder, and its environment (which
anything it started would inherit) must name no path of the folder. A whole run maps the
same as these starts do, with the Wayland plugins besides: the folder carries nothing else. At
scale 2 too, the window is the native build's.

Usage: test_sessions.py BUILD_DIR NATIVE_PROGRAM [LAUNCHER: only the scale 2 part, against it]
"""

import os
import shutil
import subprocess
import sys
import tempfile

from portable import AWKWARD, is_elf, libraries_outside, made, mapped, carried_paths, optional, unpack
import harness
from harness import pixels, screen

BUILD, NATIVE = (os.path.abspath(a) for a in sys.argv[1:3])
SYSTEM_LIB = "/usr/lib/x86_64-linux-gnu"

# Domain logins: NSS modules beyond the C library's own, asked before the files, which the
# system has (systemd's, at least) and the folder lacks; the folder's C library must not load them.
NSSWITCH = "passwd: sss ldap systemd files\ngroup: sss ldap systemd files\nshadow: sss files\nhosts: ldap files dns\n"
# A fontconfig file of a newer version, with elements this fontconfig does not know.
FONTS_CONF = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <description>A fontconfig of another version</description>
  <dir prefix="xdg">fonts</dir>
  <dir>/usr/share/fonts</dir>
  <reset-dirs/>
  <remap-dir as-path="/fonts">/usr/share/fonts</remap-dir>
  <future-element name="x"><bool>true</bool></future-element>
  <include ignore_missing="yes">conf.d</include>
  <cachedir prefix="xdg">fontconfig</cachedir>
</fontconfig>
"""


def in_namespace(*binds):
    """A wrapper that starts the program in a mount namespace of its own with SOURCE bound over
    TARGET for each pair (a file, or a folder made empty). The mounts must stay in there: made
    private, or (in a chroot, whose / cannot be) found private already, else nothing is bound."""
    script = ('mount --make-rprivate / 2>/dev/null || ! grep -q " shared:" /proc/self/mountinfo '
              '|| { echo "a mount here is shared with the system: nothing is bound" >&2; exit 1; }; ')
    script += "".join(f'mount --bind "${2 * i + 1}" "${2 * i + 2}" && ' for i in range(len(binds)))
    return (["unshare", "--mount", "--propagation", "unchanged", "sh", "-c",
             script + f'shift {2 * len(binds)} && exec "$@"', "sh"] + [p for pair in binds for p in pair])


def cases(scratch):
    nsswitch = os.path.join(scratch, "nsswitch.conf")
    with open(nsswitch, "w") as f:
        f.write(NSSWITCH)
    fonts = os.path.join(scratch, "fonts.conf")
    with open(fonts, "w") as f:
        f.write(FONTS_CONF)
    empty = os.path.join(scratch, "empty")
    os.mkdir(empty)
    table = [
        ("a plain session", {}, []),
        ("the system's Qt plugins on QT_PLUGIN_PATH", {"QT_PLUGIN_PATH": f"{SYSTEM_LIB}/qt6/plugins",
         "QT_QPA_PLATFORM_PLUGIN_PATH": f"{SYSTEM_LIB}/qt6/plugins/platforms"}, []),
        ("the system's libraries on LD_LIBRARY_PATH, with empty entries",
         {"LD_LIBRARY_PATH": f":{SYSTEM_LIB}::/lib/x86_64-linux-gnu:"}, []),
        ("a preload of the system's Qt", {"LD_PRELOAD": f"{SYSTEM_LIB}/libQt6Core.so.6"}, []),
        ("an input method", {"QT_IM_MODULE": "ibus", "XMODIFIERS": "@im=ibus", "GTK_IM_MODULE": "ibus"}, []),
        ("a fontconfig file of another version", {"FONTCONFIG_FILE": fonts, "FONTCONFIG_PATH": scratch}, []),
        ("domain logins in nsswitch.conf, and no HOME", {}, in_namespace((nsswitch, "/etc/nsswitch.conf"))
         + ["env", "-u", "HOME", "-u", "USER", "-u", "LOGNAME"]),
        ("no OpenGL driver at all", {}, in_namespace((empty, f"{SYSTEM_LIB}/dri"), (empty, "/usr/share/glvnd"))),
    ]
    # The system's own Russian locale, made by its localedef (of another C library than the
    # folder's on any system but Debian 12).
    locales = os.path.join(scratch, "locales")
    os.mkdir(locales)
    made_locale = subprocess.run(["localedef", "-i", "ru_RU", "-f", "UTF-8", os.path.join(locales, "ru_RU.UTF-8")],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if made_locale.returncode == 0:
        table.append(("ru_RU.UTF-8", {"LOCPATH": locales, "LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8"}, []))
    else:
        print(f"no ru_RU.UTF-8 locale could be made here (localedef: {made_locale.stdout.strip()}): that case is left out")
    return table


def close(world, program, what):
    world.xdotool("windowactivate", "--sync", program.window)
    world.xdotool("key", "alt+F4")
    return program.wait_exit(f"after Alt+F4 closed its window ({what})")


class SessionsTest(harness.DesktopTest):
    """The folder unpacked under an awkward path, started in each session of the table against
    the native build's window. The tests are numbered: the last judges what the sessions mapped."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.made = made(BUILD)
        cls.scratch = tempfile.mkdtemp(prefix="portable-sessions-", dir=os.path.join(BUILD, "tests", "portable"))
        cls.addClassCleanup(shutil.rmtree, cls.scratch, ignore_errors=True)
        cls.launcher = unpack(cls.made.tarball, os.path.join(cls.scratch, AWKWARD))
        cls.folder = os.path.dirname(cls.launcher)
        native = cls.world.launch(NATIVE)
        cls.expected, cls.native_faults = pixels.settled(cls.world, screen.Screen(cls.world, native))
        close(cls.world, native, "the native build")
        cls.seen = set()        # the ELF files the sessions' starts mapped, by their real paths

    def test_1_native_window(self):
        """The native build's window, which the sessions are held to, paints as it should."""
        self.assertFalse(self.native_faults, f"the native build's window: {self.native_faults}")

    def test_2_sessions(self):
        """In each session the window is the native build's, the program says nothing, maps no library
        from outside the folder and leaves no path of it in the environment."""
        world = self.world
        for name, env, wrapper in cases(self.scratch):
            print(f"-- {name}", flush=True)
            with self.subTest(session=name):
                p = world.launch(self.launcher, wrapper=wrapper, extra_env=env)
                shot, _ = pixels.settled(world, screen.Screen(world, p))
                with self.subTest(check="window"):
                    difference = pixels.difference(pixels.client(shot), pixels.client(self.expected))
                    self.assertIsNone(difference, f"{name}: the window differs from the native build's: {difference}")
                paths = mapped(p.proc.pid)
                type(self).seen |= {os.path.realpath(f"/proc/{p.proc.pid}/root{x}") for x in paths if is_elf(x)}
                with self.subTest(check="libraries"):
                    outside = libraries_outside(p.proc.pid, self.folder, paths)
                    self.assertFalse(outside, f"{name}: libraries mapped from outside the folder: {outside}")
                with self.subTest(check="environment"):
                    named = carried_paths(self.folder, p.proc.pid)
                    self.assertFalse(named, f"{name}: the environment names the folder: {named}")
                if "LD_LIBRARY_PATH" in env:
                    with self.subTest(check="library path"):
                        with open(f"/proc/{p.proc.pid}/environ", "rb") as f:
                            inherited = [e for e in f.read().split(b"\0") if e.startswith(b"LD_LIBRARY_PATH=")]
                        self.assertEqual(inherited, [f"LD_LIBRARY_PATH={env['LD_LIBRARY_PATH']}".encode()],
                                         f"{name}: the session's library path as the program passes it on")
                with self.subTest(check="exit status"):
                    self.assertEqual(close(world, p, name), 0, f"{name}: exit status")
                self.assertEqual(p.output().strip(), "", f"{name}: what the program said")

    def test_3_nothing_carried_unused(self):
        """Every file the folder carries is mapped by one of the sessions' runs, or is one that a desktop
        asks for only at times (Wayland without X, a cursor theme)."""
        self.assertTrue(self.seen, "no session ran to map anything")
        carried = {os.path.realpath(os.path.join(top, n)) for top, _, names in os.walk(self.folder)
                   for n in names if is_elf(os.path.join(top, n))}
        unused = sorted(carried - self.seen - optional(self.folder))
        self.assertFalse(unused, f"carried, yet no run maps it: {unused}")

    def test_4_at_scale_2(self):
        """At scale 2, on a desktop of its own in a process of its own (one world per process), the
        folder's window is the native build's too."""
        scaled = subprocess.run([sys.executable, "-B", __file__, BUILD, NATIVE, self.launcher],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(scaled.returncode, 0, f"at scale 2:\n{scaled.stdout[-3000:]}")


class AtScale2Test(harness.DesktopTest):
    """The scale 2 part, on a desktop of its own: test_sessions.py BUILD_DIR NATIVE_PROGRAM LAUNCHER."""
    desktop = {"screen": "1920x1080", "dpi": 192}

    def test_window_as_the_native_builds(self):
        """At twice the size (a full-HD screen asking 192 dpi) the folder's window, pictures and all,
        is the native build's too."""
        world = self.world
        shots = []
        for program in (NATIVE, self.arguments[-1]):
            p = world.launch(program)
            area = world.x.geometry(p.window)
            self.assertEqual((area.width, area.height), (2 * harness.CLIENT_W, 2 * harness.CLIENT_H),
                             f"{program}: the window's size at scale 2")
            box = (area.x, area.y, area.x + area.width, area.y + area.height)
            shots.append(pixels.steady(world, f"{program}: the window did not settle at scale 2",
                                       crop=lambda shot: shot.crop(box)))
            self.assertEqual(close(world, p, "at scale 2"), 0, f"{program}: exit status at scale 2")
        self.assertTrue(shots[0].tobytes() == shots[1].tobytes(),
                        "at scale 2 the folder's window differs from the native build's")


def main():
    if os.geteuid() != 0:
        print("needs root for the sessions' mount namespaces: skipped")
        sys.exit(77)
    harness.main(only="AtScale2Test" if len(sys.argv) == 4 else "SessionsTest")


if __name__ == "__main__":
    main()
