#!/usr/bin/python3
"""script/portable from the release build: the tar.gz, the rpm and the .deb, as their checkers
and a packager would look at them. Makes the files the other portable tests use.

Usage: test_make.py BUILD_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tarfile

from portable import SOURCE, Fault, make
from harness import Checks

BUILD = os.path.abspath(sys.argv[1])
LIMIT = 30 * 1000 * 1000        # bytes of the tar.gz at most
PACKAGE_FILES = ["/usr/bin/znatokus", "/usr/share/applications/ru.klenoyarsk.znatokus.desktop",
                 "/usr/share/metainfo/ru.klenoyarsk.znatokus.metainfo.xml",
                 "/usr/share/icons/hicolor/48x48/apps/ru.klenoyarsk.znatokus.png",
                 "/usr/share/man/man1/znatokus.1.gz", "/opt/znatokus/znatokus"]


def run(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def check_folder(checks, m):
    """One top folder, an executable launcher, every object searching the folder alone."""
    with tarfile.open(m.tarball) as t:
        members = t.getmembers()
    tops = {member.name.split("/")[0] for member in members}
    checks.equal(tops, {m.name}, "the tar.gz's top folders")
    launcher = [x for x in members if x.name == f"{m.name}/znatokus"]
    checks.expect(launcher and launcher[0].isfile() and launcher[0].mode & 0o111,
                  f"no executable {m.name}/znatokus in the tar.gz")
    checks.expect(os.path.getsize(m.tarball) <= LIMIT,
                  f"the tar.gz has {os.path.getsize(m.tarball)} bytes, more than {LIMIT}")
    loader = os.path.join(m.folder, "lib", "ld-linux-x86-64.so.2")
    for top, _, names in os.walk(m.folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                if f.read(4) != b"\x7fELF":
                    continue
            dynamic = run("readelf", "-dW", path).stdout
            if path != loader:
                checks.expect(re.search(r"\(FLAGS_1\).*NODEFLIB", dynamic),
                              f"{path}: may look for libraries in the system's folders (no NODEFLIB)")
            checks.expect("RPATH" not in dynamic and "RUNPATH" not in dynamic, f"{path}: has a search path of its own")
            # Resolved by the folder's loader as the launcher starts it: each from the folder.
            listing = run(loader, "--inhibit-cache", "--library-path", os.path.join(m.folder, "lib"), "--list", path)
            if path != loader:
                outside = [l.strip() for l in listing.stdout.splitlines()
                           if "=>" in l and not l.split("=>")[1].strip().startswith(m.folder)]
                checks.expect(listing.returncode == 0 and not outside,
                              f"{path}: the folder's loader resolves outside it: {outside or listing.stdout[-500:]}")


def check_refused_paths(checks, m, scratch):
    """A folder whose path the loader would split or expand is refused in one line, status 1."""
    for name in ("a:b", "a;b", "$ORIGIN", "x$LIB"):
        folder = os.path.join(scratch, name)
        os.makedirs(folder)
        shutil.copy(os.path.join(m.folder, "znatokus"), folder)
        done = subprocess.run([os.path.join(folder, "znatokus")], capture_output=True, text=True)
        lines = done.stderr.splitlines()
        checks.expect(done.returncode == 1 and len(lines) == 1 and "dynamic loader cannot take" in lines[0],
                      f"the launcher in {folder!r}: status {done.returncode}, said {done.stderr!r}")


def check_rpm(checks, m):
    rpm, = m.rpms
    checks.equal(os.path.basename(rpm), f"{m.name}-1.x86_64.rpm", "the rpm's file name")
    requires = run("rpm", "-qp", "--requires", rpm).stdout.split("\n")
    checks.expect(all(r.startswith("rpmlib(") or r == "/bin/sh" for r in requires if r),
                  f"the rpm requires more than rpmlib and the launcher's shell: {requires}")
    provides = sorted(p for p in run("rpm", "-qp", "--provides", rpm).stdout.split("\n") if p)
    checks.equal(provides, [f"znatokus = {m.version}-1", f"znatokus(x86-64) = {m.version}-1"], "what the rpm provides")
    files = run("rpm", "-qpl", rpm).stdout.split("\n")
    for wanted in PACKAGE_FILES:
        checks.expect(wanted in files, f"the rpm lacks {wanted}")
    checks.expect(not [f for f in files if f and not f.startswith(("/opt/znatokus", "/usr/bin/", "/usr/share/"))],
                  f"the rpm installs outside /opt/znatokus, /usr/bin and /usr/share: "
                  f"{[f for f in files if f and not f.startswith(('/opt/znatokus', '/usr/'))]}")
    lint = run("rpmlint", "-c", os.path.join(SOURCE, "packaging", "portable", "rpmlint.toml"), rpm)
    checks.expect(" 0 errors, 0 warnings" in lint.stdout, f"rpmlint:\n{lint.stdout[-3000:]}")
    return files


def check_deb(checks, m, rpm_files):
    deb, = m.debs
    checks.equal(os.path.basename(deb), f"znatokus-portable_{m.version}-1_amd64.deb", "the .deb's file name")
    fields = run("dpkg-deb", "-f", deb).stdout
    checks.expect(not re.search(r"^(Pre-)?Depends:", fields, re.M), f"the .deb depends on packages:\n{fields}")
    checks.expect(re.search(r"^Conflicts: znatokus$", fields, re.M), "the .deb does not conflict with znatokus")
    paths = [line.split(None, 5)[5].lstrip(".").split(" -> ")[0]
             for line in run("dpkg-deb", "-c", deb).stdout.splitlines()]
    for wanted in PACKAGE_FILES:
        checks.expect(wanted in paths, f"the .deb lacks {wanted}")
    # The same folder as the rpm's.
    deb_folder, rpm_folder = ({p.rstrip("/") for p in names if p.rstrip("/").startswith("/opt/znatokus/")} for names in (paths, rpm_files))
    checks.expect(deb_folder == rpm_folder, f"/opt/znatokus differs between the .deb and the rpm: only in the .deb "
                                            f"{sorted(deb_folder - rpm_folder)}, only in the rpm {sorted(rpm_folder - deb_folder)}")
    lint = run("lintian", "--pedantic", deb)
    tags = [l for l in lint.stdout.splitlines() if l.startswith(("E:", "W:"))]
    checks.expect(not tags, "lintian: " + "\n".join(tags))


def main():
    checks = Checks()
    out = os.path.join(BUILD, "tests", "portable", "out")
    shutil.rmtree(out, ignore_errors=True)
    try:
        m = make(BUILD, out)
        check_folder(checks, m)
        check_refused_paths(checks, m, os.path.join(out, "refused"))
        files = check_rpm(checks, m)
        check_deb(checks, m, files)
    except Fault as fault:
        checks.expect(False, str(fault))
    checks.conclude()


if __name__ == "__main__":
    main()
