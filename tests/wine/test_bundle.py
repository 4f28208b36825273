"""The Windows folder and zip by their contents: everything the program and its DLLs import
is either beside them or a part of Windows itself, Qt finds the plugins it loads at run time,
the program file carries the quiz's icon, and the zip holds that same folder.

    test_bundle.py WINDOWS_BUILD_DIR ICON_ICO
"""

import glob
import os
import re
import shutil
import struct
import sys
import tempfile
import unittest
import zipfile

import wine

BUILD, ICON = (os.path.abspath(a) for a in sys.argv[1:3])
del sys.argv[1:3]
OBJDUMP = os.environ.get("OBJDUMP") or "x86_64-w64-mingw32-objdump"

# What every Windows 10 and 11 has in its system folder; api-ms-win-* sets are matched apart.
SYSTEM = {
    "advapi32.dll", "authz.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll",
    "d3d11.dll", "d3d9.dll", "dwmapi.dll", "dwrite.dll", "dxgi.dll", "gdi32.dll", "imm32.dll",
    "kernel32.dll", "msvcrt.dll", "mpr.dll", "netapi32.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll",
    "rpcrt4.dll", "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll",
    "uxtheme.dll", "version.dll", "winmm.dll", "ws2_32.dll", "wtsapi32.dll",
}
# Loaded by Qt at run time, so no import names them.
PLUGINS = ("platforms/qwindows.dll", "imageformats/qgif.dll", "imageformats/qjpeg.dll", "imageformats/qico.dll")

RT_ICON, RT_VERSION = 3, 16


def imports(path):
    out = wine.tool(OBJDUMP, "-p", path).decode()
    return {name.lower() for name in re.findall(r"^\s*DLL Name: (\S+)", out, re.M)}


def resources(path, kind):
    """The data of every resource of a type in a PE file, by walking its resource directory."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]     # the resource directory
    if not rva:
        return []
    table = optional + optional_size
    for i in range(sections):
        _, size, address, _, offset = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if address <= rva < address + size:
            base, delta = offset + rva - address, address - offset
            break
    else:
        return []

    def entries(at):
        named, numbered = struct.unpack_from("<HH", data, base + at + 12)
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            yield ident, target

    found = []

    def leaves(target):
        if target & 0x80000000:
            for _, child in entries(target & 0x7FFFFFFF):
                leaves(child)
        else:
            where, size = struct.unpack_from("<II", data, base + target)
            found.append(data[where - delta:where - delta + size])
    for ident, target in entries(0):
        if ident == kind:
            leaves(target)
    return found


def icon_images(path):
    """The images inside an .ico file, as a program's RT_ICON resources hold them."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<HHH", data, 0)[2]
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        images.append(data[offset:offset + size])
    return images


folder = None       # the folder the zip holds, installed once for every class


def setUpModule():
    global folder
    folder = tempfile.mkdtemp(prefix="znatokus-win-")
    unittest.addModuleCleanup(shutil.rmtree, folder, ignore_errors=True)
    wine.tool("cmake", "--install", BUILD, "--prefix", folder)


def project_version():
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", f.read(), re.M).group(1)


