#!/usr/bin/python3
"""The signed apt repository of script/apt-repository, used as a school's IT person uses it.

The repository is made in a scratch folder, signed with a key of its own made on that first run.
Fresh minimal Debian 12 and 13 roots (script/debian-root --bare) each get the release's .sources
file and nothing else, install the quiz with apt-get, and must hold the build for their own
release with all its files. A version one step higher, made with script/new-version in a scratch
copy of the checkout and published over the first, must come with apt-get upgrade (and
unattended-upgrades, told as docs/lab.md tells it, must take it too); apt must
refuse a copy of the repository whose indexes another key signed, installing nothing; a purge
must leave none of the package's files. In between, bad input must be refused with a message
and leave the repository as it was.

Usage: test_repository.py SOURCE_DIR
Needs root (for the chroots) and the Debian mirror apt is configured with.
"""

import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1])

from harness import Checks, Fault  # noqa: E402
from roots import SKIP, Root, step, this_release  # noqa: E402

CODENAMES = {"12": "bookworm", "13": "trixie"}


def publish(tree, repository, env, *args):
    return subprocess.run([os.path.join(tree, "script", "apt-repository"), repository, *args], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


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


def check_published(checks, repository, version, where):
    for release, codename in CODENAMES.items():
        fields = release_fields(repository, codename)
        for name, value in (("Origin", "Znatokus"), ("Label", "Znatokus"), ("Suite", codename), ("Codename", codename)):
            checks.equal(fields.get(name), value, f"{where}: {name} of dists/{codename}/Release")
        for signed in ("InRelease", "Release.gpg"):
            checks.expect(os.path.exists(os.path.join(repository, "dists", codename, signed)),
                          f"{where}: no dists/{codename}/{signed}")
    pool = sorted(n for _, _, files in os.walk(os.path.join(repository, "pool")) for n in files)
    checks.equal(pool, sorted(f"znatokus_{version}+deb{r}_amd64.deb" for r in CODENAMES), f"{where}: the pool")
    secret = [os.path.join(top, n) for top, dirs, files in os.walk(repository) for n in files + dirs
              if n in ("private-keys-v1.d", "secring.gpg", "pubring.kbx")
              or (n in files and b"PRIVATE KEY" in open(os.path.join(top, n), "rb").read())]
    checks.expect(not secret, f"{where}: key material in the repository: {secret}")


def unattended_pattern():
    """The line of docs/lab.md that tells unattended-upgrades to take the quiz's repository."""
    with open(os.path.join(SOURCE, "docs", "lab.md"), encoding="utf-8") as f:
        lines = [line.strip() for line in f if line.startswith("Unattended-Upgrade::Origins-Pattern")]
    if len(lines) != 1:
        raise Fault(f"docs/lab.md should give one Unattended-Upgrade::Origins-Pattern line, it gives {lines}")
    return lines[0]


def install_from(checks, root, sources, version):
    """The .sources file and nothing else; then the quiz, by name, from the mirror and the repository."""
    shutil.copy(sources, root.file("/etc/apt/sources.list.d/"))
    root.run("apt-get", "update", "-q")
    root.run("apt-get", "install", "-y", "-q", "--no-install-recommends", "-o", "Dpkg::Options::=--force-unsafe-io",
             "znatokus")
    expected = f"{version}+deb{root.release}"
    checks.equal(root.installed(), f"installed {expected}", f"Debian {root.release}: the quiz installed from the repository")
    files = [p for p in root.run("dpkg-query", "-L", "znatokus").stdout.splitlines()
             if p.startswith("/") and not os.path.isdir(root.file(p))]
    missing = [p for p in files if not os.path.lexists(root.file(p))]
    checks.expect("/usr/bin/znatokus" in files and not missing,
                  f"Debian {root.release}: installed, yet missing: {missing or '/usr/bin/znatokus'}")
    unresolved = [line.strip() for line in root.run("ldd", "/usr/bin/znatokus").stdout.splitlines() if "not found" in line]
    checks.expect(not unresolved, f"Debian {root.release}: the program's libraries are not all there: {unresolved}")
    return files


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


def signed_with_key(checks, tree, tmp, env):
    """--key: a key of the caller's keyring signs the indexes and stands in the .sources files."""
    gpg = ["gpg", "--batch", "--quiet", "--passphrase", "", "--pinentry-mode", "loopback"]
    subprocess.run(gpg + ["--quick-generate-key", "School IT <it@example.org>", "ed25519", "sign", "never"],
                   check=True, env=env)
    listing = subprocess.run(gpg + ["--with-colons", "--list-secret-keys", "it@example.org"], env=env, check=True,
                             stdout=subprocess.PIPE, text=True).stdout
    fpr = next(line.split(":")[9] for line in listing.splitlines() if line.startswith("fpr:"))
    repository = os.path.join(tmp, "repository-school-key")
    done = publish(tree, repository, env, "--key", "it@example.org")
    subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=env, check=False)
    if not checks.expect(done.returncode == 0, f"apt-repository --key failed ({done.returncode}):\n{done.stdout[-3000:]}"):
        return
    with open(os.path.join(repository, "znatokus-trixie.sources"), encoding="utf-8") as f:
        sources = f.read()
    key = "\n".join(line[1:] for line in sources.split("Signed-By:\n", 1)[-1].splitlines()
                    if line.startswith(" ")).replace("\n.\n", "\n\n")
    keyring = os.path.join(tmp, "school-key.gpg")
    subprocess.run(["gpg", "--batch", "--dearmor", "-o", keyring], input=key.encode(), check=True)
    for codename in CODENAMES.values():
        verified = subprocess.run(["gpgv", "--status-fd", "1", "--keyring", keyring,
                                   os.path.join(repository, "dists", codename, "InRelease")],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        checks.expect(verified.returncode == 0 and f"VALIDSIG {fpr}" in verified.stdout,
                      f"--key: dists/{codename}/InRelease not signed by {fpr} as its .sources says:\n{verified.stdout}")


def failed_midway(checks, tree, repository, env, tmp):
    """A run whose signing fails once both builds are done must leave the repository served as it was."""
    shim = os.path.join(tmp, "shim")
    os.makedirs(shim)
    with open(os.path.join(shim, "reprepro"), "w") as f:
        f.write('#!/bin/sh\nfor a; do [ "$a" = export ] && { echo "signing failed (planted)" >&2; exit 1; }; done\n'
                f'exec {shutil.which("reprepro")} "$@"\n')
    os.chmod(os.path.join(shim, "reprepro"), 0o755)
    kept = digest(repository)
    done = publish(tree, repository, dict(env, PATH=shim + os.pathsep + env["PATH"]))
    checks.expect(done.returncode != 0 and "signing failed (planted)" in done.stdout,
                  f"the run with a failing reprepro export: status {done.returncode}:\n{done.stdout[-1500:]}")
    checks.equal(digest(repository), kept, "the repository after a run that failed midway (its digest)")
    left = [n for n in os.listdir(tmp) if n.startswith(".")]
    checks.expect(not left, f"the failed run left work folders beside the repository: {left}")


def refused_input(checks, repository, env, version, tmp):
    kept = digest(repository)
    strange = os.path.join(tmp, "strange")
    os.makedirs(strange)
    with open(os.path.join(strange, "notes.txt"), "w") as f:
        f.write("not a repository\n")
    strange_kept = digest(strange)
    for where, args, said in (
            (repository, (), "not newer"),
            (repository, ("--key", "nobody-such@example.org"), "no secret key"),
            (strange, (), "not an apt repository")):
        done = publish(SOURCE, where, env, *args)
        checks.expect(done.returncode != 0 and said in done.stdout,
                      f"apt-repository {os.path.basename(where)} {' '.join(args)}: status {done.returncode},"
                      f" expected a message with {said!r}, said:\n{done.stdout[-1500:]}")
    checks.equal(digest(repository), kept, "the repository after the refused runs (its digest)")
    checks.equal(digest(strange), strange_kept, "the folder that is no repository after the refused run (its digest)")
    left = [n for n in os.listdir(tmp) if n.startswith(".")]
    checks.expect(not left, f"refused runs left work folders beside the repository: {left}")


def test(checks, tmp):
    repository = os.path.join(tmp, "repository")
    data = os.path.join(tmp, "data")
    env = dict(os.environ, XDG_DATA_HOME=data, GNUPGHOME=os.path.join(tmp, "gnupg-caller"))
    os.makedirs(env["GNUPGHOME"], mode=0o700)

    version = version_of(SOURCE)
    status_before = subprocess.run(["git", "-C", SOURCE, "status", "--porcelain"], stdout=subprocess.PIPE).stdout
    done = publish(SOURCE, repository, env)
    if done.returncode != 0:
        raise Fault(f"apt-repository failed ({done.returncode}):\n{done.stdout[-4000:]}")
    step(f"published {version} for bookworm and trixie")
    check_published(checks, repository, version, "first run")
    key_home = os.path.join(data, "znatokus", "apt-repository", "gnupg")
    checks.expect(os.path.isdir(key_home) and stat.S_IMODE(os.stat(key_home).st_mode) == 0o700,
                  f"the repository's own key is not in {key_home} with mode 0700")
    # Only what appeared: the checkout may be committed to meanwhile.
    status_after = subprocess.run(["git", "-C", SOURCE, "status", "--porcelain"], stdout=subprocess.PIPE).stdout
    new = set(status_after.splitlines()) - set(status_before.splitlines())
    checks.expect(not new, f"publishing wrote into the checkout outside build/: {sorted(new)}")
    fingerprint = re.search(r"signed with ([0-9A-F]{40})", done.stdout)

    refused_input(checks, repository, env, version, tmp)
    step("bad input refused")

    roots, files = {}, {}
    try:
        for release in CODENAMES:
            roots[release] = Root(release)
            step(f"fresh Debian {release} root")
            sources = os.path.join(repository, f"znatokus-{CODENAMES[release]}.sources")
            files[release] = install_from(checks, roots[release], sources, version)
            roots[release].run("apt-get", "install", "-y", "-q", "--no-install-recommends",
                               "-o", "Dpkg::Options::=--force-unsafe-io", "unattended-upgrades")
            step(f"Debian {release}: {roots[release].installed()}")

        tree = scratch_copy(tmp)
        higher = next_version(version)
        subprocess.run([os.path.join(tree, "script", "new-version"), higher, "The next version, for the test."],
                       check=True, stdout=subprocess.DEVNULL)
        failed_midway(checks, tree, repository, env, tmp)
        step("a run that failed midway left the repository as it was")
        done = publish(tree, repository, env)
        if done.returncode != 0:
            raise Fault(f"apt-repository of {higher} failed ({done.returncode}):\n{done.stdout[-4000:]}")
        step(f"published {higher} over it")
        check_published(checks, repository, f"{higher}-1", "second run")
        again = re.search(r"signed with ([0-9A-F]{40})", done.stdout)
        checks.expect(fingerprint and again and again.group(1) == fingerprint.group(1),
                      "the second run did not sign with the key the first one made")

        signed_with_key(checks, tree, tmp, env)
        step("published with the caller's key")

        forged = forged_copy(repository, tmp, env)
        pattern = unattended_pattern()
        for release, root in roots.items():
            root.run("apt-get", "update", "-q")
            # unattended-upgrades, told as the lab guide tells it, takes the new version too.
            with open(root.file("/etc/apt/apt.conf.d/51znatokus"), "w") as f:
                f.write(pattern + "\n")
            dry = root.run("unattended-upgrade", "--dry-run", "-v", check=False)
            wanted = f"/pool/main/z/znatokus/znatokus_{higher}-1+deb{release}_amd64.deb"
            checks.expect(wanted in dry.stdout, f"Debian {release}: unattended-upgrade with {pattern!r} would not"
                                                f" install {wanted}:\n{dry.stdout[-2000:]}")
            root.run("apt-get", "upgrade", "-y", "-q", "-o", "Dpkg::Options::=--force-unsafe-io")
            checks.equal(root.installed(), f"installed {higher}-1+deb{release}", f"Debian {release}: after apt-get upgrade")
            step(f"Debian {release}: upgraded, {root.installed()}")

            root.run("apt-get", "purge", "-y", "-q", "znatokus")
            checks.equal(root.installed(), None, f"Debian {release}: dpkg's state of znatokus after the purge")
            left = [p for p in files[release] if os.path.lexists(root.file(p))]
            checks.expect(not left, f"Debian {release}: files left after the purge: {left}")

            # The forged copy in the repository's place, as the same machine would see it.
            name = f"znatokus-{CODENAMES[release]}.sources"
            with open(os.path.join(repository, name), encoding="utf-8") as f:
                text = f.read().replace(f"URIs: file://{repository}\n", f"URIs: file://{forged}\n")
            os.remove(root.file(f"/etc/apt/sources.list.d/{name}"))
            with open(root.file(f"/etc/apt/sources.list.d/{name}"), "w", encoding="utf-8") as f:
                f.write(text)
            update = root.run("apt-get", "update", "-q", check=False)
            refused = re.search(r"(is not signed|NO_PUBKEY|Missing key|not verified|signatures couldn't be verified)",
                                update.stdout)
            checks.expect(update.returncode != 0 and refused and forged in update.stdout,
                          f"Debian {release}: apt-get update took the forged repository"
                          f" (status {update.returncode}):\n{update.stdout[-2000:]}")
            for line in update.stdout.splitlines():
                if refused and refused.group(1) in line:
                    step(f"Debian {release}: apt said: {line.strip()}")
            install = root.run("apt-get", "install", "-y", "-q", "znatokus", check=False)
            checks.expect(install.returncode != 0 and root.installed() is None,
                          f"Debian {release}: znatokus installed from the forged repository:\n{install.stdout[-1500:]}")
            step(f"Debian {release}: purged, and the forged repository refused")
    finally:
        for root in roots.values():
            root.remove()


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
    checks = Checks()
    # In /tmp, which the roots share, so that file:// names the repository there as here.
    tmp = tempfile.mkdtemp(prefix="znatokus-repository.", dir="/tmp")
    os.chmod(tmp, 0o755)
    try:
        test(checks, tmp)
    except Fault as fault:
        checks.expect(False, str(fault))
    except subprocess.CalledProcessError as error:
        checks.expect(False, f"{' '.join(map(str, error.cmd))} failed ({error.returncode})")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    step("done")
    checks.conclude()


if __name__ == "__main__":
    main()
