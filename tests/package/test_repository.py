#!/usr/bin/python3
"""The signed apt repository of script/apt-repository, used as a school's IT person uses it.

The repository is made in a scratch folder whose name has a space, signed with a key of its own
made on that first run in a data folder deep enough that gpg-agent's sockets would not fit there.
Fresh minimal Debian 12 and 13 roots (script/debian-root --bare) each get the release's .sources
file and nothing else, install the quiz with apt-get, and must hold the build for their own
release with all its files. A version one step higher, made with script/new-version in a scratch
copy of the checkout, is published over the first with DIR a mount point of its own, owned by
another user: DIR must stay that folder with its owner and mode, and the first version's files
must stay in the pool, so that the roots, with their lists from before, still install it; the
new version must come with apt-get upgrade (and unattended-upgrades, told as docs/lab.md tells
it, must take it too). Before that, a run of it is killed: every process of that run must end,
a second run from the same checkout must be refused meanwhile, and the next run must remove
what the killed one left. Runs with the version already published build nothing: one, as the
user owning a copy of DIR in a folder that user may not write, writes a new URL into the
.sources files and drops the files of the version before once they are a week old; one signs
with the caller's key; one that fails while signing leaves DIR as it was. Apt must refuse a
copy of the repository whose indexes another key signed, installing nothing; a purge must
leave none of the package's files, and forgetting the repository as the guide says, nothing of
it in /etc/apt. In between, bad input must be refused with a message and leave the repository
as it was.

Usage: test_repository.py SOURCE_DIR
Needs root (for the chroots) and the Debian mirror apt is configured with.
"""

import glob
import hashlib
import os
import pathlib
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import uuid

SOURCE = os.path.abspath(sys.argv.pop(1))

from harness import Fault, wait_for  # noqa: E402
from roots import SKIP, Root, step, this_release  # noqa: E402

CODENAMES = {"12": "bookworm", "13": "trixie"}
# Who owns the copy of the repository published by another user than root.
NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]
WEEK = 7 * 86400


def publish(tree, repository, env, *args, prefix=()):
    return subprocess.run([*prefix, os.path.join(tree, "script", "apt-repository"), repository, *args], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, stdin=subprocess.DEVNULL)


def file_url(path):
    return "file://" + urllib.parse.quote(path)


def uris(repository, codename):
    with open(os.path.join(repository, f"znatokus-{codename}.sources"), encoding="utf-8") as f:
        return re.search(r"^URIs: (.*)$", f.read(), re.M).group(1)


def pool(repository):
    return sorted(n for _, _, files in os.walk(os.path.join(repository, "pool")) for n in files)


def debs(*versions):
    return sorted(f"znatokus_{v}+deb{r}_amd64.deb" for v in versions for r in CODENAMES)


def leftovers(repository):
    """Work folders in DIR besides the tree that is served."""
    current = os.readlink(os.path.join(repository, ".current")) if os.path.islink(os.path.join(repository, ".current")) else None
    return sorted(n for n in os.listdir(repository) if n.startswith(".") and n not in (".current", current))


def digest(folder):
    """Every path, mode and content under folder, as one value."""
    h = hashlib.sha256()
    for top, dirs, files in sorted(os.walk(folder)):
        dirs.sort()
        for name in sorted(dirs + files):
            path = os.path.join(top, name)
            st = os.lstat(path)
            h.update(f"{os.path.relpath(path, folder)} {stat.filemode(st.st_mode)}\n".encode())
            if stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    h.update(hashlib.sha256(f.read()).digest())
    return h.hexdigest()


def scratch_copy(tmp):
    """The checkout as it stands, uncommitted changes included, as a repository of its own."""
    tree = os.path.join(tmp, "scratch")
    subprocess.run(["git", "clone", "-q", "--no-hardlinks", SOURCE, tree], check=True)
    diff = subprocess.run(["git", "-C", SOURCE, "diff", "HEAD", "--binary"], check=True,
                          stdout=subprocess.PIPE).stdout
    if diff:
        subprocess.run(["git", "-C", tree, "apply", "--whitespace=nowarn"], input=diff, check=True)
    others = subprocess.run(["git", "-C", SOURCE, "ls-files", "--others", "--exclude-standard", "-z"],
                            check=True, stdout=subprocess.PIPE).stdout.split(b"\0")
    for name in filter(None, others):
        target = os.path.join(tree, os.fsdecode(name))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE, os.fsdecode(name)), target)
    return tree


