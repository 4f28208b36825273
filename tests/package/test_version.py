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
import xml.etree.ElementTree as ET

SOURCE = os.path.abspath(sys.argv[1])

from harness import Checks  # noqa: E402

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


def agree(checks, top, where):
    found = places(top)
    missing = [name for name, value in found.items() if value is None]
    if not checks.expect(not missing, f"{where}: no version found in {missing}"):
        return None
    versions = {name: v for name, (v, _) in found.items()}
    dates = {name: d for name, (_, d) in found.items() if d is not None}
    checks.expect(len(set(versions.values())) == 1, f"{where}: the versions differ: {versions}")
    checks.expect(len(set(dates.values())) == 1, f"{where}: the dates differ: {dates}")
    return found["CMakeLists.txt"][0]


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


def test(checks):
    current = agree(checks, SOURCE, "the checkout")
    if current is None:
        return
    with tempfile.TemporaryDirectory() as tmp:
        top = scratch(tmp)
        before = {name: read(top, name) for name in FILES + GUIDES}
        parts = [int(p) for p in current.split(".")]
        at = max(i for i, p in enumerate(parts) if p) if any(parts) else 0
        lower = ".".join(map(str, parts[:at] + [parts[at] - 1] + [0] * (len(parts) - at - 1)))
        # Each refused, with a message, and nothing touched.
        # Windows Installer orders by three fields of at most 255.255.65535: beyond them an MSI
        # would install beside the one there.
        major, minor, _ = parts
        for bad, why, said in ((current, "the same version", "not higher"), (lower, "a lower version", "not higher"),
                               (current + "~rc1", "a pre-release of the version now", "three numbers"),
                               ("2.0-beta", "no version CMake takes", "three numbers"), ("", "no version", "three"),
                               (f"{current}.1", "a fourth field", "three numbers"),
                               (f"{major}.{minor + 1}", "two fields", "three numbers"),
                               ("256.0.0", "a major version over 255", "256 > 255"),
                               (f"{major}.256.0", "a minor version over 255", "256 > 255"),
                               (f"{major}.{minor}.65536", "a build number over 65535", "65536 > 65535")):
            done = new_version(top, bad, "Anything.")
            checks.expect(done.returncode == 1 and said in done.stdout,
                          f"new-version {bad!r} ({why}): status {done.returncode}, said {done.stdout.strip()!r},"
                          f" expected {said!r}")
            changed = [name for name in FILES + GUIDES if read(top, name) != before[name]]
            checks.expect(not changed, f"new-version {bad!r} ({why}) changed {changed}")

        higher = ".".join(map(str, parts[:-1] + [parts[-1] + 1]))
        change = "Вопросы о свойствах & <объектах> уточнены, and a long line that must wrap " * 2
        done = new_version(top, higher, change)
        if not checks.expect(done.returncode == 0, f"new-version {higher} failed: {done.stdout}"):
            return
        today = time.strftime("%Y-%m-%d", time.gmtime())
        checks.equal(agree(checks, top, f"after new-version {higher}"), higher, "the version new-version set")
        checks.equal(places(top)["metainfo"][1], today, "the new release's date")
        # The changelog stays one dpkg reads, the earlier entries kept below the new one.
        parsed = subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(top, "packaging/changelog"),
                                 "--format", "rfc822", "--all"], stdout=subprocess.PIPE, text=True)
        versions = re.findall(r"^Version: (.*)$", parsed.stdout, re.M)
        checks.equal(versions[:2], [f"{higher}-1", f"{current}-1"], "the changelog's versions, newest first")
        changelog = read(top, "packaging/changelog")
        checks.expect(changelog.endswith(before["packaging/changelog"]), "the earlier entries were not kept as they were")
        checks.expect(all(len(line) <= 80 for line in changelog.splitlines()), "a changelog line is longer than 80")
        described = ET.parse(os.path.join(top, FILES[2])).find("releases/release/description/p").text
        checks.equal(described, " ".join(change.split()), "the new release's description in the metainfo")
        stale = [name for name in GUIDES if f"znatokus_{current}-" in read(top, name)
                 or f"znatokus-{current}-win64" in read(top, name)]
        checks.expect(not stale, f"still naming the old version's packages: {stale}")


def main():
    checks = Checks()
    test(checks)
    checks.conclude()


if __name__ == "__main__":
    main()
