"""The Windows Installer package as a school's IT person deploys it, under Wine in a fresh prefix.

    test_msi.py WINDOWS_BUILD_DIR SOURCE_DIR

Three packages are made from this build's installed folder with packaging/windows/make_msi.py,
as script/windows makes its own: this version, one a step higher (with one file more and one
changed, so that the upgrade shows in the files), and an older one. Their tables and summary
are read back with msiinfo: the Russian names must be there, since wixl alone leaves them empty.
Then, silently (/qn), as a start-up script or Group Policy installs it: this version installs
into Program Files with a Start-menu shortcut to the program, an Add/Remove Programs entry and
its icon, and the installed program opens its window at its place and closes with status 0;
the same package again, as a start-up script runs it at every start, changes nothing; the
higher version replaces it in one step, leaving one product installed; the older one is
refused by the launch condition that carries its message; the removal leaves no file, folder,
shortcut or registry key of ours.
"""

import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import harness
from harness import CLIENT_H, CLIENT_W, CLIENT_X, CLIENT_Y, TITLE, WAIT, Fault, wait_for

import wine

BUILD, SOURCE = (os.path.abspath(a) for a in sys.argv[1:3])
ICON = os.path.join(SOURCE, "assets", "icon.ico")

NAME, MANUFACTURER = "Знатокус", "Кленоярская школа"
DOWNGRADE = "Установлена более новая версия Знатокуса"
UNINSTALL = r"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
MSI_TIMEOUT = 900


def msiinfo(msi, *args):
    return wine.tool("msiinfo", *args, msi).decode("utf-8")


def table(msi, name):
    """A table as a list of {column: value}, from msiinfo's .idt export."""
    text = wine.tool("msiinfo", "export", msi, name).decode("utf-8")
    lines = text.replace("\r\n", "\n").split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def properties(msi):
    return {row["Property"]: row["Value"] for row in table(msi, "Property")}


def squished(code):
    """A GUID as Windows Installer writes it in the registry's key names."""
    h = code.strip("{}").replace("-", "")
    return h[7::-1] + h[11:7:-1] + h[15:11:-1] + "".join(h[i + 1] + h[i] for i in range(16, 32, 2))


def reg_text(value):
    """A string as Wine writes it into its .reg files."""
    return "".join(c if ord(c) < 128 else f"\\x{ord(c):x}" for c in value)


def registry(prefix):
    """Wine's registry files of the prefix, read once the server has written them."""
    return {name: open(os.path.join(prefix, name), encoding="utf-8", errors="replace").read()
            for name in ("system.reg", "user.reg")}


def key(text, path):
    """The values of one key of a .reg file, as {name: raw value}, or None."""
    at = text.find(f"\n[{path}]")
    if at < 0:
        return None
    body = text[text.index("\n", at + 1) + 1:]
    end = body.find("\n[")
    body = body[:end if end >= 0 else None]
    return dict(re.findall(r'^"((?:[^"\\]|\\.)*)"=(.*)$', body, re.M))


def lnk_target(path):
    """The local path a Shell Link (.lnk) points at, from its LinkInfo."""
    data = open(path, "rb").read()
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & 0x1:                                  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if not flags & 0x2:                              # HasLinkInfo
        return None
    local = struct.unpack_from("<I", data, at + 16)[0]
    return data[at + local:data.index(b"\0", at + local)].decode("mbcs" if os.name == "nt" else "latin-1")


def make_msis(build, source, tmp):
    version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", open(os.path.join(build, "CMakeCache.txt")).read(),
                        re.M).group(1)
    parts = [int(p) for p in version.split(".")]
    higher = ".".join(map(str, parts[:-1] + [parts[-1] + 1]))
    folders = {}
    folder = os.path.join(tmp, "folder")
    wine.tool("cmake", "--install", build, "--prefix", folder)
    folders[version] = folder
    newer = os.path.join(tmp, "folder-newer")
    shutil.copytree(folder, newer)
    with open(os.path.join(newer, "imageformats", "added.txt"), "w") as f:
        f.write("only in the newer version\n")
    with open(os.path.join(newer, "libwinpthread-1.dll"), "ab") as f:
        f.write(b"\0newer")                         # a changed file that keeps no version resource's place
    folders[higher] = newer
    folders["0.9.0"] = folder
    msis = {}
    for v, f in folders.items():
        msis[v] = make_msi(source, f, v, os.path.join(tmp, f"znatokus-{v}-win64.msi"))
    return version, higher, "0.9.0", msis, folders


