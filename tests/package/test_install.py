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


def test(checks):
    deb = package()
    step(f"built {os.path.basename(deb)}")
    version = this_release()
    root = Root(version)
    step(f"fresh Debian {version} root in {root.path}")
    try:
        run_in(root, deb, checks)
    finally:
        root.remove()
        step("root removed")


def run_in(root, deb, checks):
    shutil.copy(deb, root.file("/var/tmp"))
    local = "/var/tmp/" + os.path.basename(deb)
    root.run("apt-get", "update", "-q")
    step("apt-get update")
    root.run("apt-get", "install", "-y", "-q", "--no-install-recommends", "-o", "Dpkg::Options::=--force-unsafe-io", local)
    step("installed with its Depends")
    recommends = [r.split()[0] for r in field(deb, "Recommends").split(",") if r.strip()]
    if recommends:
        root.run("apt-get", "install", "-y", "-q", "--no-install-recommends", *recommends)
        step(f"installed its Recommends: {' '.join(recommends)}")
    root.run("apt-get", "autoclean", "-q")

    paths = contents(deb)
    files = [p for p in paths if not p.endswith("/")]
    missing = [p for p in files if not os.path.lexists(root.file(p))]
    checks.expect(not missing, f"installed, yet missing: {missing}")

    # The menu entry as GIO pairs it: by StartupWMClass against the window's WM_CLASS.
    apps = desktop_entries(root)
    entry = apps.get(APP_ID + ".desktop")
    checks.expect(entry is not None, f"GIO finds no {APP_ID}.desktop among {sorted(apps)}")
    entry = entry or {}
    checks.expect(entry.get("exe") and os.path.exists(root.file("/usr/bin/" + entry["exe"])),
                  f"the menu entry's command {entry.get('exe')!r} is not installed in /usr/bin")

    # Its icon in every size the package carries, where the theme's index looks for it.
    directories = theme_directories(root)
    checks.expect(directories, "no hicolor index.theme in the root (hicolor-icon-theme not installed?)")
    from PIL import Image
    icons = [p for p in files if p.startswith("/usr/share/icons/hicolor/")]
    for icon in icons:
        directory = os.path.dirname(icon)[len("/usr/share/icons/hicolor/"):]
        name = os.path.splitext(os.path.basename(icon))[0]
        checks.expect(name in entry.get("icons", []), f"{icon}: not the icon the menu entry names ({entry.get('icons')})")
        size = directories.get(directory)
        if checks.expect(size is not None, f"{icon}: {directory} is not a directory of the hicolor theme"):
            with Image.open(root.file(icon)) as im:
                checks.equal(im.size, (size, size), f"pixel size of {icon}")

    world = harness.World()
    try:
        with world:
            run_programs(world, root, apps, checks)
    finally:
        if checks.faults:
            for p in world.programs:
                if p.tail:
                    print(f"\n--- output of {' '.join(p.proc.args)}:\n{p.tail}")

    root.run("apt-get", "purge", "-y", "-q", "znatokus")
    step("purged")
    status = root.run("dpkg-query", "-W", "-f", "${db:Status-Status}", "znatokus", check=False).stdout.strip()
    checks.expect(status in ("", "not-installed") or "no packages found" in status,
                  f"dpkg still knows znatokus after the purge: {status!r}")
    left = [p for p in files if os.path.lexists(root.file(p))]
    checks.expect(not left, f"files left after the purge: {left}")
    # A folder may stay only while another package still owns it.
    for d in (p.rstrip("/") for p in paths if p.endswith("/") and p != "/"):
        if os.path.isdir(root.file(d)) and root.run("dpkg-query", "-S", d, check=False).returncode != 0:
            checks.expect(False, f"folder left after the purge, owned by no package: {d}")


def settled(world, program):
    """The client area once the window has its first focus, is painted and has stopped changing.

    Read by pixels and by the focus state alone, with no accessible role, so that it holds on
    every release the same way.
    """
    reader = screen.Screen(world, program)
    harness.wait_for("no control took the keyboard focus", lambda: reader.focused())
    return pixels.steady(world, "the window did not paint its background and settle",
                         lambda shot: all(shot.getpixel(spot) == pixels.BACKGROUND for spot in pixels.BARE))


def run_programs(world, root, apps, checks):
    here = world.launch(os.path.join(BUILD, "window", "znatokus"))
    expected = settled(world, here)
    checks.equal(close_from_desktop(world, here), 0, "exit status of the program of this build")

    installed = world.launch("/usr/bin/znatokus", wrapper=root.wrapper(world.run))
    step("the installed program's window is up")
    shown = settled(world, installed)
    if not checks.expect(shown.tobytes() == expected.tobytes(), "the installed program's window differs from this build's"):
        for name, image in (("expected", expected), ("installed", shown)):
            path = os.path.join(BUILD, "tests", "package", f"window-{name}.png")
            image.save(path)
            print(f"  {name}: {path}")
    classes = list(world.x.wm_class(installed.window) or ())
    paired = sorted(app for app, e in apps.items() if e["wmclass"] and e["wmclass"] in classes)
    checks.equal(paired, [APP_ID + ".desktop"], f"menu entries whose StartupWMClass pairs with WM_CLASS {classes}")
    checks.equal(close_from_desktop(world, installed), 0, "exit status of the installed program")
    step("the installed program closed")




if __name__ == "__main__":
    roots.main(test)
