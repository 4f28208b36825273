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
import unittest

from portable import SOURCE, make

BUILD = os.path.abspath(sys.argv.pop(1))
LIMIT = 30 * 1000 * 1000        # bytes of the tar.gz at most
PACKAGE_FILES = ["/usr/bin/znatokus", "/usr/share/applications/ru.klenoyarsk.znatokus.desktop",
                 "/usr/share/metainfo/ru.klenoyarsk.znatokus.metainfo.xml",
                 "/usr/share/icons/hicolor/48x48/apps/ru.klenoyarsk.znatokus.png",
                 "/usr/share/man/man1/znatokus.1.gz", "/opt/znatokus/znatokus"]
made = None     # the files of this run, which every class checks


def setUpModule():
    global made
    out = os.path.join(BUILD, "tests", "portable", "out")
    shutil.rmtree(out, ignore_errors=True)
    made = make(BUILD, out)


def run(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def rpm_files(rpm):
    return run("rpm", "-qpl", rpm).stdout.split("\n")


class FolderTest(unittest.TestCase):
    """The tar.gz and the folder beside it."""

    @classmethod
    def setUpClass(cls):
        cls.loader = os.path.join(made.folder, "lib", "ld-linux-x86-64.so.2")
        cls.objects = {}        # every ELF file of the folder: its dynamic section
        for top, _, names in os.walk(made.folder):
            for name in names:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        cls.objects[path] = run("readelf", "-dW", path).stdout

    def test_tarball(self):
        """One top folder with an executable launcher, and no more bytes than a school's download allows."""
        with tarfile.open(made.tarball) as t:
            members = t.getmembers()
        with self.subTest("top folders"):
            self.assertEqual({member.name.split("/")[0] for member in members}, {made.name}, "the tar.gz's top folders")
        with self.subTest("launcher"):
            launcher = [x for x in members if x.name == f"{made.name}/znatokus"]
            self.assertTrue(launcher and launcher[0].isfile() and launcher[0].mode & 0o111,
                            f"no executable {made.name}/znatokus in the tar.gz")
        self.assertLessEqual(os.path.getsize(made.tarball), LIMIT,
                             f"the tar.gz has {os.path.getsize(made.tarball)} bytes, more than {LIMIT}")

    def test_no_system_folders(self):
        """Every object but the loader is marked to look for libraries in no folder of the system's."""
        self.assertTrue(os.path.join(made.folder, "lib", "znatokus") in self.objects, "the folder's program is no ELF file")
        for path, dynamic in self.objects.items():
            if path != self.loader:
                with self.subTest(path):
                    self.assertRegex(dynamic, r"\(FLAGS_1\).*NODEFLIB",
                                     f"{path}: may look for libraries in the system's folders (no NODEFLIB)")

    def test_no_search_path(self):
        """No object has a search path of its own."""
        for path, dynamic in self.objects.items():
            with self.subTest(path):
                self.assertTrue("RPATH" not in dynamic and "RUNPATH" not in dynamic,
                                f"{path}: has a search path of its own")

    def test_resolved_in_the_folder(self):
        """The folder's loader, as the launcher starts it, resolves each object's libraries from the folder."""
        for path in self.objects:
            if path != self.loader:
                with self.subTest(path):
                    listing = run(self.loader, "--inhibit-cache", "--library-path", os.path.join(made.folder, "lib"),
                                  "--list", path)
                    outside = [l.strip() for l in listing.stdout.splitlines()
                               if "=>" in l and not l.split("=>")[1].strip().startswith(made.folder)]
                    self.assertTrue(listing.returncode == 0 and not outside,
                                    f"{path}: the folder's loader resolves outside it: {outside or listing.stdout[-500:]}")

    def test_refused_paths(self):
        """A folder whose path the loader would split or expand is refused in one line, status 1."""
        scratch = os.path.join(made.out, "refused")
        for name in ("a:b", "a;b", "$ORIGIN", "x$LIB"):
            with self.subTest(name):
                folder = os.path.join(scratch, name)
                os.makedirs(folder)
                shutil.copy(os.path.join(made.folder, "znatokus"), folder)
                done = subprocess.run([os.path.join(folder, "znatokus")], capture_output=True, text=True)
                lines = done.stderr.splitlines()
                self.assertTrue(done.returncode == 1 and len(lines) == 1 and "dynamic loader cannot take" in lines[0],
                                f"the launcher in {folder!r}: status {done.returncode}, said {done.stderr!r}")


class RpmTest(unittest.TestCase):
    """The rpm, as rpm and rpmlint see it."""

    @classmethod
    def setUpClass(cls):
        cls.rpm, = made.rpms

    def test_name_and_provides(self):
        """Named by the folder and revision 1, it provides the quiz at that version."""
        with self.subTest("file name"):
            self.assertEqual(os.path.basename(self.rpm), f"{made.name}-1.x86_64.rpm", "the rpm's file name")
        provides = sorted(p for p in run("rpm", "-qp", "--provides", self.rpm).stdout.split("\n") if p)
        self.assertEqual(provides, [f"znatokus = {made.version}-1", f"znatokus(x86-64) = {made.version}-1"],
                         "what the rpm provides")

    def test_requires_only_the_shell(self):
        """It asks for nothing but rpmlib and the launcher's shell."""
        requires = run("rpm", "-qp", "--requires", self.rpm).stdout.split("\n")
        self.assertTrue(all(r.startswith("rpmlib(") or r == "/bin/sh" for r in requires if r),
                        f"the rpm requires more than rpmlib and the launcher's shell: {requires}")

    def test_files(self):
        """It installs the program, its menu entry, metainfo, icon and manual page, and nothing outside
        /opt/znatokus, /usr/bin and /usr/share."""
        files = rpm_files(self.rpm)
        for wanted in PACKAGE_FILES:
            with self.subTest(wanted):
                self.assertTrue(wanted in files, f"the rpm lacks {wanted}")
        self.assertFalse([f for f in files if f and not f.startswith(("/opt/znatokus", "/usr/bin/", "/usr/share/"))],
                         f"the rpm installs outside /opt/znatokus, /usr/bin and /usr/share: "
                         f"{[f for f in files if f and not f.startswith(('/opt/znatokus', '/usr/'))]}")

    def test_rpmlint(self):
        """rpmlint, with the project's settings, finds no error and no warning."""
        lint = run("rpmlint", "-c", os.path.join(SOURCE, "packaging", "portable", "rpmlint.toml"), self.rpm)
        self.assertTrue(" 0 errors, 0 warnings" in lint.stdout, f"rpmlint:\n{lint.stdout[-3000:]}")


class DebTest(unittest.TestCase):
    """The .deb, as dpkg and lintian see it."""

    @classmethod
    def setUpClass(cls):
        cls.deb, = made.debs
        cls.paths = [line.split(None, 5)[5].lstrip(".").split(" -> ")[0]
                     for line in run("dpkg-deb", "-c", cls.deb).stdout.splitlines()]

    def test_fields(self):
        """Named znatokus-portable, it depends on no package and conflicts with the Debian package."""
        with self.subTest("file name"):
            self.assertEqual(os.path.basename(self.deb), f"znatokus-portable_{made.version}-1_amd64.deb",
                             "the .deb's file name")
        fields = run("dpkg-deb", "-f", self.deb).stdout
        with self.subTest("depends"):
            self.assertNotRegex(fields, re.compile(r"^(Pre-)?Depends:", re.M), f"the .deb depends on packages:\n{fields}")
        self.assertRegex(fields, re.compile(r"^Conflicts: znatokus$", re.M), "the .deb does not conflict with znatokus")

    def test_files_as_the_rpms(self):
        """It installs the same files as the rpm, /opt/znatokus alike to the file."""
        for wanted in PACKAGE_FILES:
            with self.subTest(wanted):
                self.assertTrue(wanted in self.paths, f"the .deb lacks {wanted}")
        rpm, = made.rpms
        deb_folder, rpm_folder = ({p.rstrip("/") for p in names if p.rstrip("/").startswith("/opt/znatokus/")}
                                  for names in (self.paths, rpm_files(rpm)))
        self.assertTrue(deb_folder == rpm_folder, f"/opt/znatokus differs between the .deb and the rpm: only in the .deb "
                                                  f"{sorted(deb_folder - rpm_folder)}, only in the rpm "
                                                  f"{sorted(rpm_folder - deb_folder)}")

    def test_lintian(self):
        """lintian, pedantic, finds no error and no warning."""
        lint = run("lintian", "--pedantic", self.deb)
        tags = [l for l in lint.stdout.splitlines() if l.startswith(("E:", "W:"))]
        self.assertFalse(tags, "lintian: " + "\n".join(tags))


if __name__ == "__main__":
    unittest.main(verbosity=2)