def make_msi(source, folder, version, msi):
    wine.tool(os.path.join(source, "packaging", "windows", "make_msi.py"), folder, version, ICON, msi)
    return msi


def package_code(msi):
    return re.search(r"^Revision number \(UUID\): (\S+)$", msiinfo(msi, "suminfo"), re.M).group(1)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Machine:
    """The Wine prefix as a Windows machine: msiexec, and what it left on disk and in the registry."""

    def __init__(self, desktop, tmp):
        self.desktop, self.tmp = desktop, tmp
        self.prefix = desktop.env["WINEPREFIX"]
        self.folder = os.path.join(self.prefix, "drive_c", "Program Files", "Znatokus")

    def msiexec(self, *args):
        log = os.path.join(self.tmp, f"msiexec-{len(os.listdir(self.tmp))}.log")
        done = wine.run(self.desktop, "msiexec", [*args, "/qn", "/l*v", wine.windows_path(log)], timeout=MSI_TIMEOUT,
                        capture_output=True)
        self.desktop.wineserver("-w")       # the registry is on disk once the server has ended
        text = ""
        if os.path.exists(log):
            raw = open(log, "rb").read()
            text = raw.decode("utf-16-le" if raw[:2] == b"\xff\xfe" else "utf-8", errors="replace")
        return done.returncode, text

    def shortcuts(self):
        found = []
        for top in (os.path.join(self.prefix, "drive_c", "ProgramData"), os.path.join(self.prefix, "drive_c", "users")):
            for where, _, names in os.walk(top):
                if "Start Menu" in where:
                    found += [os.path.join(where, n) for n in names if n.lower().endswith(".lnk")]
        return found

    def products(self):
        """The Add/Remove Programs entries named as the quiz: {product code: values}."""
        system = registry(self.prefix)["system.reg"]
        found = {}
        for code in re.findall(r"^\[" + re.escape(UNINSTALL + "\\\\") + r"(\{[0-9A-F-]+\})\]", system, re.M):
            values = key(system, f"{UNINSTALL}\\\\{code}") or {}
            if values.get("DisplayName") == f'"{reg_text(NAME)}"':
                found[code] = values
        return found


