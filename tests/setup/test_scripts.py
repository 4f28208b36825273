#!/usr/bin/python3
"""Every script in script/ answers --help and -h with its usage on standard output and status 0, and
refuses an option it does not know with its usage on standard error and status 2; either way
before it installs, builds, signs or writes anything (the tools it would run are stand-ins that
note each call, and the working folder must stay empty).

Usage: test_scripts.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../.."))
SCRIPTS = sorted(n for n in os.listdir(os.path.join(SOURCE, "script"))
                 if os.access(os.path.join(SOURCE, "script", n), os.X_OK))
# What a script would do its work with; none of them may run.
TOOLS = ["apt-get", "sudo", "cmake", "ctest", "cpack", "gpg", "reprepro", "debootstrap", "unshare", "chroot",
         "mount", "git", "Xvfb", "wine", "setsid", "flock"]
STAND_IN = '#!/bin/sh\necho "$(basename "$0") $*" >>"$STAND_IN_LOG"\nexit 1\n'


class Options(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.bin = os.path.join(self.dir.name, "bin")
        self.cwd = os.path.join(self.dir.name, "cwd")
        self.log = os.path.join(self.dir.name, "calls")
        os.makedirs(self.bin)
        os.makedirs(self.cwd)
        for tool in TOOLS:
            with open(os.path.join(self.bin, tool), "w") as f:
                f.write(STAND_IN)
            os.chmod(os.path.join(self.bin, tool), 0o755)
        self.env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], STAND_IN_LOG=self.log,
                        XDG_DATA_HOME=os.path.join(self.cwd, "data"), XDG_CACHE_HOME=os.path.join(self.cwd, "cache"))

    def run_script(self, name, *args):
        # Each call on its own: no calls noted, an empty working folder.
        if os.path.exists(self.log):
            os.remove(self.log)
        shutil.rmtree(self.cwd)
        os.makedirs(self.cwd)
        done = subprocess.run([os.path.join(SOURCE, "script", name), *args], cwd=self.cwd, env=self.env,
                              capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
        calls = open(self.log).read().splitlines() if os.path.exists(self.log) else []
        self.assertEqual(calls, [], f"script/{name} {' '.join(args)} ran its tools")
        self.assertEqual(os.listdir(self.cwd), [], f"script/{name} {' '.join(args)} wrote into its working folder")
        return done

    def test_help(self):
        self.assertIn("apt-repository", SCRIPTS, "no scripts found")
        for name in SCRIPTS:
            for option in ("--help", "-h"):
                with self.subTest(script=name, option=option):
                    done = self.run_script(name, option)
                    self.assertEqual((done.returncode, done.stderr), (0, ""), done.stdout)
                    self.assertIn(f"script/{name}", done.stdout)

    def test_unknown_option(self):
        for name in SCRIPTS:
            for args in (("--no-such-option",), ("-q",)):
                with self.subTest(script=name, args=args):
                    done = self.run_script(name, *args)
                    self.assertEqual((done.returncode, done.stdout), (2, ""), done.stderr)
                    self.assertIn("usage: script/" + name, done.stderr)


if __name__ == "__main__":
    unittest.main()
