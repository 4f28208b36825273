#!/usr/bin/python3
"""The package as a school's IT person installs it.

A fresh minimal Debian of this machine's release (script/debian-root --bare) gets the .deb with
apt-get, its Depends alone first, so that a missing dependency shows; then its Recommends. The
installed program opens on a private desktop and must look exactly like the program of this build
there; its menu entry must pair with its window and name an icon the hicolor theme finds. It is
closed from the desktop and must end with status 0; a purge must leave none of its files.

Usage: test_install.py SOURCE_DIR BUILD_DIR APP_ID
Needs root (for the chroot) and the Debian mirror apt is configured with.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE, BUILD = (os.path.abspath(a) for a in sys.argv[1:3])
APP_ID = sys.argv[3]  # the build's, which names the menu entry and the icons

import harness  # noqa: E402
from harness import Fault, pixels, screen  # noqa: E402
import roots  # noqa: E402
from roots import Root, step, this_release  # noqa: E402


def package():
    out = os.path.join(BUILD, "tests", "package", "deb")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    done = subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise Fault(f"cpack failed:\n{done.stdout}")
    deb, = [os.path.join(out, n) for n in os.listdir(out) if n.startswith("znatokus_") and n.endswith(".deb")]
    return deb


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], check=True, stdout=subprocess.PIPE, text=True).stdout.strip()


def contents(deb):
    """The package's paths as installed, directories ending in /."""
    listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, stdout=subprocess.PIPE, text=True).stdout
    return [line.split(None, 5)[5].lstrip(".") for line in listing.splitlines()]


def desktop_entries(root):
    """What GIO makes of the applications installed in the root: id, StartupWMClass, command, icon."""
    probe = (
        "import json, gi\n"
        "gi.require_version('Gio', '2.0')\n"
        "from gi.repository import Gio\n"
        "apps = {}\n"
        "for app in Gio.AppInfo.get_all():\n"
        "    icon = app.get_icon()\n"
        "    apps[app.get_id()] = dict(wmclass=app.get_startup_wm_class(), exe=app.get_executable(),\n"
        "                              icons=list(icon.get_names()) if isinstance(icon, Gio.ThemedIcon) else [])\n"
        "print(json.dumps(apps))\n")
    with tempfile.TemporaryDirectory() as home:
        # GIO leaves out entries whose command is not on PATH: the root's PATH, then.
        env = dict(os.environ, XDG_DATA_DIRS=root.file("/usr/share"), XDG_DATA_HOME=home,
                   XDG_CONFIG_HOME=home, XDG_CONFIG_DIRS=home, HOME=home,
                   PATH=os.pathsep.join(root.file(d) for d in ("/usr/local/bin", "/usr/bin", "/bin")))
        out = subprocess.run(["/usr/bin/python3", "-c", probe], env=env, check=True, stdout=subprocess.PIPE,
                             text=True).stdout
    return json.loads(out)


def theme_directories(root):
    """The hicolor theme's directories and their pixel sizes, as its index.theme lists them."""
    import configparser
    index = configparser.ConfigParser(interpolation=None)
    index.optionxform = str
    if not index.read(root.file("/usr/share/icons/hicolor/index.theme")):
        return {}
    names = [d for d in index["Icon Theme"].get("Directories", "").split(",") if d]
    return {d: int(index[d]["Size"]) for d in names if d in index and int(index[d].get("Scale", "1")) == 1}


def close_from_desktop(world, program):
    # Openbox's close binding sends WM_DELETE_WINDOW, as its close box does.
    world.xdotool("windowactivate", "--sync", program.window)
    world.xdotool("key", "alt+F4")
    return program.wait_exit("after Alt+F4 closed its window")


def settled(world, program):
    """The client area once the window has its first focus, is painted and has stopped changing.

    Read by pixels and by the focus state alone, with no accessible role, so that it holds on
    every release the same way.
    """
    reader = screen.Screen(world, program)
    harness.wait_for("no control took the keyboard focus", lambda: reader.focused())
    return pixels.steady(world, "the window did not paint its background and settle",
                         lambda shot: all(shot.getpixel(spot) == pixels.BACKGROUND for spot in pixels.BARE))