def version_of(tree):
    with open(os.path.join(tree, "packaging", "changelog"), encoding="utf-8") as f:
        return re.match(r"znatokus \(([^)]+)\)", f.readline()).group(1)


def next_version(version):
    upstream = version.split("-")[0].split(".")
    return ".".join(upstream[:-1] + [str(int(upstream[-1]) + 1)])


def release_fields(repository, codename):
    with open(os.path.join(repository, "dists", codename, "Release"), encoding="utf-8") as f:
        return dict(line.split(": ", 1) for line in f.read().splitlines() if ": " in line and not line.startswith(" "))


def unattended_pattern():
    """The line of docs/lab.md that tells unattended-upgrades to take the quiz's repository."""
    with open(os.path.join(SOURCE, "docs", "lab.md"), encoding="utf-8") as f:
        lines = [line.strip() for line in f if line.startswith("Unattended-Upgrade::Origins-Pattern")]
    if len(lines) != 1:
        raise Fault(f"docs/lab.md should give one Unattended-Upgrade::Origins-Pattern line, it gives {lines}")
    return lines[0]


def forged_copy(repository, tmp, env):
    """The repository with every index signed by another key, as a tampered mirror would be."""
    forged = os.path.join(tmp, "forged")
    shutil.copytree(repository, forged, symlinks=True)
    home = os.path.join(tmp, "gnupg-other")
    os.makedirs(home, mode=0o700)
    gpg = ["gpg", "--batch", "--quiet", "--homedir", home, "--passphrase", "", "--pinentry-mode", "loopback"]
    subprocess.run(gpg + ["--quick-generate-key", "Someone else <else@example.org>", "ed25519", "sign", "never"],
                   check=True, env=env)
    for codename in CODENAMES.values():
        dist = os.path.join(forged, "dists", codename)
        os.remove(os.path.join(dist, "InRelease"))
        os.remove(os.path.join(dist, "Release.gpg"))
        subprocess.run(gpg + ["--clearsign", "-o", os.path.join(dist, "InRelease"), os.path.join(dist, "Release")],
                       check=True, env=env)
        subprocess.run(gpg + ["--detach-sign", "--armor", "-o", os.path.join(dist, "Release.gpg"),
                              os.path.join(dist, "Release")], check=True, env=env)
    subprocess.run(["gpgconf", "--homedir", home, "--kill", "gpg-agent"], check=False)
    return forged


def caller_key(env, uid, passphrase=""):
    """A new signing key in the caller's keyring; its fingerprint."""
    gpg = ["gpg", "--batch", "--quiet", "--passphrase", passphrase, "--pinentry-mode", "loopback"]
    subprocess.run(gpg + ["--quick-generate-key", uid, "ed25519", "sign", "never"], check=True, env=env)
    listing = subprocess.run(gpg + ["--with-colons", "--list-secret-keys", uid], env=env, check=True,
                             stdout=subprocess.PIPE, text=True).stdout
    subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=env, check=False)
    return next(line.split(":")[9] for line in listing.splitlines() if line.startswith("fpr:"))


def other_release():
    return "13" if this_release() == "12" else "12"


def session_of(pid):
    with open(f"/proc/{pid}/stat") as f:
        return int(f.read().rsplit(")", 1)[1].split()[3])


def processes():
    """{pid: (session, command name, environment)} of every process there is."""
    found = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/environ", "rb") as f:
                    environ = f.read()
                with open(f"/proc/{name}/comm") as f:
                    comm = f.read().strip()
                found[int(name)] = (session_of(name), comm, environ)
            except (OSError, IndexError):
                pass
    return found