class Packages:
    """The three packages, made once for the module's classes, and their codes."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.version, self.higher, self.older, self.msis, self.folders = make_msis(BUILD, SOURCE, self.tmp)
        self.codes = {}
        for v, msi in self.msis.items():
            props = properties(msi)
            self.codes[v] = (props.get("ProductCode"), props.get("UpgradeCode"))


packages = None


def setUpModule():
    global packages
    tmp = tempfile.mkdtemp(prefix="znatokus-msi-")
    unittest.addModuleCleanup(shutil.rmtree, tmp, ignore_errors=True)
    packages = Packages(tmp)


class TablesTest(unittest.TestCase):
    """Each package's tables and summary, read back with msiinfo."""

    def test_properties(self):
        """The Russian names, the version, a per-machine install and an icon for Add/Remove Programs."""
        for v, msi in packages.msis.items():
            props = properties(msi)
            with self.subTest(version=v, check="names"):
                self.assertEqual((props.get("ProductName"), props.get("Manufacturer"), props.get("ProductVersion")),
                                 (NAME, MANUFACTURER, v), f"{v}: ProductName, Manufacturer, ProductVersion")
            with self.subTest(version=v, check="ALLUSERS"):
                self.assertEqual(props.get("ALLUSERS"), "1", f"{v}: ALLUSERS (a per-machine install)")
            with self.subTest(version=v, check="ARPPRODUCTICON"):
                self.assertTrue(props.get("ARPPRODUCTICON"), f"{v}: no ARPPRODUCTICON for Add/Remove Programs")

    def test_summary(self):
        """The summary names the product and its version, the school, and the Russian language."""
        for v, msi in packages.msis.items():
            summary = msiinfo(msi, "suminfo")
            for field, value in (("Subject", f"{NAME} {v}"), ("Author", MANUFACTURER), ("Template", "x64;1049")):
                with self.subTest(version=v, field=field):
                    self.assertTrue(f"{field}: {value}\n" in summary, f"{v}: summary {field} is not {value!r}:\n{summary}")

    def test_shortcut(self):
        """One plain shortcut in the Start menu: its Target the installed program file, not a feature
        to advertise."""
        for v, msi in packages.msis.items():
            with self.subTest(version=v):
                shortcuts = table(msi, "Shortcut")
                self.assertEqual([(s["Name"].split("|")[-1], s["Directory_"], s["Target"]) for s in shortcuts],
                                 [(NAME, "ProgramMenuFolder", "[#ProgramFile]")],
                                 f"{v}: the shortcuts (long name, folder, target)")

    def test_downgrade_refused(self):
        """A launch condition refuses a downgrade with its message."""
        for v, msi in packages.msis.items():
            with self.subTest(version=v):
                conditions = [c["Description"] for c in table(msi, "LaunchCondition")]
                self.assertTrue(any(c.startswith(DOWNGRADE) for c in conditions),
                                f"{v}: no launch condition refusing a downgrade with its message: {conditions}")

    def test_files(self):
        """The File table holds the folder's files, the program under the key its shortcut names, with
        the program's and Qt's versions recorded."""
        for v, msi in packages.msis.items():
            files = {row["FileName"].split("|")[-1]: row for row in table(msi, "File")}
            with self.subTest(version=v, check="the program's key"):
                self.assertEqual(files.get("znatokus.exe", {}).get("File"), "ProgramFile",
                                 f"{v}: the File key of znatokus.exe")
            with self.subTest(version=v, check="the folder"):
                on_disk = sorted(n for _, _, names in os.walk(packages.folders[v]) for n in names)
                self.assertEqual(sorted(files), on_disk, f"{v}: the File table against the folder")
            with self.subTest(version=v, check="the program's version"):
                self.assertEqual(files.get("znatokus.exe", {}).get("Version"), packages.version + ".0",
                                 f"{v}: znatokus.exe's recorded version")
            with self.subTest(version=v, check="Qt's version"):
                self.assertTrue(files.get("Qt6Core.dll", {}).get("Version", "").startswith("6."),
                                f"{v}: Qt6Core.dll's version not recorded: {files.get('Qt6Core.dll')}")

    def test_built_again(self):
        """The same version built again is the same product in a new package: Windows answers its /i
        with 1638 (docs/lab.md), where a new version is needed."""
        version = packages.version
        rebuilt = make_msi(SOURCE, packages.folders[version], version, os.path.join(packages.tmp, "rebuilt.msi"))
        with self.subTest("ProductCode"):
            self.assertEqual(properties(rebuilt).get("ProductCode"), packages.codes[version][0],
                             f"{version} built again: its ProductCode")
        self.assertNotEqual(package_code(rebuilt), package_code(packages.msis[version]),
                            f"{version} built again: the same PackageCode")

    def test_codes(self):
        """Each version is a product of its own, all of them under one upgrade code."""
        codes = packages.codes
        products = [c[0] for c in codes.values()]
        with self.subTest("product codes"):
            self.assertTrue(len(set(products)) == len(products) and all(products), f"product codes not distinct: {codes}")
        self.assertEqual(len({c[1] for c in codes.values()}), 1, f"the upgrade code differs between versions: {codes}")


