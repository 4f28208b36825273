#!/usr/bin/python3
"""The Windows Installer package of the Windows build, for a school's per-machine roll-out.

    make_msi.py FOLDER VERSION ICON OUTPUT.msi

FOLDER is the installed Windows build (what the zip holds). The package installs it for all
users into Program Files\\Znatokus, with a Start-menu shortcut and an entry in Add/Remove
Programs, and replaces any other version in one step (a major upgrade under one fixed
UpgradeCode); an older package than the one installed is refused.

wixl (msitools 0.101) writes every non-ASCII string of the tables as empty, so the database is
made with code page 1251 and ASCII stand-ins, and msibuild sets the Russian strings afterwards.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid
from xml.sax.saxutils import quoteattr

# Never to change: Windows Installer finds the installed versions of the quiz by it.
UPGRADE_CODE = "6B0D4F53-2C39-4E3A-9A61-5E1B0C7A2F10"
# The namespace of the GUIDs derived from names, so that each build of a version has the same.
NAMESPACE = uuid.UUID("1f3a7c52-8d4e-4b0e-9c61-2a5d7e9b4c83")

NAME = "Знатокус"
MANUFACTURER = "Кленоярская школа"
SHORTCUT_DESCRIPTION = "Тест по визуальному проектированию форм"
DOWNGRADE = "Установлена более новая версия Знатокуса. Чтобы поставить эту, сначала удалите ту."
HOMEPAGE = "https://klenoyarsk.ru/znatokus/"


def guid(*parts):
    return str(uuid.uuid5(NAMESPACE, "/".join(parts))).upper()


def ident(prefix, relative):
    return prefix + "_" + guid(prefix, relative).replace("-", "")[:24]


def file_version(path):
    """The version of a program or DLL from its version resource (VS_FIXEDFILEINFO), or None."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(b"\xbd\x04\xef\xfe")
    if at < 0:
        return None
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def tree(folder):
    """Folders and files under folder, sorted, as {relative folder: [file names]}."""
    found = {}
    for top, dirs, files in os.walk(folder):
        dirs.sort()
        found[os.path.relpath(top, folder).replace(os.sep, "/")] = sorted(files)
    return found


def wxs(folder, version):
    layout = tree(folder)
    lines = []

    def directory(relative, depth):
        pad = "  " * depth
        for name in layout[relative]:
            path = name if relative == "." else f"{relative}/{name}"
            source = os.path.join("files", *path.split("/"))
            lines.append(f'{pad}<Component Id="{ident("c", path)}" Guid="{guid("component", path)}" Win64="yes">')
            lines.append(f'{pad}  <File Id="{"ProgramFile" if path == "znatokus.exe" else ident("f", path)}"'
                         f' Name={quoteattr(name)} Source={quoteattr(source)} KeyPath="yes">')
            if path == "znatokus.exe":
                # On the program file's own component, so removed with it. wixl makes it advertised
                # (its Target the feature); main() points it at the program file itself.
                lines.append(f'{pad}    <Shortcut Id="StartMenuShortcut" Directory="ProgramMenuFolder"'
                             f' Name="Znatokus" Description="Znatokus" WorkingDirectory="INSTALLDIR"/>')
            lines.append(f"{pad}  </File>")
            lines.append(f"{pad}</Component>")
        children = sorted(d for d in layout if d != "." and os.path.dirname(d) == ("" if relative == "." else relative))
        for child in children:
            lines.append(f'{pad}<Directory Id="{ident("d", child)}" Name={quoteattr(os.path.basename(child))}>')
            directory(child, depth + 1)
            lines.append(f"{pad}</Directory>")

    directory(".", 5)
    components = [ident("c", f if d == "." else f"{d}/{f}") for d, files in layout.items() for f in files]
    refs = "\n".join(f'      <ComponentRef Id="{c}"/>' for c in components)
    body = "\n".join(lines)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{guid('product', version)}" Name="Znatokus" Language="1049" Codepage="1251"
           Version="{version}" Manufacturer="Klenoyarsk" UpgradeCode="{UPGRADE_CODE}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine" SummaryCodepage="1251"
             Description="Znatokus {version}" Manufacturer="Klenoyarsk"/>
    <Media Id="1" Cabinet="znatokus.cab" EmbedCab="yes"/>
    <MajorUpgrade DowngradeErrorMessage="Downgrade"/>
    <Icon Id="znatokus.ico" SourceFile="icon.ico"/>
    <Property Id="ARPPRODUCTICON" Value="znatokus.ico"/>
    <Property Id="ARPURLINFOABOUT" Value="{HOMEPAGE}"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Property Id="ARPNOREPAIR" Value="1"/>
    <CustomAction Id="SetInstallLocation" Property="ARPINSTALLLOCATION" Value="[INSTALLDIR]"/>
    <InstallExecuteSequence>
      <Custom Action="SetInstallLocation" Sequence="1001"/>
    </InstallExecuteSequence>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramMenuFolder"/>
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="Znatokus">
{body}
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1">
{refs}
    </Feature>
  </Product>