class FolderTest(unittest.TestCase):
    """The installed folder: the program at its top, and the DLLs beside it."""

    @classmethod
    def setUpClass(cls):
        cls.pe_files = [os.path.relpath(p, folder) for p in glob.glob(os.path.join(folder, "**", "*"), recursive=True)
                        if p.lower().endswith((".exe", ".dll"))]
        cls.beside = {os.path.basename(p).lower() for p in cls.pe_files if os.path.dirname(p) == ""}

    def test_program_at_the_top(self):
        """znatokus.exe stands at the top of the folder."""
        self.assertTrue("znatokus.exe" in self.beside, f"no znatokus.exe at the top of the folder: {sorted(self.pe_files)}")

    def test_plugins(self):
        """The plugins Qt loads at run time, which no import names, are in the folder."""
        for plugin in PLUGINS:
            with self.subTest(plugin):
                self.assertTrue(plugin in self.pe_files, f"the plugin {plugin} is missing")

    def test_imports_resolved(self):
        """Every DLL the program and its DLLs import is beside them or a part of Windows itself."""
        for name in sorted(self.pe_files):
            for dll in sorted(imports(os.path.join(folder, name))):
                with self.subTest(name, dll=dll):
                    self.assertTrue(dll in self.beside or dll in SYSTEM or dll.startswith("api-ms-win-"),
                                    f"{name} imports {dll}, which is neither in the folder nor part of Windows")

    def test_no_dll_unused(self):
        """Each DLL beside the program is imported by something in the folder."""
        used = set().union(*(imports(os.path.join(folder, n)) for n in self.pe_files))
        unused = self.beside - {"znatokus.exe"} - used
        self.assertFalse(unused, f"DLLs in the folder that nothing imports: {sorted(unused)}")

    def test_icon(self):
        """The program file carries every image of the quiz's icon among its icons."""
        carried = resources(os.path.join(folder, "znatokus.exe"), RT_ICON)
        for i, image in enumerate(icon_images(ICON)):
            with self.subTest(image=i):
                self.assertTrue(image in carried, f"znatokus.exe lacks image {i} of {os.path.basename(ICON)} among its icons")


class VersionTest(unittest.TestCase):
    def test_version_resource(self):
        """The program's version resource holds the project's version, which Windows Installer compares
        when it replaces the file, and the names Explorer shows, in Russian."""
        found = resources(os.path.join(folder, "znatokus.exe"), RT_VERSION)
        self.assertEqual(len(found), 1, f"znatokus.exe has {len(found)} version resources, not one")
        data = found[0]
        at = data.find(b"\xbd\x04\xef\xfe")     # VS_FIXEDFILEINFO's signature
        self.assertGreaterEqual(at, 0, "the version resource has no fixed file information")
        ms, ls = struct.unpack_from("<II", data, at + 8)
        version = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
        with self.subTest("file version"):
            self.assertEqual(version, project_version() + ".0",
                             f"znatokus.exe's file version is {version}, the project's {project_version()}")
        for name, value in (("ProductName", "Знатокус"), ("CompanyName", "Кленоярская школа"),
                            ("ProductVersion", project_version())):
            with self.subTest(name):
                # A String entry: its key, padding to a 32-bit boundary, then the value, all UTF-16.
                self.assertTrue(re.search(re.escape(name.encode("utf-16-le")) + b"(\0\0)+"
                                          + re.escape(value.encode("utf-16-le")) + b"\0\0", data),
                                f"the version resource lacks {name} {value!r}")


class ZipTest(unittest.TestCase):
    def test_zip_holds_the_folder(self):
        """cpack's zip holds one folder named as the zip, with the installed folder's files."""
        out = tempfile.mkdtemp(prefix="znatokus-zip-")
        self.addCleanup(shutil.rmtree, out, ignore_errors=True)
        wine.tool("cpack", "-G", "ZIP", "-B", out, "--config", os.path.join(BUILD, "CPackConfig.cmake"))
        made = glob.glob(os.path.join(out, "*.zip"))
        self.assertEqual(len(made), 1, f"cpack made {made}, not one zip")
        with zipfile.ZipFile(made[0]) as z:
            names = [n for n in z.namelist() if not n.endswith("/")]
        with self.subTest("top folder"):
            top = {n.split("/", 1)[0] for n in names}
            stem = os.path.basename(made[0])[:-len(".zip")]
            self.assertEqual(top, {stem}, f"the zip should hold one folder {stem}/, it holds {sorted(top)}")
        inside = sorted(n.split("/", 1)[1] for n in names if "/" in n)
        installed = sorted(os.path.relpath(p, folder).replace(os.sep, "/")
                           for p in glob.glob(os.path.join(folder, "**", "*"), recursive=True) if os.path.isfile(p))
        self.assertEqual(inside, installed, f"the zip holds {inside}, the installed folder {installed}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
