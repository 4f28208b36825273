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
import unittest

import wine

BUILD, SOURCE = (os.path.abspath(a) for a in sys.argv[1:3])
del sys.argv[1:3]
PASSWORD = "school secret"


def certificate(tmp):
    key, cert, p12 = (os.path.join(tmp, n) for n in ("school.key", "school.pem", "school.p12"))
    wine.tool("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
              "-days", "2", "-subj", "/CN=Klenoyarsk school test signing",
              "-addext", "extendedKeyUsage=codeSigning", "-addext", "keyUsage=digitalSignature")
    wine.tool("openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12, "-passout", f"pass:{PASSWORD}")
    return cert, p12


def build(tmp, name, env):
    """The installed folder and its MSI, made as script/windows makes them, with env."""
    folder = os.path.join(tmp, name)
    wine.tool("cmake", "--install", BUILD, "--prefix", folder, env=env)
    msi = os.path.join(tmp, f"{name}.msi")
    wine.tool(os.path.join(SOURCE, "packaging", "windows", "make_msi.py"), folder, "1.0.0",
              os.path.join(SOURCE, "assets", "icon.ico"), msi, env=env)
    wine.tool(os.path.join(SOURCE, "packaging", "windows", "sign.sh"), msi, env=env)
    return os.path.join(folder, "znatokus.exe"), msi


def verify(path, cert):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", path],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


class SigningTest(unittest.TestCase):
    """The program and the MSI built once with the school's certificate and once without."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="znatokus-signing-")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
        cls.cert, p12 = certificate(cls.tmp)
        plain = {k: v for k, v in os.environ.items() if not k.startswith("ZNATOKUS_SIGN_")}
        cls.signing = dict(plain, ZNATOKUS_SIGN_PKCS12=p12, ZNATOKUS_SIGN_PASSWORD=PASSWORD)
        cls.signed = build(cls.tmp, "signed", cls.signing)
        cls.unsigned = build(cls.tmp, "unsigned", plain)

    def test_signed_with_the_certificate(self):
        """With the certificate, the program and the MSI carry signatures that verify against it."""
        for path in self.signed:
            with self.subTest(os.path.basename(path)):
                done = verify(path, self.cert)
                self.assertTrue(done.returncode == 0 and "Signature verification: ok" in done.stdout,
                                f"{os.path.basename(path)}: no signature that verifies against the school's"
                                f" certificate:\n{done.stdout[-1500:]}")

    def test_unsigned_without_one(self):
        """Without a certificate, neither the program nor the MSI is signed."""
        for path in self.unsigned:
            with self.subTest(os.path.basename(path)):
                done = verify(path, self.cert)
                self.assertTrue(done.returncode != 0
                                and ("No signature found" in done.stdout or "has no signature" in done.stdout),
                                f"{os.path.basename(path)}: signed although no certificate was given:\n"
                                f"{done.stdout[-800:]}")

    def test_wrong_password_fails(self):
        """A wrong password fails the build rather than leaving the file unsigned."""
        wrong = dict(self.signing, ZNATOKUS_SIGN_PASSWORD="not it")
        exe = os.path.join(self.tmp, "unsigned", "znatokus.exe")
        done = subprocess.run([os.path.join(SOURCE, "packaging", "windows", "sign.sh"), exe], env=wrong,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertNotEqual(done.returncode, 0, "sign.sh with a wrong password ended with status 0")


if __name__ == "__main__":
    unittest.main(verbosity=2)