class InstallTest(harness.DesktopTest):
    """The package installed with apt-get into a fresh root of this machine's release, its program
    run from there and the package purged. The tests are numbered: they follow the package from its
    install to its purge."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.deb = deb = package()
        step(f"built {os.path.basename(deb)}")
        cls.root = root = Root(this_release())
        cls.addClassCleanup(cls.remove_root)
        step(f"fresh Debian {root.release} root in {root.path}")
        shutil.copy(deb, root.file("/var/tmp"))
        local = "/var/tmp/" + os.path.basename(deb)
        root.run("apt-get", "update", "-q")
        step("apt-get update")
        root.run("apt-get", "install", "-y", "-q", "--no-install-recommends", "-o", "Dpkg::Options::=--force-unsafe-io",
                 local)
        step("installed with its Depends")
        recommends = [r.split()[0] for r in field(deb, "Recommends").split(",") if r.strip()]
        if recommends:
            root.run("apt-get", "install", "-y", "-q", "--no-install-recommends", *recommends)
            step(f"installed its Recommends: {' '.join(recommends)}")
        root.run("apt-get", "autoclean", "-q")
        cls.paths = contents(deb)
        cls.files = [p for p in cls.paths if not p.endswith("/")]
        cls.apps = desktop_entries(root)
        cls.entry = cls.apps.get(APP_ID + ".desktop")

    @classmethod
    def remove_root(cls):
        cls.root.remove()
        step("root removed")

    def test_1_files_installed(self):
        """Every file of the package is where the package puts it."""
        missing = [p for p in self.files if not os.path.lexists(self.root.file(p))]
        self.assertFalse(missing, f"installed, yet missing: {missing}")

    def test_2_menu_entry(self):
        """GIO finds the menu entry, and its command is installed in /usr/bin."""
        with self.subTest("found"):
            self.assertIsNotNone(self.entry, f"GIO finds no {APP_ID}.desktop among {sorted(self.apps)}")
        entry = self.entry or {}
        self.assertTrue(entry.get("exe") and os.path.exists(self.root.file("/usr/bin/" + entry["exe"])),
                        f"the menu entry's command {entry.get('exe')!r} is not installed in /usr/bin")

    def test_3_icons(self):
        """Each icon the package carries is the one the menu entry names, in a directory of the hicolor
        theme's index at that directory's pixel size."""
        from PIL import Image
        directories = theme_directories(self.root)
        with self.subTest("theme"):
            self.assertTrue(directories, "no hicolor index.theme in the root (hicolor-icon-theme not installed?)")
        entry = self.entry or {}
        icons = [p for p in self.files if p.startswith("/usr/share/icons/hicolor/")]
        self.assertTrue(icons, "the package carries no icon in the hicolor theme")
        for icon in icons:
            with self.subTest(icon=icon):
                directory = os.path.dirname(icon)[len("/usr/share/icons/hicolor/"):]
                name = os.path.splitext(os.path.basename(icon))[0]
                with self.subTest("named"):
                    self.assertIn(name, entry.get("icons", []),
                                  f"{icon}: not the icon the menu entry names ({entry.get('icons')})")
                size = directories.get(directory)
                self.assertIsNotNone(size, f"{icon}: {directory} is not a directory of the hicolor theme")
                with Image.open(self.root.file(icon)) as im:
                    self.assertEqual(im.size, (size, size), f"pixel size of {icon}")

    def test_4_window_as_this_builds(self):
        """The installed program's window is this build's to the pixel, it pairs with the menu entry
        alone by WM_CLASS, and both programs end with status 0 when closed from the desktop."""
        world = self.world
        here = world.launch(os.path.join(BUILD, "window", "znatokus"))
        expected = settled(world, here)
        with self.subTest("this build's exit status"):
            self.assertEqual(close_from_desktop(world, here), 0, "exit status of the program of this build")

        installed = world.launch("/usr/bin/znatokus", wrapper=self.root.wrapper(world.run))
        step("the installed program's window is up")
        shown = settled(world, installed)
        with self.subTest("window"):
            if shown.tobytes() != expected.tobytes():
                for name, image in (("expected", expected), ("installed", shown)):
                    path = os.path.join(BUILD, "tests", "package", f"window-{name}.png")
                    image.save(path)
                    print(f"  {name}: {path}")
            self.assertTrue(shown.tobytes() == expected.tobytes(), "the installed program's window differs from this build's")
        with self.subTest("menu entry"):
            classes = list(world.x.wm_class(installed.window) or ())
            paired = sorted(app for app, e in self.apps.items() if e["wmclass"] and e["wmclass"] in classes)
            self.assertEqual(paired, [APP_ID + ".desktop"],
                             f"menu entries whose StartupWMClass pairs with WM_CLASS {classes}")
        self.assertEqual(close_from_desktop(world, installed), 0, "exit status of the installed program")
        step("the installed program closed")

    def test_5_purged(self):
        """A purge leaves dpkg knowing nothing of the package, none of its files, and only folders
        that another package owns."""
        root = self.root
        root.run("apt-get", "purge", "-y", "-q", "znatokus")
        step("purged")
        status = root.run("dpkg-query", "-W", "-f", "${db:Status-Status}", "znatokus", check=False).stdout.strip()
        with self.subTest("dpkg"):
            self.assertTrue(status in ("", "not-installed") or "no packages found" in status,
                            f"dpkg still knows znatokus after the purge: {status!r}")
        with self.subTest("files"):
            left = [p for p in self.files if os.path.lexists(root.file(p))]
            self.assertFalse(left, f"files left after the purge: {left}")
        for d in (p.rstrip("/") for p in self.paths if p.endswith("/") and p != "/"):
            with self.subTest(folder=d):
                self.assertFalse(os.path.isdir(root.file(d)) and root.run("dpkg-query", "-S", d, check=False).returncode != 0,
                                 f"folder left after the purge, owned by no package: {d}")


if __name__ == "__main__":
    roots.main()
