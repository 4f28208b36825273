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
import subprocess
import sys
import tempfile
import zipfile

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


def imports(objdump, path):
    out = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    return {name.lower() for name in re.findall(r"^\s*DLL Name: (\S+)", out, re.M)}


def resources(path, kind):
    """The data of every resource of a type in a PE file, by walking its resource directory."""
    data = open(path, "rb").read()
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
    data = open(path, "rb").read()
    count = struct.unpack_from("<HHH", data, 0)[2]
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        images.append(data[offset:offset + size])
    return images


def check_folder(folder, objdump, icon, faults):
    pe_files = [os.path.relpath(p, folder) for p in glob.glob(os.path.join(folder, "**", "*"), recursive=True)
                if p.lower().endswith((".exe", ".dll"))]
    beside = {os.path.basename(p).lower() for p in pe_files if os.path.dirname(p) == ""}
    if "znatokus.exe" not in beside:
        faults.append(f"no znatokus.exe at the top of the folder: {sorted(pe_files)}")
        return
    for plugin in PLUGINS:
        if plugin not in pe_files:
            faults.append(f"the plugin {plugin} is missing")
    for name in sorted(pe_files):
        for dll in sorted(imports(objdump, os.path.join(folder, name))):
            if dll not in beside and dll not in SYSTEM and not dll.startswith("api-ms-win-"):
                faults.append(f"{name} imports {dll}, which is neither in the folder nor part of Windows")
    unused = beside - {"znatokus.exe"} - set().union(*(imports(objdump, os.path.join(folder, n)) for n in pe_files))
    if unused:
        faults.append(f"DLLs in the folder that nothing imports: {sorted(unused)}")

    carried = resources(os.path.join(folder, "znatokus.exe"), RT_ICON)
    for i, image in enumerate(icon_images(icon)):
        if image not in carried:
            faults.append(f"znatokus.exe lacks image {i} of {os.path.basename(icon)} among its icons")


def project_version(build):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", f.read(), re.M).group(1)


def check_version(build, folder, faults):
    """The program's version resource: the project's version, which Windows Installer compares
    when it replaces the file, and the names Explorer shows, in Russian."""
    found = resources(os.path.join(folder, "znatokus.exe"), RT_VERSION)
    if len(found) != 1:
        faults.append(f"znatokus.exe has {len(found)} version resources, not one")
        return
    data = found[0]
    at = data.find(b"\xbd\x04\xef\xfe")     # VS_FIXEDFILEINFO's signature
    if at < 0:
        faults.append("the version resource has no fixed file information")
        return
    ms, ls = struct.unpack_from("<II", data, at + 8)
    version = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    if version != project_version(build) + ".0":
        faults.append(f"znatokus.exe's file version is {version}, the project's {project_version(build)}")
    for name, value in (("ProductName", "Знатокус"), ("CompanyName", "Кленоярская школа"),
                        ("ProductVersion", project_version(build))):
        # A String entry: its key, padding to a 32-bit boundary, then the value, all UTF-16.
        if not re.search(re.escape(name.encode("utf-16-le")) + b"(\0\0)+" + re.escape(value.encode("utf-16-le")) + b"\0\0",
                         data):
            faults.append(f"the version resource lacks {name} {value!r}")


def check_zip(build, folder, faults):
    out = tempfile.mkdtemp(prefix="znatokus-zip-")
    try:
        subprocess.run(["cpack", "-G", "ZIP", "-B", out, "--config", os.path.join(build, "CPackConfig.cmake")],
                       check=True, capture_output=True)
        made = glob.glob(os.path.join(out, "*.zip"))
        if len(made) != 1:
            faults.append(f"cpack made {made}, not one zip")
            return
        with zipfile.ZipFile(made[0]) as z:
            names = [n for n in z.namelist() if not n.endswith("/")]
        top = {n.split("/", 1)[0] for n in names}
        stem = os.path.basename(made[0])[:-len(".zip")]
        if top != {stem}:
            faults.append(f"the zip should hold one folder {stem}/, it holds {sorted(top)}")
        inside = sorted(n.split("/", 1)[1] for n in names if "/" in n)
        installed = sorted(os.path.relpath(p, folder).replace(os.sep, "/")
                           for p in glob.glob(os.path.join(folder, "**", "*"), recursive=True) if os.path.isfile(p))
        if inside != installed:
            faults.append(f"the zip holds {inside}, the installed folder {installed}")
    finally:
        shutil.rmtree(out, ignore_errors=True)


def main(build, icon):
    objdump = os.environ.get("OBJDUMP") or "x86_64-w64-mingw32-objdump"
    faults = []
    folder = tempfile.mkdtemp(prefix="znatokus-win-")
    try:
        subprocess.run(["cmake", "--install", build, "--prefix", folder], check=True, capture_output=True)
        check_folder(folder, objdump, icon, faults)
        check_version(build, folder, faults)
        check_zip(build, folder, faults)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for fault in faults:
        print(f"FAULT: {fault}")
    if faults:
        sys.exit(1)
    print("all checks passed")


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
