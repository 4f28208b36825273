#!/usr/bin/python3
"""The version where it stands, and script/new-version, which moves it in one step.

The top CMakeLists.txt, the changelog's latest entry, the metainfo's latest release and the
manual page's header must name one version, and the last three one date. script/new-version,
run in a scratch copy, must refuse what is no higher version, or none that Windows Installer
orders (three numbers, at most 255.255.65535), and leave every file as it was, and move all of
them together otherwise.

Usage: test_version.py SOURCE_DIR
"""

import email.utils
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

SOURCE = os.path.abspath(sys.argv.pop(1))

FILES = ["CMakeLists.txt", "packaging/changelog", "assets/ru.klenoyarsk.znatokus.metainfo.xml",
         "packaging/znatokus.1", "script/new-version"]


def read(top, name):
    with open(os.path.join(top, name), encoding="utf-8") as f:
        return f.read()


def places(top):
    """Each place's (version, date), the date as YYYY-MM-DD; None where it names none."""
    found = {}
    m = re.search(r"^project\(Znatokus VERSION ([0-9.]+)", read(top, "CMakeLists.txt"), re.M)
    found["CMakeLists.txt"] = (m.group(1), None) if m else None
    changelog = read(top, "packaging/changelog")
    head = re.match(r"znatokus \(([^)-]+)-[^)]+\) ", changelog)
    trailer = re.search(r"^ -- .*>  (.*)$", changelog, re.M)
    if head and trailer:
        day = time.strftime("%Y-%m-%d", time.gmtime(email.utils.mktime_tz(email.utils.parsedate_tz(trailer.group(1)))))
        found["changelog"] = (head.group(1), day)
    else:
        found["changelog"] = None
    release = ET.parse(os.path.join(top, "assets/ru.klenoyarsk.znatokus.metainfo.xml")).find("releases/release")
    found["metainfo"] = (release.get("version"), release.get("date")) if release is not None else None
    th = re.search(r'^\.TH ZNATOKUS 1 (\S+) "Znatokus ([^"]*)"', read(top, "packaging/znatokus.1"), re.M)
    found["manual page"] = (th.group(2), th.group(1)) if th else None
    return found


GUIDES = ["README.md"] + sorted(os.path.join("docs", n) for n in os.listdir(os.path.join(SOURCE, "docs"))
                              if n.endswith(".md"))


def scratch(tmp):
    top = os.path.join(tmp, "tree")
    for name in FILES + GUIDES:
        os.makedirs(os.path.dirname(os.path.join(top, name)), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE, name), os.path.join(top, name))
    return top