</Wix>
"""


def sql(text):
    return "'" + text.replace("'", "''") + "'"


def main():
    folder, version, icon, output = sys.argv[1:5]
    output = os.path.abspath(output)
    with tempfile.TemporaryDirectory() as work:
        # wixl wants the sources by relative paths.
        shutil.copytree(folder, os.path.join(work, "files"))
        shutil.copy(icon, os.path.join(work, "icon.ico"))
        with open(os.path.join(work, "znatokus.wxs"), "w", encoding="utf-8") as f:
            f.write(wxs(folder, version))
        subprocess.run(["wixl", "-a", "x64", "-o", "znatokus.msi", "znatokus.wxs"], cwd=work, check=True)
        msi = os.path.join(work, "znatokus.msi")
        # wixl leaves the code page at 0, where msibuild cannot store a Cyrillic letter either.
        with open(os.path.join(work, "codepage.idt"), "w", newline="") as f:
            f.write("\r\n\r\n1251\t_ForceCodepage\r\n")
        subprocess.run(["msibuild", msi, "-i", os.path.join(work, "codepage.idt")], check=True)
        queries = [
            f"UPDATE `Property` SET `Value` = {sql(NAME)} WHERE `Property` = 'ProductName'",
            f"UPDATE `Property` SET `Value` = {sql(MANUFACTURER)} WHERE `Property` = 'Manufacturer'",
            # A plain shortcut to the installed program, which shows the program's own icon: an
            # advertised one would start Windows Installer's repair of the feature at a click.
            f"UPDATE `Shortcut` SET `Name` = {sql('ZNATOKUS|' + NAME)}, `Description` = {sql(SHORTCUT_DESCRIPTION)},"
            " `Target` = '[#ProgramFile]' WHERE `Shortcut` = 'StartMenuShortcut'",
            f"UPDATE `LaunchCondition` SET `Description` = {sql(DOWNGRADE)} WHERE `Description` = 'Downgrade'",
        ]
        # wixl records no file versions; Windows Installer compares them when it replaces a file.
        for relative, files in tree(folder).items():
            for name in files:
                path = name if relative == "." else f"{relative}/{name}"
                version_of = file_version(os.path.join(folder, *path.split("/")))
                if version_of:
                    file_id = "ProgramFile" if path == "znatokus.exe" else ident("f", path)
                    queries.append(f"UPDATE `File` SET `Version` = {sql(version_of)} WHERE `File` = {sql(file_id)}")
        for query in queries:
            subprocess.run(["msibuild", msi, "-q", query], check=True)
        subprocess.run(["msibuild", msi, "-s", f"{NAME} {version}", MANUFACTURER, "x64;1049",
                        "{" + str(uuid.uuid4()).upper() + "}"], check=True)
        os.replace(msi, output)


if __name__ == "__main__":
    main()
