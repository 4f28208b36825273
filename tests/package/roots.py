"""Throwaway minimal Debian roots for the package tests, and the commands run in them.

Each root is a copy of the kept minbase of script/debian-root --bare; apt's downloads are kept
between runs in one folder per release, so a later run fetches only what changed on the mirror.
"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))

import harness  # noqa: E402
from harness import Fault  # noqa: E402

IN_ROOT = os.path.join(HERE, "in_root.sh")
APT_ENV = ["/usr/bin/env", "-i", "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
           "LANG=C.UTF-8", "DEBIAN_FRONTEND=noninteractive", "HOME=/root"]
SKIP = 77
# The download folder is shared by every root of a release, and apt takes it for one apt-get at a
# time: another test's apt-get may hold it for minutes.
LOCK_WAIT = 900.0
LOCKED = "Could not get lock /var/cache/apt/archives/lock"

started = time.monotonic()


def step(what):
    print(f"[{time.monotonic() - started:6.1f} s] {what}", flush=True)


def this_release():
    with open("/etc/os-release") as f:
        fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    return fields.get("VERSION_ID", "").strip('"').split(".")[0]


class Root:
    """A throwaway minimal Debian root of one release; /tmp is this system's."""

    def __init__(self, release):
        cache = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "znatokus", "roots")
        self.release = release
        self.archives = os.path.join(cache, f"debian-{release}-archives")
        os.makedirs(self.archives, exist_ok=True)
        self.path = subprocess.run([os.path.join(SOURCE, "script", "debian-root"), release, "--bare"],
                                   check=True, stdout=subprocess.PIPE, text=True).stdout.strip()
        # Nothing installed may start a service in here.
        with open(self.file("/usr/sbin/policy-rc.d"), "w") as f:
            f.write("#!/bin/sh\nexit 101\n")
        os.chmod(self.file("/usr/sbin/policy-rc.d"), 0o755)

    def file(self, path):
        return os.path.join(self.path, path.lstrip("/"))

    def wrapper(self, *binds):
        return [IN_ROOT, self.path, self.archives] + [a for d in binds for a in ("--bind", d)]

    def run(self, *command, check=True):
        give_up = time.monotonic() + LOCK_WAIT
        while True:
            done = subprocess.run(self.wrapper() + APT_ENV + list(command), stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True)
            if LOCKED not in done.stdout or time.monotonic() > give_up:
                break
            time.sleep(2)
        if check and done.returncode != 0:
            raise Fault(f"in the Debian {self.release} root, {' '.join(command)} failed "
                              f"({done.returncode}):\n{done.stdout[-4000:]}")
        return done

    def installed(self):
        """The package's version when it is installed, else None."""
        done = self.run("dpkg-query", "-W", "-f", "${db:Status-Status} ${Version}", "znatokus", check=False)
        return done.stdout.strip() if done.returncode == 0 and done.stdout.startswith("installed ") else None

    def remove(self):
        # --one-file-system: should a mount have outlived its namespace, it is left alone.
        subprocess.run(["rm", "-rf", "--one-file-system", self.path], check=False)


def main():
    """A test script's entry in throwaway roots: its TestCases run as harness.main runs them, or
    skipped (status 77) where roots cannot be made (not root) or the release is none of the
    supported ones."""
    if os.geteuid() != 0:
        print("needs root to make and enter the Debian roots: skipped")
        sys.exit(SKIP)
    if this_release() not in ("12", "13"):
        print(f"Debian {this_release() or '?'} is none of the supported releases: skipped")
        sys.exit(SKIP)
    try:
        harness.main()
    finally:
        step("done")