def new_version(top, *args):
    return subprocess.run([os.path.join(top, "script", "new-version"), *args],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def current():
    """The checkout's version, as the top CMakeLists.txt names it."""
    return places(SOURCE)["CMakeLists.txt"][0]


class Agreeing(unittest.TestCase):
    """What the version's places must say, wherever they are."""

    def agree(self, top, where):
        """Asserts that the places in top name one version and one date; the version."""
        found = places(top)
        missing = [name for name, value in found.items() if value is None]
        self.assertFalse(missing, f"{where}: no version found in {missing}")
        versions = {name: v for name, (v, _) in found.items()}
        dates = {name: d for name, (_, d) in found.items() if d is not None}
        with self.subTest(where, agree="versions"):
            self.assertEqual(len(set(versions.values())), 1, f"{where}: the versions differ: {versions}")
        with self.subTest(where, agree="dates"):
            self.assertEqual(len(set(dates.values())), 1, f"{where}: the dates differ: {dates}")
        return found["CMakeLists.txt"][0]


class CheckoutTest(Agreeing):
    def test_one_version_and_date(self):
        """The checkout's places name one version, and the last three one date."""
        self.agree(SOURCE, "the checkout")


class RefusedTest(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.top = scratch(tmp.name)

    def test_refused_and_nothing_touched(self):
        """What is no higher version, or none that Windows Installer orders, is refused with a
        message and leaves every file as it was."""
        version = current()
        before = {name: read(self.top, name) for name in FILES + GUIDES}
        parts = [int(p) for p in version.split(".")]
        at = max(i for i, p in enumerate(parts) if p) if any(parts) else 0
        lower = ".".join(map(str, parts[:at] + [parts[at] - 1] + [0] * (len(parts) - at - 1)))
        # Windows Installer orders by three fields of at most 255.255.65535: beyond them an MSI
        # would install beside the one there.
        major, minor, _ = parts
        for bad, why, said in ((version, "the same version", "not higher"), (lower, "a lower version", "not higher"),
                               (version + "~rc1", "a pre-release of the version now", "three numbers"),
                               ("2.0-beta", "no version CMake takes", "three numbers"), ("", "no version", "three"),
                               (f"{version}.1", "a fourth field", "three numbers"),
                               (f"{major}.{minor + 1}", "two fields", "three numbers"),
                               ("256.0.0", "a major version over 255", "256 > 255"),
                               (f"{major}.256.0", "a minor version over 255", "256 > 255"),
                               (f"{major}.{minor}.65536", "a build number over 65535", "65536 > 65535")):
            with self.subTest(version=bad, why=why):
                done = new_version(self.top, bad, "Anything.")
                changed = [name for name in FILES + GUIDES if read(self.top, name) != before[name]]
                with self.subTest("refused with its message"):
                    self.assertTrue(done.returncode == 1 and said in done.stdout,
                                    f"new-version {bad!r} ({why}): status {done.returncode}, said"
                                    f" {done.stdout.strip()!r}, expected {said!r}")
                self.assertFalse(changed, f"new-version {bad!r} ({why}) changed {changed}")


class MovedTest(Agreeing):
    """script/new-version one step higher, run once in a scratch copy."""

    @classmethod
    def setUpClass(cls):
        tmp = tempfile.TemporaryDirectory()
        cls.addClassCleanup(tmp.cleanup)
        cls.top = scratch(tmp.name)
        cls.before = {name: read(cls.top, name) for name in FILES + GUIDES}
        cls.current = current()
        parts = [int(p) for p in cls.current.split(".")]
        cls.higher = ".".join(map(str, parts[:-1] + [parts[-1] + 1]))
        cls.change = "Вопросы о свойствах & <объектах> уточнены, and a long line that must wrap " * 2
        done = new_version(cls.top, cls.higher, cls.change)
        if done.returncode != 0:
            raise AssertionError(f"new-version {cls.higher} failed: {done.stdout}")
        cls.today = time.strftime("%Y-%m-%d", time.gmtime())

    def test_every_place_moved(self):
        """Every place names the new version, and the new release today's date."""
        with self.subTest("the version"):
            self.assertEqual(self.agree(self.top, f"after new-version {self.higher}"), self.higher,
                             "the version new-version set")
        self.assertEqual(places(self.top)["metainfo"][1], self.today, "the new release's date")

    def test_changelog_read_by_dpkg(self):
        """The changelog stays one dpkg reads, the earlier entries kept as they were below the new
        one, no line longer than 80."""
        parsed = subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(self.top, "packaging/changelog"),
                                 "--format", "rfc822", "--all"], stdout=subprocess.PIPE, text=True)
        versions = re.findall(r"^Version: (.*)$", parsed.stdout, re.M)
        with self.subTest("newest first"):
            self.assertEqual(versions[:2], [f"{self.higher}-1", f"{self.current}-1"],
                             "the changelog's versions, newest first")
        changelog = read(self.top, "packaging/changelog")
        with self.subTest("earlier entries"):
            self.assertTrue(changelog.endswith(self.before["packaging/changelog"]),
                            "the earlier entries were not kept as they were")
        self.assertTrue(all(len(line) <= 80 for line in changelog.splitlines()), "a changelog line is longer than 80")

    def test_release_described(self):
        """The metainfo's new release carries the change as its description, its white space folded."""
        described = ET.parse(os.path.join(self.top, FILES[2])).find("releases/release/description/p").text
        self.assertEqual(described, " ".join(self.change.split()), "the new release's description in the metainfo")

    def test_guides_name_the_new_packages(self):
        """No guide still names the old version's packages."""
        stale = [name for name in GUIDES if f"znatokus_{self.current}-" in read(self.top, name)
                 or f"znatokus-{self.current}-win64" in read(self.top, name)]
        self.assertFalse(stale, f"still naming the old version's packages: {stale}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
