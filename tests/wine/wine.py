"""A private desktop for Windows programs: Xvfb and openbox as the end-to-end tests have them,
and a Wine prefix of its own in the same temporary folder, all torn down at the end.

Wine needs a window manager as much as Qt does: without one every new window waits for
a map notification that only times out.
"""

import os
import subprocess
import time

import harness

# The first start of a prefix creates it: minutes on a small, busy machine.
BOOT_WAIT = 900.0
WINE = next((w for w in ("/usr/lib/wine/wine64", "/usr/bin/wine64") if os.path.exists(w)), "wine")


def windows_path(path):
    """The path as a Windows program sees it: Wine maps the root of the file system to Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Desktop(harness.World):
    """Xvfb + openbox + a fresh Wine prefix; no D-Bus, since Wine has no AT-SPI bridge."""

    def __init__(self, dll_dirs=()):
        super().__init__()
        self.dll_dirs = list(dll_dirs)
        self.boot_seconds = None

    def _start_dbus(self):
        pass

    def _start_atspi(self):
        pass

    def __enter__(self):
        super().__enter__()
        try:
            # Qt's variables are the test's own (a platform plugin, say): keep them.
            self.env.update({k: v for k, v in os.environ.items() if k.startswith("QT_")})
            self.env.update(WINEPREFIX=os.path.join(self.run, "wine"), WINEDEBUG="-all", WINELOADER=WINE,
                            # Neither the .NET nor the browser runtime: no installer dialogs.
                            WINEDLLOVERRIDES="mscoree,mshtml=")
            if self.dll_dirs:
                self.env["WINEPATH"] = ";".join(windows_path(d) for d in self.dll_dirs)
            self._boot()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _boot(self):
        start = time.monotonic()
        done = subprocess.run([WINE, "wineboot", "--init"], env=self.env, capture_output=True, text=True,
                              timeout=BOOT_WAIT)
        if done.returncode != 0:
            raise harness.Fault(f"wineboot --init failed ({done.returncode}): {done.stderr.strip()[-2000:]}")
        # A crash ends the program at once instead of waiting in Wine's crash dialog.
        done = subprocess.run([WINE, "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
                               "/t", "REG_DWORD", "/d", "0", "/f"], env=self.env, capture_output=True, text=True,
                              timeout=BOOT_WAIT)
        if done.returncode != 0:
            raise harness.Fault(f"the crash dialog could not be turned off: {done.stderr.strip()[-2000:]}")
        # wineboot returns before the prefix is written; the server ends once it is.
        self.wineserver("-w")
        self.boot_seconds = time.monotonic() - start

    def wineserver(self, *args):
        subprocess.run(["wineserver", *args], env=self.env, capture_output=True, timeout=BOOT_WAIT)

    def __exit__(self, *exc):
        if "WINEPREFIX" in self.env and os.path.isdir(self.env["WINEPREFIX"]):
            self.wineserver("-k")
        return super().__exit__(*exc)


def x_windows(desktop, name):
    """The windows of that name on the desktop, by their X ids as text."""
    return [str(w) for w in desktop.x.find(name=name)]


def run(desktop, program, args=(), timeout=None, **kw):
    """Runs a Windows program on the desktop to its end; the CompletedProcess."""
    return subprocess.run([WINE, program, *args], env=desktop.env, timeout=timeout, **kw)


def tool(*command, env=None):
    """Runs a tool of the build (cmake, msiinfo, a packaging script) to its end; what it wrote on
    standard output, or a Fault with the end of its standard error, which says why it failed."""
    done = subprocess.run(command, capture_output=True, env=env)
    if done.returncode != 0:
        raise harness.Fault(f"{' '.join(map(str, command))} failed ({done.returncode}):\n"
                            f"{done.stderr[-2000:].decode(errors='replace')}")
    return done.stdout
