"""Code signing of the Windows build with a school's certificate, and its absence without one.

    test_signing.py WINDOWS_BUILD_DIR SOURCE_DIR

A certificate for code signing is made for the test, with a password, as a school gets one in a
.p12 file. With it in ZNATOKUS_SIGN_PKCS12, the installed program and the MSI made from that
folder must carry Authenticode signatures that verify against it; without it, neither is
signed. Wine does not check signatures, so osslsigncode verifies them, as signtool would.
"""

import os
import shutil
import subprocess
import sys
import tempfile

from harness import Checks


def certificate(tmp):
    key, cert, p12 = (os.path.join(tmp, n) for n in ("school.key", "school.pem", "school.p12"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=Klenoyarsk school test signing",
                    "-addext", "extendedKeyUsage=codeSigning", "-addext", "keyUsage=digitalSignature"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12,
                    "-passout", "pass:school secret"], check=True, capture_output=True)
    return cert, p12


def build(build_dir, source, tmp, name, env):
    """The installed folder and its MSI, made as script/windows makes them, with env."""
    folder = os.path.join(tmp, name)
    subprocess.run(["cmake", "--install", build_dir, "--prefix", folder], check=True, capture_output=True, env=env)
    msi = os.path.join(tmp, f"{name}.msi")
    subprocess.run([os.path.join(source, "packaging", "windows", "make_msi.py"), folder, "1.0.0",
                    os.path.join(source, "assets", "icon.ico"), msi], check=True, capture_output=True, env=env)
    subprocess.run([os.path.join(source, "packaging", "windows", "sign.sh"), msi], check=True, capture_output=True,
                   env=env)
    return os.path.join(folder, "znatokus.exe"), msi


def verify(path, cert):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", path],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def test(build_dir, source, checks, tmp):
    cert, p12 = certificate(tmp)
    plain = {k: v for k, v in os.environ.items() if not k.startswith("ZNATOKUS_SIGN_")}
    signing = dict(plain, ZNATOKUS_SIGN_PKCS12=p12, ZNATOKUS_SIGN_PASSWORD="school secret")
    for path in build(build_dir, source, tmp, "signed", signing):
        done = verify(path, cert)
        checks.expect(done.returncode == 0 and "Signature verification: ok" in done.stdout,
                      f"{os.path.basename(path)}: no signature that verifies against the school's certificate:\n"
                      f"{done.stdout[-1500:]}")
    for path in build(build_dir, source, tmp, "unsigned", plain):
        done = verify(path, cert)
        checks.expect(done.returncode != 0 and ("No signature found" in done.stdout or "has no signature" in done.stdout),
                      f"{os.path.basename(path)}: signed although no certificate was given:\n{done.stdout[-800:]}")
    # A wrong password fails the build rather than leaving the file unsigned.
    wrong = dict(signing, ZNATOKUS_SIGN_PASSWORD="not it")
    exe = os.path.join(tmp, "unsigned", "znatokus.exe")
    done = subprocess.run([os.path.join(source, "packaging", "windows", "sign.sh"), exe], env=wrong,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    checks.expect(done.returncode != 0, "sign.sh with a wrong password ended with status 0")


def main():
    checks = Checks()
    tmp = tempfile.mkdtemp(prefix="znatokus-signing-")
    try:
        test(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), checks, tmp)
    except subprocess.CalledProcessError as error:
        checks.expect(False, f"{' '.join(map(str, error.cmd))} failed ({error.returncode}):\n"
                             f"{(error.stderr or b'')[-2000:].decode(errors='replace')}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    checks.conclude()


if __name__ == "__main__":
    main()