class RepositoryTest(unittest.TestCase):
    """One repository in a scratch folder and a fresh Debian 12 and 13 root that take the quiz from
    it. The tests are numbered: they follow the repository from its first run, through a killed
    run and a second one a version higher, to a forged copy refused and the repository forgotten."""

    @classmethod
    def setUpClass(cls):
        # In /tmp, which the roots share, so that file:// names the repository there as here.
        cls.tmp = tmp = tempfile.mkdtemp(prefix="znatokus-repository.", dir="/tmp")
        cls.addClassCleanup(cls.remove_tmp)
        os.chmod(tmp, 0o755)
        cls.repository = os.path.join(tmp, "lab repository")
        # Deep enough that gpg-agent's sockets, 108 bytes at most, would not fit in the key's folder.
        cls.data = os.path.join(tmp, "school-it", "d" * (60 - len(tmp)))
        cls.env = dict(os.environ, XDG_DATA_HOME=cls.data, GNUPGHOME=os.path.join(tmp, "gnupg-caller"))
        os.makedirs(cls.env["GNUPGHOME"], mode=0o700)

        cls.version = version_of(SOURCE)
        status_before = subprocess.run(["git", "-C", SOURCE, "status", "--porcelain"], stdout=subprocess.PIPE).stdout
        cls.first = publish(SOURCE, cls.repository, cls.env)
        if cls.first.returncode != 0:
            raise Fault(f"apt-repository failed ({cls.first.returncode}):\n{cls.first.stdout[-4000:]}")
        step(f"published {cls.version} for bookworm and trixie")
        # Only what appeared: the checkout may be committed to meanwhile.
        status_after = subprocess.run(["git", "-C", SOURCE, "status", "--porcelain"], stdout=subprocess.PIPE).stdout
        cls.written = set(status_after.splitlines()) - set(status_before.splitlines())

        cls.roots, cls.files = {}, {}
        for release in CODENAMES:
            cls.roots[release] = Root(release)
            cls.addClassCleanup(cls.roots[release].remove)
            step(f"fresh Debian {release} root")
        cls.tree = scratch_copy(tmp)
        cls.higher = next_version(cls.version)
        subprocess.run([os.path.join(cls.tree, "script", "new-version"), cls.higher, "The next version, for the test."],
                       check=True, stdout=subprocess.DEVNULL)

    @classmethod
    def remove_tmp(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)
        # The short link to the key's folder that the killed run left (later runs remove it too).
        for link in glob.glob(os.path.join(tempfile.gettempdir(), "znatokus-gpg.*", "h")):
            if os.readlink(link).startswith(cls.tmp + os.sep):
                shutil.rmtree(os.path.dirname(link), ignore_errors=True)

    def assert_published(self, versions, where):
        """Both releases in dists/, signed, the pool holding the builds of versions, and nothing
        else: no work folder, no key material."""
        repository = self.repository
        for release, codename in CODENAMES.items():
            fields = release_fields(repository, codename)
            for name, value in (("Origin", "Znatokus"), ("Label", "Znatokus"), ("Suite", codename), ("Codename", codename)):
                with self.subTest(where=where, field=f"dists/{codename}/Release {name}"):
                    self.assertEqual(fields.get(name), value, f"{where}: {name} of dists/{codename}/Release")
            for signed in ("InRelease", "Release.gpg"):
                with self.subTest(where=where, file=f"dists/{codename}/{signed}"):
                    self.assertTrue(os.path.exists(os.path.join(repository, "dists", codename, signed)),
                                    f"{where}: no dists/{codename}/{signed}")
        with self.subTest(where=where, check="pool"):
            self.assertEqual(pool(repository), debs(*versions), f"{where}: the pool")
        with self.subTest(where=where, check="work folders"):
            self.assertEqual(leftovers(repository), [], f"{where}: work folders left in the repository")
        with self.subTest(where=where, check="key material"):
            secret = [os.path.join(top, n) for top, dirs, files in os.walk(repository) for n in files + dirs
                      if n in ("private-keys-v1.d", "secring.gpg", "pubring.kbx")
                      or (n in files and b"PRIVATE KEY" in pathlib.Path(top, n).read_bytes())]
            self.assertFalse(secret, f"{where}: key material in the repository: {secret}")

    def test_1_first_run(self):
        """The first run publishes both releases' builds, signed, with a key of its own kept private,
        the .sources files naming the folder, and writes nothing into the checkout."""
        self.assert_published([self.version], "first run")
        with self.subTest("URIs"):
            self.assertEqual(uris(self.repository, "trixie"), file_url(self.repository),
                             "the URIs of the first run's .sources file")
        with self.subTest("key"):
            key_home = os.path.join(self.data, "znatokus", "apt-repository", "gnupg")
            self.assertTrue(os.path.isdir(key_home) and stat.S_IMODE(os.stat(key_home).st_mode) == 0o700,
                            f"the repository's own key is not in {key_home} with mode 0700")
        self.assertFalse(self.written, f"publishing wrote into the checkout outside build/: {sorted(self.written)}")

    def test_2_installs(self):
        """Each root, given its release's .sources file and nothing else, installs the build for its
        own release with all its files and libraries."""
        for release, root in self.roots.items():
            with self.subTest(release=release):
                sources = os.path.join(self.repository, f"znatokus-{CODENAMES[release]}.sources")
                shutil.copy(sources, root.file("/etc/apt/sources.list.d/"))
                root.run("apt-get", "update", "-q")
                root.run("apt-get", "install", "-y", "-q", "--no-install-recommends",
                         "-o", "Dpkg::Options::=--force-unsafe-io", "znatokus")
                with self.subTest(check="version"):
                    self.assertEqual(root.installed(), f"installed {self.version}+deb{release}",
                                     f"Debian {release}: the quiz installed from the repository")
                files = [p for p in root.run("dpkg-query", "-L", "znatokus").stdout.splitlines()
                         if p.startswith("/") and not os.path.isdir(root.file(p))]
                type(self).files[release] = files
                with self.subTest(check="files"):
                    missing = [p for p in files if not os.path.lexists(root.file(p))]
                    self.assertTrue("/usr/bin/znatokus" in files and not missing,
                                    f"Debian {release}: installed, yet missing: {missing or '/usr/bin/znatokus'}")
                with self.subTest(check="libraries"):
                    unresolved = [line.strip() for line in root.run("ldd", "/usr/bin/znatokus").stdout.splitlines()
                                  if "not found" in line]
                    self.assertFalse(unresolved, f"Debian {release}: the program's libraries are not all there: {unresolved}")
                root.run("apt-get", "install", "-y", "-q", "--no-install-recommends",
                         "-o", "Dpkg::Options::=--force-unsafe-io", "unattended-upgrades")
                step(f"Debian {release}: {root.installed()}")

    def test_3_killed_run(self):
        """A run killed while it builds, its scripts all at once as a power cut or the OOM killer would:
        the builds it started end with it, a second run from the same checkout into another folder
        is refused meanwhile, and what it left is there for the next run to remove."""
        tree, tmp = self.tree, self.tmp
        token = uuid.uuid4().hex
        with open(os.path.join(tree, "run-token"), "w") as f:
            f.write(token)
        cache = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "znatokus", "roots")
        copies = os.path.join(cache, f"debian-{other_release()}", "src")
        marker = f"ZNATOKUS_TEST_RUN={token}".encode()
        log = open(os.path.join(tmp, "killed-run.log"), "w+")
        proc = subprocess.Popen([os.path.join(tree, "script", "apt-repository"), self.repository],
                                env=dict(self.env, ZNATOKUS_TEST_RUN=token), stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)
        mine = session_of(os.getpid())
        try:
            def copied():
                if proc.poll() is not None:
                    log.seek(0)
                    raise Fault(f"the run to be killed ended first ({proc.returncode}):\n{log.read()[-2000:]}")
                for copy in glob.glob(os.path.join(copies, "run.*", "run-token")):
                    with open(copy) as f:
                        if f.read() == token:
                            return os.path.dirname(copy)
                return None
            copy = wait_for("the run did not copy the checkout into the Debian root", copied, timeout=900, poll=0.5)
            type(self).killed_copy = copy
            with self.subTest("a second run refused"):
                other = os.path.join(tmp, "repository-other")
                second = publish(tree, other, self.env)
                self.assertTrue(second.returncode == 1
                                and "another run of script/apt-repository is building in" in second.stdout
                                and len(second.stdout.strip().splitlines()) == 1 and not os.path.exists(other),
                                f"a second run from the same checkout: status {second.returncode}:\n"
                                f"{second.stdout[-1500:]}")
            run = {pid: v for pid, v in processes().items() if marker in v[2]}
            sessions = {v[0] for v in run.values()} - {mine}
            for pid, (session, comm, _) in run.items():
                if pid == proc.pid or (comm == "bash" and session in sessions):
                    os.kill(pid, signal.SIGKILL)
            proc.wait()

            def ended():
                return not [p for p, v in processes().items() if v[0] in sessions]
            with self.subTest("every process ended"):
                try:
                    wait_for("processes of the killed run still run", ended, timeout=120, poll=0.2)
                except Fault as fault:
                    left = {p: v[1] for p, v in processes().items() if v[0] in sessions}
                    self.fail(f"{fault}: {left}")
            with self.subTest("a session of its own"):
                self.assertTrue(sessions, "the killed run had no session of its own")
            self.assertTrue(leftovers(self.repository) and os.path.isdir(copy),
                            f"the killed run left nothing to clear, so its clearing is not tested: "
                            f"{leftovers(self.repository)}")
            step("a killed run ended with all its processes")
        finally:
            if proc.poll() is None:
                proc.kill()
            log.close()
            os.remove(os.path.join(tree, "run-token"))

    def test_4_second_run(self):
        """A version higher, published over the first with DIR a mount point of its own owned by
        another user, with a lock file a killed reprepro left: DIR keeps its owner and mode, the
        first version's files stay in the pool, the killed run's leftovers go, and the same key signs."""
        repository = self.repository
        # DIR a mount point of its own (as an export or a container's volume is), owned by another
        # user with a mode of its own: all of which it keeps.
        os.chown(repository, 65534, 65534)
        os.chmod(repository, 0o2775)
        # A lock file that a killed reprepro left in the database stands in no one's way.
        open(os.path.join(repository, "db", "lockfile"), "w").close()
        done = publish(self.tree, repository, self.env, prefix=["unshare", "--mount", "--", "sh", "-c",
                                                                'mount --bind "$0" "$0" && exec "$@"', repository])
        if done.returncode != 0:
            raise Fault(f"apt-repository of {self.higher} failed ({done.returncode}):\n{done.stdout[-4000:]}")
        step(f"published {self.higher} over it")
        self.assert_published([self.version, f"{self.higher}-1"], "second run")
        with self.subTest("owner and mode"):
            st = os.stat(repository)
            self.assertEqual((st.st_uid, st.st_gid, stat.filemode(st.st_mode)), (65534, 65534, "drwxrwsr-x"),
                             "the repository folder's owner and mode after the second run")
        with self.subTest("the killed run's copy"):
            killed_copy = getattr(self, "killed_copy", None)
            self.assertTrue(killed_copy and not os.path.exists(killed_copy),
                            f"the killed run's copy of the checkout is left: {killed_copy}")
        fingerprint = re.search(r"signed with ([0-9A-F]{40})", self.first.stdout)
        again = re.search(r"signed with ([0-9A-F]{40})", done.stdout)
        self.assertTrue(fingerprint and again and again.group(1) == fingerprint.group(1),
                        "the second run did not sign with the key the first one made")

    def test_5_refused_input(self):
        """Bad input is refused, each in one line, before anything is built or written."""
        tree, repository, env, tmp = self.tree, self.repository, self.env, self.tmp
        kept = digest(repository)
        strange = os.path.join(tmp, "strange")
        os.makedirs(strange)
        with open(os.path.join(strange, "notes.txt"), "w") as f:
            f.write("not a repository\n")
        strange_kept = digest(strange)
        caller_key(env, "Locked <locked@example.org>", passphrase="secret")
        # A lock file that a killed reprepro left in the repository's database.
        stale = os.path.join(repository, "db", "lockfile")
        open(stale, "w").close()
        kept_stale = digest(repository)
        read_only = ["unshare", "--mount", "--", "sh", "-c",
                     'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"', repository]
        # SOURCE is a version older than the one published, tree the same.
        for checkout, where, args, prefix, said in (
                (SOURCE, repository, (), (), "not newer"),
                (tree, repository, (), read_only, f"cannot write into {repository}"),
                (tree, repository, ("--key", "nobody-such@example.org"), (), "no secret key"),
                (tree, repository, ("--key", "locked@example.org"), (), "cannot sign with the key"),
                (tree, repository, ("--url", "x"), (), "is not a URL"),
                (tree, repository, ("--url", "http://repo.school.lan/my repo"), (), "is not a URL"),
                (tree, strange, (), (), "not an apt repository")):
            with self.subTest(said=said, args=args):
                done = publish(checkout, where, env, *args, prefix=prefix)
                lines = done.stdout.strip().splitlines()
                self.assertTrue(done.returncode == 1 and said in done.stdout and len(lines) == 1,
                                f"apt-repository {os.path.basename(where)} {' '.join(args)}"
                                f"{' (read-only)' if prefix else ''}: status {done.returncode}, expected one line"
                                f" with {said!r}, said:\n{done.stdout[-1500:]}")
        subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=env, check=False)
        # (gpg removes an output file that it could not complete, /dev/null too when told to write there.)
        with self.subTest("/dev/null"):
            self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode), "/dev/null is no device after the refused runs")
        with self.subTest("the repository"):
            self.assertEqual(digest(repository), kept_stale, "the repository after the refused runs (its digest)")
        os.remove(stale)
        with self.subTest("the repository without the lock file"):
            self.assertEqual(digest(repository), kept, "the repository without the planted lock file")
        with self.subTest("the folder that is no repository"):
            self.assertEqual(digest(strange), strange_kept,
                             "the folder that is no repository after the refused run (its digest)")
        with self.subTest("work folders beside"):
            left = [n for n in os.listdir(tmp) if n.startswith(".")]
            self.assertFalse(left, f"refused runs left work folders beside the repository: {left}")
        self.assertEqual(leftovers(repository), [], "refused runs left work folders in the repository")
        step("bad input refused")

    def test_6_republished_as_owner(self):
        """A copy of the repository owned by another user, in a folder that user may not write,
        published again by that user with the same version and a new URL: no build, the .sources
        files name the URL, and the files of the version before go once they are a week old."""
        tmp, env = self.tmp, self.env
        top = os.path.join(tmp, "served")
        os.makedirs(top)
        self.addCleanup(shutil.rmtree, top, ignore_errors=True)
        copy = os.path.join(top, "repository")
        shutil.copytree(self.repository, copy, symlinks=True)
        own_data = os.path.join(tmp, "data-nobody")
        shutil.copytree(self.data, own_data, symlinks=True)
        home = os.path.join(tmp, "home-nobody")
        os.makedirs(home)
        for where in (copy, own_data, home):
            subprocess.run(["chown", "-R", "nobody:nogroup", where], check=True)
        # The run that replaced them was eight days ago.
        state = os.path.join(copy, "conf", "znatokus")
        with open(state) as f:
            text = f.read()
        with self.subTest("the dropped files named"):
            self.assertEqual(text.count("\ndropped="), len(CODENAMES), f"conf/znatokus does not name the dropped files:\n{text}")
        with open(state, "w") as f:
            f.write(re.sub(r"^dropped=[0-9]+ ", f"dropped={int(time.time()) - WEEK - 86400} ", text, flags=re.M))
        url = "http://repo.school.lan/znatokus"
        done = publish(self.tree, copy, dict(env, HOME=home, XDG_DATA_HOME=own_data, GNUPGHOME=os.path.join(home, ".gnupg")),
                       "--url", url, prefix=NOBODY)
        self.assertTrue(done.returncode == 0 and "==" not in done.stdout,
                        f"apt-repository --url as the owner of DIR, same version: status {done.returncode}, or it"
                        f" built:\n{done.stdout[-3000:]}")
        with self.subTest("URIs"):
            self.assertEqual({c: uris(copy, c) for c in CODENAMES.values()}, {c: url for c in CODENAMES.values()},
                             "the URIs of the .sources files after --url")
        with self.subTest("pool"):
            self.assertEqual(pool(copy), debs(f"{self.higher}-1"), "the pool once the files of the version before were a week old")
        with self.subTest("beside"):
            self.assertEqual(os.listdir(top), ["repository"], "what the owner of DIR made beside it")
        owners = {(st.st_uid, st.st_gid) for st in (os.lstat(os.path.join(w, n)) for w, ds, fs in os.walk(copy)
                                                      for n in ds + fs)}
        self.assertEqual(owners, {(65534, 65534)}, "the owners of the files in the copy published by nobody")
        step("published again with a new URL, without building, by the owner of a copy")

    def test_7_failed_midway(self):
        """A run whose signing fails at the end leaves the repository served as it was."""
        tmp = self.tmp
        shim = os.path.join(tmp, "shim")
        os.makedirs(shim)
        self.addCleanup(shutil.rmtree, shim)
        with open(os.path.join(shim, "reprepro"), "w") as f:
            f.write('#!/bin/sh\nfor a; do [ "$a" = export ] && { echo "signing failed (planted)" >&2; exit 1; }; done\n'
                    f'exec {shutil.which("reprepro")} "$@"\n')
        os.chmod(os.path.join(shim, "reprepro"), 0o755)
        kept = digest(self.repository)
        done = publish(self.tree, self.repository, dict(self.env, PATH=shim + os.pathsep + self.env["PATH"]))
        with self.subTest("failed"):
            self.assertTrue(done.returncode != 0 and "signing failed (planted)" in done.stdout,
                            f"the run with a failing reprepro export: status {done.returncode}:\n{done.stdout[-1500:]}")
        with self.subTest("the repository"):
            self.assertEqual(digest(self.repository), kept, "the repository after a run that failed midway (its digest)")
        left = [n for n in os.listdir(tmp) if n.startswith(".")]
        self.assertFalse(left, f"the failed run left work folders beside the repository: {left}")
        step("a run that failed midway left the repository as it was")

    def test_8_signed_with_key(self):
        """--key on a copy of the repository: signed again without building, with a key of the
        caller's keyring that the .sources files then carry."""
        tmp, env = self.tmp, self.env
        fpr = caller_key(env, "School IT <it@example.org>")
        copy = os.path.join(tmp, "repository-school-key")
        shutil.copytree(self.repository, copy, symlinks=True)
        self.addCleanup(shutil.rmtree, copy)
        done = publish(self.tree, copy, env, "--key", "it@example.org")
        subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=env, check=False)
        self.assertTrue(done.returncode == 0 and "again" in done.stdout,
                        f"apt-repository --key over the same version ({done.returncode}):\n{done.stdout[-3000:]}")
        with open(os.path.join(copy, "znatokus-trixie.sources"), encoding="utf-8") as f:
            sources = f.read()
        key = "\n".join(line[1:] for line in sources.split("Signed-By:\n", 1)[-1].splitlines()
                        if line.startswith(" ")).replace("\n.\n", "\n\n")
        keyring = os.path.join(tmp, "school-key.gpg")
        subprocess.run(["gpg", "--batch", "--dearmor", "-o", keyring], input=key.encode(), check=True)
        for codename in CODENAMES.values():
            with self.subTest(codename):
                verified = subprocess.run(["gpgv", "--status-fd", "1", "--keyring", keyring,
                                           os.path.join(copy, "dists", codename, "InRelease")],
                                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                self.assertTrue(verified.returncode == 0 and f"VALIDSIG {fpr}" in verified.stdout,
                                f"--key: dists/{codename}/InRelease not signed by {fpr} as its .sources says:\n"
                                f"{verified.stdout}")
        step("signed again with the caller's key")

    def test_9_machines(self):
        """Each root, with its lists from before the second run, still installs the first version;
        then apt-get upgrade (and unattended-upgrades, told as docs/lab.md tells it) takes the new
        one, a purge leaves none of its files, apt refuses a copy whose indexes another key signed,
        installing nothing, and forgetting the repository as the guide says leaves nothing of it."""
        forged = forged_copy(self.repository, self.tmp, self.env)
        pattern = unattended_pattern()
        for release, root in self.roots.items():
            with self.subTest(release=release):
                self.machine(release, root, forged, pattern)

    def machine(self, release, root, forged, pattern):
        higher, repository = self.higher, self.repository
        # With its lists from before the second run, the machine still gets the version they name.
        root.run("apt-get", "install", "-y", "-q", "--reinstall", "-o", "Dpkg::Options::=--force-unsafe-io", "znatokus")
        with self.subTest(check="reinstalled"):
            self.assertEqual(root.installed(), f"installed {self.version}+deb{release}",
                             f"Debian {release}: reinstalled with its lists from before the second run")
        root.run("apt-get", "update", "-q")
        # unattended-upgrades, told as the lab guide tells it, takes the new version too.
        with open(root.file("/etc/apt/apt.conf.d/51znatokus"), "w") as f:
            f.write(pattern + "\n")
        with self.subTest(check="unattended-upgrade"):
            dry = root.run("unattended-upgrade", "--dry-run", "-v", check=False)
            wanted = f"/pool/main/z/znatokus/znatokus_{higher}-1+deb{release}_amd64.deb"
            self.assertTrue(wanted in dry.stdout, f"Debian {release}: unattended-upgrade with {pattern!r} would not"
                                                  f" install {wanted}:\n{dry.stdout[-2000:]}")
        root.run("apt-get", "upgrade", "-y", "-q", "-o", "Dpkg::Options::=--force-unsafe-io")
        with self.subTest(check="upgraded"):
            self.assertEqual(root.installed(), f"installed {higher}-1+deb{release}", f"Debian {release}: after apt-get upgrade")
        step(f"Debian {release}: upgraded, {root.installed()}")

        root.run("apt-get", "purge", "-y", "-q", "znatokus")
        with self.subTest(check="purged"):
            self.assertEqual(root.installed(), None, f"Debian {release}: dpkg's state of znatokus after the purge")
        with self.subTest(check="files left"):
            left = [p for p in self.files.get(release, []) if os.path.lexists(root.file(p))]
            self.assertFalse(left, f"Debian {release}: files left after the purge: {left}")

        # The forged copy in the repository's place, as the same machine would see it.
        name = f"znatokus-{CODENAMES[release]}.sources"
        with open(os.path.join(repository, name), encoding="utf-8") as f:
            text = f.read().replace(f"URIs: {file_url(repository)}\n", f"URIs: {file_url(forged)}\n")
        os.remove(root.file(f"/etc/apt/sources.list.d/{name}"))
        with open(root.file(f"/etc/apt/sources.list.d/{name}"), "w", encoding="utf-8") as f:
            f.write(text)
        update = root.run("apt-get", "update", "-q", check=False)
        refused = re.search(r"(is not signed|NO_PUBKEY|Missing key|not verified|signatures couldn't be verified)",
                            update.stdout)
        with self.subTest(check="forged refused"):
            self.assertTrue(update.returncode != 0 and refused and forged in update.stdout,
                            f"Debian {release}: apt-get update took the forged repository"
                            f" (status {update.returncode}):\n{update.stdout[-2000:]}")
        for line in update.stdout.splitlines():
            if refused and refused.group(1) in line:
                step(f"Debian {release}: apt said: {line.strip()}")
        with self.subTest(check="nothing installed from the forged copy"):
            install = root.run("apt-get", "install", "-y", "-q", "znatokus", check=False)
            self.assertTrue(install.returncode != 0 and root.installed() is None,
                            f"Debian {release}: znatokus installed from the forged repository:\n{install.stdout[-1500:]}")
        # The guide's command that forgets the repository, run as root on the machine.
        with open(os.path.join(SOURCE, "docs", "lab.md"), encoding="utf-8") as f:
            lines = [line.split("#")[0].strip() for line in f if "# forget the repository" in line]
        self.assertEqual(len(lines), 1, "the lines of docs/lab.md that forget the repository")
        root.run("sh", "-c", lines[0].replace("sudo ", ""))
        left = [os.path.join(w, n) for w, _, ns in os.walk(root.file("/etc/apt")) for n in ns if "znatokus" in n]
        self.assertFalse(left, f"Debian {release}: the repository forgotten as docs/lab.md says, yet left: {left}")
        step(f"Debian {release}: purged, the forged repository refused, the repository forgotten")


def main():
    if os.geteuid() != 0:
        print("needs root to make and enter the Debian roots: skipped")
        sys.exit(SKIP)
    if this_release() not in CODENAMES:
        print(f"Debian {this_release() or '?'} is none of the supported releases: skipped")
        sys.exit(SKIP)
    with open("/proc/self/mountinfo") as f:
        chroot = not any(line.split()[4] == "/" for line in f)
    if chroot:
        # As under script/in-debian: the other release's build would need a root inside this one,
        # where the run on the machine itself already covers both releases.
        print("runs in a chroot, where the other release's build needs a Debian root inside it: skipped")
        sys.exit(SKIP)
    try:
        unittest.main(verbosity=2)
    finally:
        step("done")


if __name__ == "__main__":
    main()
