#!/usr/bin/python3
"""script/in-root run from inside a chroot, as CI systems that run jobs in chroots do: there "/" is
no mount point. Where the chroot's folder is on a private mount it mounts the inner root's /proc,
/sys, /dev and /tmp and runs the command; where that mount is shared with the system outside, it
refuses in one sentence. Either way the system outside sees no new mount.

Usage: test_in_root.py SOURCE_DIR
"""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../.."))
SKIP = 77

# In a mount namespace of the test's own: a tmpfs at $1 (shared when $2 is "shared", like "/" on a
# systemd machine) holding a chroot made of this system's /usr and the checkout, with a root inside
# it for in-root to mount; a second namespace watches from outside. Prints the outside's mounts
# before and after, then what in-root said.
SETUP = r'''
set -eu
top=$1 propagation=$2 source=$3
shift 3
mount -t tmpfs tmpfs "$top"
[ "$propagation" = shared ] && mount --make-shared "$top"
tree() {
    mkdir -p "$1/usr" "$1/proc" "$1/sys" "$1/dev" "$1/tmp" "$1/etc"
    mount --bind -o ro /usr "$1/usr"
    for link in bin sbin lib lib64; do
        [ -e "/usr/$link" ] && ln -s "usr/$link" "$1/$link"
    done
    return 0
}
tree "$top/chroot"
tree "$top/chroot/inner"
mkdir -p "$top/chroot/src"
mount --bind -o ro "$source" "$top/chroot/src"
mount -t proc proc "$top/chroot/proc"
mount --rbind /sys "$top/chroot/sys"
mount --rbind /dev "$top/chroot/dev"
unshare --mount --propagation unchanged sleep 120 &
outside=$!
sleep 0.2
before=$(wc -l <"/proc/$outside/mountinfo")
status=0
chroot "$top/chroot" /src/script/in-root "$@" >"$top/out" 2>&1 || status=$?
echo "outside: $before $(wc -l <"/proc/$outside/mountinfo")"
echo "status: $status"
cat "$top/out"
kill $outside
'''


class InChroot(unittest.TestCase):
    def run_in_chroot(self, propagation, *args):
        with tempfile.TemporaryDirectory() as top:
            result = subprocess.run(["unshare", "--mount", "--propagation", "private", "bash", "-c", SETUP,
                                     "setup", top, propagation, SOURCE, *args],
                                    capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stderr)
        outside, status, *said = result.stdout.splitlines()
        before, after = outside.split()[1:]
        self.assertEqual(before, after, "a mount reached the system outside the chroot")
        return int(status.split()[1]), said

    def test_private(self):
        # The inner root gets a /proc of its own (its mounts listed), /dev, /sys and a fresh /tmp.
        command = "grep -c . /proc/self/mountinfo; ls /dev/null /sys/kernel >/dev/null; touch /tmp/x; ls /tmp"
        status, said = self.run_in_chroot("private", "/inner", "--tmpfs", "/tmp", "--", "/bin/sh", "-c", command)
        self.assertEqual(status, 0, said)
        self.assertGreater(int(said[0]), 3, said)
        self.assertEqual(said[1:], ["x"])

    def test_shared(self):
        status, said = self.run_in_chroot("shared", "/inner", "--", "/bin/true")
        self.assertEqual(status, 1)
        self.assertEqual(len(said), 1, said)
        self.assertRegex(said[0], r"^script/in-root: cannot mount in /inner: the mount around /inner is shared with "
                                  r"the system outside this chroot, .*; bind the chroot's folder onto itself")

    def test_check(self):
        # --check answers as the real run does.
        for propagation, expected in (("private", 0), ("shared", 1)):
            with self.subTest(propagation):
                status, said = self.run_in_chroot(propagation, "--check")
                self.assertEqual(status, expected, said)
                self.assertEqual(len(said), expected, said)


if __name__ == "__main__":
    # The test's own mounts must stay in its namespace: where that cannot be made private (this
    # itself in a chroot, say), it does not run.
    if os.geteuid() != 0 or subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                                           capture_output=True).returncode != 0:
        print("needs root with the right to mount, and a mount namespace of its own that it can make private")
        sys.exit(SKIP)
    unittest.main()
