#!/usr/bin/python3
"""script/bootstrap against a fake dpkg-query and apt-get on PATH: which installed states count as
installed, what it hands apt-get, and how it waits for a package lock that another apt holds.

Usage: test_bootstrap.py SOURCE_DIR
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../..")
BOOTSTRAP = os.path.join(SOURCE, "script", "bootstrap")

# dpkg-query -W -f FORMAT PACKAGE, answered from a table of "want eflag status" lines, as dpkg
# keeps them in its status file; a package absent from it is installed, one marked "unknown" is
# one dpkg has never heard of.
DPKG_QUERY = r'''#!/usr/bin/python3
import os, re, sys
args, package = sys.argv[1:-1], sys.argv[-1]
fmt = next(a.split("=", 1)[1] if "=" in a else args[i + 1]
           for i, a in enumerate(args) if a.split("=")[0] in ("-f", "--showformat"))
table = dict(line.split(" ", 1) for line in open(os.environ["FAKE_STATUS"]).read().splitlines() if line)
want, eflag, status = table.get(package, "install ok installed").split()
if want == "unknown":
    sys.exit("dpkg-query: no packages found matching " + package)
fields = {"db:Status-Want": want, "db:Status-Eflag": eflag, "db:Status-Status": status,
          "Status": " ".join((want, eflag, status)), "Package": package}
sys.stdout.write(re.sub(r"\$\{([^}]+)\}", lambda m: fields.get(m.group(1), ""), fmt))
'''
# apt-get: notes each call; FAKE_APT_LOCKED makes it fail as apt does when its lock timeout ran out.
APT_GET = r'''#!/bin/sh
echo "$*" >>"$FAKE_APT_LOG"
if [ -n "${FAKE_APT_LOCKED:-}" ]; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    exit 100
fi
'''
SUDO = '#!/bin/sh\nexec "$@"\n'


class Bootstrap(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        bin_dir = os.path.join(self.dir.name, "bin")
        os.mkdir(bin_dir)
        for name, text in (("dpkg-query", DPKG_QUERY), ("apt-get", APT_GET), ("sudo", SUDO)):
            with open(os.path.join(bin_dir, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(bin_dir, name), 0o755)
        self.status = os.path.join(self.dir.name, "status")
        self.apt_log = os.path.join(self.dir.name, "apt.log")
        self.lock = os.path.join(self.dir.name, "lock-frontend")
        open(self.lock, "w").close()
        # The benchmarks' and the Windows build's extras stay out: the cases name the groups they need.
        base = {k: v for k, v in os.environ.items() if k not in ("ZNATOKUS_BENCH", "ZNATOKUS_WINDOWS")}
        self.env = dict(base, PATH=bin_dir + ":" + os.environ["PATH"], FAKE_STATUS=self.status,
                        FAKE_APT_LOG=self.apt_log, ZNATOKUS_APT_LOCKS=self.lock, ZNATOKUS_LOCK_WAIT="4")

    def run_bootstrap(self, statuses, *args, **env):
        with open(self.status, "w") as f:
            f.writelines(f"{package} {status}\n" for package, status in statuses.items())
        return subprocess.run([BOOTSTRAP, *args], env=dict(self.env, **env), capture_output=True, text=True,
                              timeout=60)

    def hold_lock(self, seconds):
        """Another process takes the lock as apt does (fcntl), for SECONDS."""
        holder = subprocess.Popen([sys.executable, "-c", "import fcntl, sys, time\n"
                                   "f = open(sys.argv[1], 'w'); fcntl.lockf(f, fcntl.LOCK_EX)\n"
                                   "print(flush=True); time.sleep(float(sys.argv[2]))", self.lock, str(seconds)],
                                  stdout=subprocess.PIPE)

        def end():
            holder.kill()
            holder.wait()
            holder.stdout.close()
        self.addCleanup(end)
        holder.stdout.readline()

    def apt_calls(self):
        if not os.path.exists(self.apt_log):
            return []
        with open(self.apt_log) as f:
            return f.read().splitlines()

    def test_installed_states(self):
        # Unpacked and configured, its triggers still to run (another apt's work in progress), or
        # held: nothing to install, and nothing said.
        for status in ("install ok installed", "install ok triggers-pending", "install ok triggers-awaited",
                       "hold ok installed", "hold ok triggers-pending"):
            with self.subTest(status=status):
                result = self.run_bootstrap({"cmake": status, "g++": status, "xvfb": status}, "test")
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
                self.assertEqual(self.apt_calls(), [])

    def test_missing_states(self):
        # Removed with its configuration kept, half installed, half configured, never heard of:
        # each one goes to apt-get, and only those.
        statuses = {"cmake": "deinstall ok config-files", "ninja-build": "install reinstreq half-installed",
                    "pkg-config": "install ok half-configured", "xdotool": "unknown ok not-installed",
                    "g++": "install ok triggers-pending"}
        result = self.run_bootstrap(statuses, "test")
        self.assertEqual(result.returncode, 0, result.stderr)
        calls = self.apt_calls()
        self.assertEqual(len(calls), 2, calls)
        update, install = calls
        self.assertRegex(update, r"^-o DPkg::Lock::Timeout=[1-4] update")
        self.assertRegex(install, r"^-o DPkg::Lock::Timeout=[1-4] install .*--no-install-recommends")
        self.assertEqual(install.split("--no-install-recommends ")[1].split(),
                         ["cmake", "ninja-build", "pkg-config", "xdotool"])

    def test_purposes(self):
        # What script/run needs comes without the tests' desktops; "test" adds them.
        for args, wanted, unwanted in (((), "qt6-base-dev", "mutter"), (("test",), "mutter", None)):
            with self.subTest(args=args):
                os.path.exists(self.apt_log) and os.remove(self.apt_log)
                result = self.run_bootstrap({"qt6-base-dev": "unknown ok not-installed",
                                             "mutter": "unknown ok not-installed"}, *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                install = self.apt_calls()[-1].split()
                self.assertIn(wanted, install)
                if unwanted:
                    self.assertNotIn(unwanted, install)

    def test_lock_held(self):
        # Another apt holds the lock: said once, waited for within the bound, then a clear failure;
        # apt-get's own timeout running out ends the same way.
        statuses = {"cmake": "unknown ok not-installed"}
        self.hold_lock(60)
        start = time.monotonic()
        result = self.run_bootstrap(statuses, ZNATOKUS_LOCK_WAIT="3")
        self.assertLess(time.monotonic() - start, 30)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.count("waiting for it, at most 3 s"), 1, result.stdout)
        self.assertRegex(result.stderr, r"^script/bootstrap: another apt or dpkg kept the package lock for 3 s; "
                                        r"run this again once it is done \(to install: cmake\)\.\n$")
        self.assertEqual(self.apt_calls(), [])

        result = self.run_bootstrap(statuses, FAKE_APT_LOCKED="1")
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"^script/bootstrap: another apt or dpkg kept the package lock for 4 s; ")
        self.assertNotIn("E: Could not get lock", result.stderr)

    def test_lock_released(self):
        # The lock let go within the bound: apt-get runs, after one line that says it waited.
        self.hold_lock(1.5)
        result = self.run_bootstrap({"cmake": "unknown ok not-installed"}, ZNATOKUS_LOCK_WAIT="30")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.count("waiting for it"), 1, result.stdout)
        self.assertEqual(len(self.apt_calls()), 2)


if __name__ == "__main__":
    unittest.main()