class InstallTest(harness.ProgramTest):
    """The packages installed silently (/qn) into one fresh prefix, as a start-up script or Group
    Policy installs them. The tests are numbered: they follow the machine from the first install
    to the removal."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = desktop = wine.Desktop()
        desktop.__enter__()
        cls.addClassCleanup(desktop.__exit__, None, None, None)
        print(f"Wine prefix made in {desktop.boot_seconds:.1f} s", flush=True)
        # Wine's copies of the Start menu for the Linux desktop, and its records of them, are
        # Wine's own, not the package's.
        desktop.env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
        logs = os.path.join(packages.tmp, "logs")
        os.makedirs(logs)
        cls.machine = Machine(desktop, logs)

    def msiexec(self, what, *args):
        """msiexec with args, which must end with status 0."""
        status, log = self.machine.msiexec(*args)
        self.assertEqual(status, 0, f"{what}: exit status\n{log[-3000:]}")

    def installs(self, v, what):
        """msiexec /i of version v ends with status 0 and leaves v installed."""
        with self.subTest("msiexec"):
            self.msiexec(what, "/i", wine.windows_path(packages.msis[v]))
        self.assert_installed(v)

    def assert_installed(self, v):
        """Version v as installed: its files, one product in Add/Remove Programs with its values and
        icon, and the Start-menu shortcut to the program."""
        machine, folder, code = self.machine, packages.folders[v], packages.codes[v][0]
        files = sorted(os.path.relpath(os.path.join(w, n), folder) for w, _, ns in os.walk(folder) for n in ns)
        there = sorted(os.path.relpath(os.path.join(w, n), machine.folder) for w, _, ns in os.walk(machine.folder) for n in ns)
        with self.subTest(version=v, check="files"):
            self.assertEqual(there, files, f"{v}: the files in Program Files\\Znatokus")
        with self.subTest(version=v, check="contents"):
            changed = [f for f in files if f in there
                       and digest(os.path.join(folder, f)) != digest(os.path.join(machine.folder, f))]
            self.assertFalse(changed, f"{v}: installed files that differ from the package's: {changed}")
        products = machine.products()
        with self.subTest(version=v, check="products"):
            self.assertEqual(sorted(products), [code], f"{v}: the products in Add/Remove Programs")
        entry = products.get(code, {})
        for name, value in (("Publisher", f'"{reg_text(MANUFACTURER)}"'), ("DisplayVersion", f'"{v}"'),
                            ("InstallLocation", '"C:\\\\Program Files\\\\Znatokus\\\\"')):
            with self.subTest(version=v, value=name):
                self.assertEqual(entry.get(name), value, f"{v}: {name} of the Add/Remove Programs entry")
        # The entry's icon: Windows Installer keeps it with the product and Add/Remove Programs shows it.
        with self.subTest(version=v, check="icon"):
            product = key(registry(machine.prefix)["system.reg"],
                          f"Software\\\\Classes\\\\Installer\\\\Products\\\\{squished(code)}")
            icon_path = (product or {}).get("ProductIcon", "").strip('"').replace("\\\\", "\\")
            unix_icon = (os.path.join(machine.prefix, "drive_c", *icon_path[3:].split("\\"))
                         if icon_path[:3] == "C:\\" else "")
            self.assertTrue(unix_icon and os.path.isfile(unix_icon) and digest(unix_icon) == digest(ICON),
                            f"{v}: the product's icon is not the quiz's icon: ProductIcon {icon_path!r}")
        links = machine.shortcuts()
        with self.subTest(version=v, check="shortcuts"):
            self.assertEqual([os.path.basename(p) for p in links], [f"{NAME}.lnk"], f"{v}: the Start-menu shortcuts")
        if links:
            with self.subTest(version=v, check="shortcut's target"):
                self.assertEqual(lnk_target(links[0]), "C:\\Program Files\\Znatokus\\znatokus.exe",
                                 f"{v}: the shortcut's target")

    def test_1_installed(self):
        """This version installs into Program Files with its shortcut, entry and icon."""
        self.installs(packages.version, f"msiexec /i of {packages.version}")

    def test_2_runs(self):
        """The installed program, started from its folder as the shortcut starts it, opens its window at
        its place and ends with status 0 after Alt+F4."""
        machine, desktop = self.machine, self.desktop
        log = open(os.path.join(machine.tmp, "program.log"), "w")
        proc = subprocess.Popen([wine.WINE, os.path.join(machine.folder, "znatokus.exe")], cwd=machine.folder,
                                env=desktop.env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(self.end_program, proc, log, harness.failures())

        def alive():
            if proc.poll() is not None:
                raise Fault(f"the installed program ended early with status {proc.returncode}")
            return True
        window = wait_for("no window titled the quiz's title appeared",
                          lambda: alive() and (wine.x_windows(desktop, TITLE) or [None])[0], wine.BOOT_WAIT)
        with self.subTest("place"):
            self.assertEqual(tuple(desktop.x.geometry(window)), (CLIENT_X, CLIENT_Y, CLIENT_W, CLIENT_H),
                             "the installed program's client area on screen")
        desktop.xdotool("windowactivate", "--sync", window)
        desktop.xdotool("key", "alt+F4")
        try:
            status = proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.fail(f"the installed program did not end within {WAIT:.0f} s of Alt+F4")
        self.assertEqual(status, 0, "the installed program's exit status after Alt+F4")

    @staticmethod
    def end_program(proc, log, failures):
        if proc.poll() is None:
            proc.kill()
        log.close()
        if harness.failures() > failures:
            with open(log.name, errors="replace") as f:
                print(f"--- output of the installed program:\n{f.read()[-3000:]}")

    def test_3_installed_again(self):
        """The same package again, as a start-up script runs it at every start, changes nothing."""
        self.installs(packages.version, f"msiexec /i of {packages.version} again, over itself")

    def test_4_upgraded(self):
        """The higher version replaces it in one step, leaving one product installed."""
        self.installs(packages.higher, f"msiexec /i of {packages.higher} over {packages.version}")

    def test_5_older_refused(self):
        """The older one is refused by the launch condition that carries its message, and changes nothing."""
        higher, older = packages.higher, packages.older
        # Wine's msiexec shows the message only in its dialog, not in the log, and its exit status
        # is 1603 cut to 8 bits.
        status, log = self.machine.msiexec("/i", wine.windows_path(packages.msis[older]))
        with self.subTest("refused"):
            self.assertTrue(status != 0 and re.search(r"LaunchConditions\. Return value 0\.", log),
                            f"msiexec /i of {older} over {higher}: status {status}; its log should show the launch"
                            f" conditions failing:\n{log[-2000:]}")
        self.assert_installed(higher)
        self.assertEqual(sorted(self.machine.products()), [packages.codes[higher][0]],
                         f"the products after {older} was refused")

    def test_6_removed(self):
        """The removal leaves no file, folder, shortcut or registry key of ours."""
        machine, higher, codes = self.machine, packages.higher, packages.codes
        with self.subTest("msiexec"):
            self.msiexec(f"msiexec /x of {higher}", "/x", wine.windows_path(packages.msis[higher]))
        with self.subTest("folder"):
            self.assertFalse(os.path.exists(machine.folder), f"{machine.folder} is left after the removal")
        with self.subTest("shortcuts"):
            self.assertEqual(machine.shortcuts(), [], "Start-menu shortcuts left after the removal")
        with self.subTest("cached packages"):
            cached = os.path.join(machine.prefix, "drive_c", "windows", "Installer")
            left = [p for p in os.listdir(cached) if any(c[0] in p for c in codes.values())] if os.path.isdir(cached) else []
            self.assertFalse(left, f"the removed products' cached files are left in C:\\windows\\Installer: {left}")
        ours = [c[0] for c in codes.values()] + [codes[packages.version][1]]
        marks = ours + [squished(c) for c in ours] + [reg_text(NAME), "znatokus"]
        for name, text in registry(machine.prefix).items():
            with self.subTest(registry=name):
                left = [line[:160] for line in text.splitlines() if any(m.lower() in line.lower() for m in marks)]
                self.assertFalse(left, f"{name} still names the quiz in {len(left)} lines after the removal:\n    "
                                       + "\n    ".join(left[:8]))


if __name__ == "__main__":
    harness.main()
