"""What the portable tests share: the files script/portable makes, unpacking the folder, and what
a running program of the folder has mapped and inherited."""

import os
import re
import subprocess
import sys
import tarfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "package"))

from harness import Fault  # noqa: E402

# A folder a school might unpack to: spaces and Cyrillic letters in two levels.
AWKWARD = "Школа №7/знатокус и тесты"


class Made:
    """The three files of one script/portable run into OUT, and the folder beside them."""

    def __init__(self, out):
        self.out = out
        names = os.listdir(out) if os.path.isdir(out) else []
        tar = [n for n in names if n.endswith("-linux-x86_64.tar.gz")]
        if len(tar) != 1:
            raise Fault(f"{out} holds no single tar.gz: {sorted(names)}")
        self.tarball = os.path.join(out, tar[0])
        self.name = tar[0][:-len("-linux-x86_64.tar.gz")]          # znatokus-VERSION
        self.version = self.name[len("znatokus-"):]
        self.folder = os.path.join(out, self.name)
        self.rpms = sorted(os.path.join(out, n) for n in names if n.endswith(".x86_64.rpm"))
        self.debs = sorted(os.path.join(out, n) for n in names if n.endswith("_amd64.deb"))


def make(build, out, *options):
    done = subprocess.run([os.path.join(SOURCE, "script", "portable"), "--build", build, "--out", out, *options],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise Fault(f"script/portable failed ({done.returncode}):\n{done.stdout[-4000:]}")
    return Made(out)


def made(build):
    """The files of the portable.make fixture."""
    return Made(os.path.join(build, "tests", "portable", "out"))


def unpack(tarball, into):
    """Unpacks the tar.gz as a user would (tar xf) under INTO; returns the folder's launcher."""
    os.makedirs(into, exist_ok=True)
    subprocess.run(["tar", "-xzf", tarball, "-C", into], check=True)
    with tarfile.open(tarball) as t:
        top = t.getnames()[0].split("/")[0]
    return os.path.join(into, top, "znatokus")


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def mapped(pid):
    """The files mapped by the process, by the paths it sees them at."""
    try:
        with open(f"/proc/{pid}/maps") as f:
            lines = f.read().splitlines()
    except OSError:
        return set()
    return {line.split(None, 5)[5] for line in lines if len(line.split(None, 5)) == 6
            and line.split(None, 5)[5].startswith("/")}


def libraries_outside(pid, folder, paths):
    """The ELF files among PATHS (as the process sees them) that are not the folder's."""
    inside = folder.rstrip("/") + "/"
    return sorted(p for p in paths if not p.startswith(inside) and is_elf(f"/proc/{pid}/root{p}"))


class Mapped:
    """Everything a process maps over its whole life, read every few tens of milliseconds."""

    def __init__(self, pid):
        self.pid = pid
        self.paths = set()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        while not self._stop.is_set() and os.path.exists(f"/proc/{self.pid}"):
            self.paths |= mapped(self.pid)
            self._stop.wait(0.05)

    def stop(self):
        self.paths |= mapped(self.pid)
        self._stop.set()
        self._thread.join()
        return self.paths


def carried_paths(folder, pid):
    """Entries of the process's environment that name the folder."""
    with open(f"/proc/{pid}/environ", "rb") as f:
        entries = [e.decode("utf-8", "replace") for e in f.read().split(b"\0") if e]
    return [e for e in entries if folder.rstrip("/") in e]


def optional(folder):
    """The carried files a run maps only where the desktop asks for them: the Wayland plugins of
    packaging/portable/plugins (a Wayland session without X), the libraries of
    packaging/portable/libraries (opened by name, as for a cursor theme), and what only those need."""
    plugins, wayland = [], False
    with open(os.path.join(SOURCE, "packaging", "portable", "plugins")) as f:
        for line in f:
            line = line.strip()
            if line.startswith("# Mapped only in a Wayland session"):
                wayland = True
            if line and not line.startswith("#"):
                plugins.append((os.path.join(folder, "plugins", line), wayland))
    with open(os.path.join(SOURCE, "packaging", "portable", "libraries")) as f:
        plugins += [(os.path.join(folder, "lib", line.strip()), True) for line in f
                    if line.strip() and not line.startswith("#")]

    def needs(path):
        listing = subprocess.run([os.path.join(folder, "lib", "ld-linux-x86-64.so.2"), "--inhibit-cache",
                                  "--library-path", os.path.join(folder, "lib"), "--list", path],
                                 check=True, stdout=subprocess.PIPE, text=True).stdout
        return {os.path.realpath(m) for m in re.findall(r"=> (.+) \(0x[0-9a-f]+\)$", listing, re.M)}
    always = needs(os.path.join(folder, "lib", "znatokus"))
    sometimes = set()
    for path, only in plugins:
        (sometimes if only else always).update(needs(path))
        (sometimes if only else always).add(os.path.realpath(path))
    return sometimes - always
