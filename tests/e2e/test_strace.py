"""A whole run writes no file: every write-like file call lands where the platform keeps its own,
with the desktop's session bus and without one.
It also draws with the font it carries, never with an installed file of the same family."""

import codecs
import os
import pwd
import re
import stat

import harness
from harness import screen

CALLS = "open,openat,openat2,creat,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,truncate,link,symlink"
WRITE_FLAGS = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND")
# `PID call(args) = result`, or its first half when -f shows it cut: `PID call(args <unfinished ...>`.
CALL = re.compile(r"^\d+\s+(\w+)\((.*?)(?:\) = (.*)| <unfinished \.\.\.>)$")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
DIRFD = re.compile(r"^(?:AT_FDCWD|-?\d+<([^>]*)>)")


def allowed_places(world):
    # What the platform keeps for itself: caches (fontconfig, Mesa) under the private cache
    # home, its runtime directory, device nodes and /proc; nothing of the program's own.
    return [world.env["XDG_CACHE_HOME"], world.env["XDG_RUNTIME_DIR"], "/dev", "/proc"]


def unquote(text):
    return codecs.escape_decode(text.encode())[0].decode(errors="replace")


def writes(trace):
    """(call, path) of every call in the trace that may create, change or remove a file."""
    found = []
    for line in trace.splitlines():
        m = CALL.match(line)
        if not m:
            continue
        call, args, result = m.groups()
        if call == "execve":
            continue       # traced to see what is started, not what is written
        if call.startswith("mkdir") and result and result.startswith("-1 EEXIST"):
            continue       # found the folder there and made nothing; a write into it is an open of its own
        if call.startswith("open"):
            name = STRING.search(args)
            flags = args[name.end():] if name else args
            if not any(f in flags for f in WRITE_FLAGS):
                continue
        paths = [unquote(s) for s in STRING.findall(args)]
        base = DIRFD.match(args)
        if call.endswith("at") or call in ("renameat2", "openat2"):
            # A relative name counts from the directory strace names beside the fd.
            paths = [p if p.startswith("/") or not base or not base.group(1) else os.path.join(base.group(1), p)
                     for p in paths]
        found += [(call, p) for p in paths[:2 if call.startswith(("rename", "link", "symlink")) else 1]]
    return found


def inside(path, places):
    path = os.path.normpath(path)
    return any(path == p or path.startswith(p.rstrip("/") + "/") for p in places)


# Starts without some of what a desktop session names, and the variables taken away for them
# (ROOT_BUS: the accessibility bus that the AT-SPI launcher names on the root window, which
# the program takes where there is no session bus). Without a session bus libdbus would start
# one (dbus-launch, a dbus-daemon that outlives the program, a file under ~/.dbus). Without a
# runtime folder (su, ssh -X, a session without logind) Qt takes /tmp/runtime-<user>, making
# it or using whatever someone else left there. Nothing may be started, and nothing written.
ROOT_BUS = "AT_SPI_BUS"
BARE_STARTS = [
    ("no session bus", ("DBUS_SESSION_BUS_ADDRESS",)),
    ("no bus at all", ("DBUS_SESSION_BUS_ADDRESS", ROOT_BUS)),
    ("no runtime folder", ("XDG_RUNTIME_DIR",)),
    ("neither session bus nor runtime folder", ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")),
]


def logind_folder():
    """The runtime folder logind keeps for the user, where there is one the program may take."""
    folder = f"/run/user/{os.geteuid()}"
    try:
        info = os.lstat(folder)
    except OSError:
        return None
    private = stat.S_ISDIR(info.st_mode) and info.st_uid == os.geteuid() and stat.S_IMODE(info.st_mode) == 0o700
    return folder if private else None


class StraceTest(harness.DesktopTest):
    def check_trace(self, trace_path, places=None):
        """The trace of a start: Qt loaded, no installed copy of the font read, and every write
        inside places (what the platform keeps, unless named)."""
        with open(trace_path, errors="replace") as f:
            trace = f.read()
        self.assertTrue(re.search(r'open(at)?\(.*"[^"]*libQt6Widgets', trace),
                        "the trace does not show the program loading Qt: strace followed nothing")
        # The system's Liberation Sans may differ from the copy compiled in; reading it
        # would mean the system's copy is the one drawn. Only paths in the file system count: Qt 6.8
        # tries its resource path (":/fonts/...") as a file name first, and fails.
        self.assertEqual(sorted(set(re.findall(r'"(/[^"]*/LiberationSans-[^"/]*\.ttf)"', trace))), [],
                         "the program read the installed font instead of its own")
        places = places or allowed_places(self.world)
        self.assertEqual([(call, path) for call, path in writes(trace) if not inside(path, places)], [],
                         f"file calls outside what the platform keeps ({places})")
        return trace

    def test_whole_run(self):
        trace_path = os.path.join(self.world.dir, "trace")
        p = self.launch(wrapper=["strace", "-f", "-y", "-s", "4096", "-e", f"trace={CALLS}", "-o", trace_path])
        pupil = screen.MousePupil(self.world, p)
        pupil.start()
        screen.play(pupil, 10, wrong=(3, 7))
        pupil.press(screen.EXIT)
        pupil.wait_notice(screen.SHOW_TEACHER)
        pupil.press(screen.EXIT)
        self.assertEqual(screen.expect_end(pupil, "on the second Выход under strace"), 0,
                         "exit status under strace")
        self.check_trace(trace_path)

    def test_bare_starts(self):
        for case, missing in BARE_STARTS:
            with self.subTest(case):
                self.bare_start(case, missing)

    def bare_start(self, case, missing):
        world, program = self.world, self.program
        trace_path = os.path.join(world.dir, "trace-" + case.replace(" ", "-"))
        taken = {name: world.env.pop(name) for name in missing if name != ROOT_BUS}
        root_bus = None
        if ROOT_BUS in missing:
            named = re.search(r'= "(.*)"', world.xprop("-root", ROOT_BUS))
            root_bus = named.group(1) if named else None
            self.assertTrue(root_bus, f"no {ROOT_BUS} on the root window to take away: the check sees nothing")
            world.xprop("-root", "-remove", ROOT_BUS)
        try:
            p = harness.Program(world, program, [], ["strace", "-f", "-y", "-s", "4096", "-e",
                                                     f"trace={CALLS},execve", "-o", trace_path], {})
            world.programs.append(p)
            try:
                def window():
                    p._died()
                    return [str(w) for w in world.x.find(instance="znatokus") if w not in p.earlier]
                p.window = harness.wait_for("no window", window)[0]
                world.xdotool("windowactivate", "--sync", p.window)
                world.xdotool("key", "alt+F4")
                self.assertEqual(p.wait_exit("after alt+F4"), 0, "exit status")
            finally:
                p.kill()
        finally:
            world.env.update(taken)
            if root_bus:
                world.xprop("-root", "-f", ROOT_BUS, "8s", "-set", ROOT_BUS, root_bus)
        places = None
        if "XDG_RUNTIME_DIR" in missing:
            runtime = logind_folder()
            if runtime:
                print(f"({case}: {runtime} is there, so the program may take it and this start does not show "
                      f"what it does where no runtime folder is)", flush=True)
            places = [world.env["XDG_CACHE_HOME"], "/dev", "/proc"] + ([runtime] if runtime else [])
        trace = self.check_trace(trace_path, places)
        started = sorted(set(re.findall(r'execve\("([^"]+)"', trace)) - {program, os.path.realpath(program)})
        self.assertEqual(started, [], "programs started")
        home = os.path.join(world.env["HOME"], ".dbus")
        self.assertFalse(os.path.exists(home), f"{home} was made")
        if "XDG_RUNTIME_DIR" in missing:
            # Even where the folder is there already, and the call that names it fails.
            fallback = re.compile(r'"(/[^"]*/runtime-' + re.escape(pwd.getpwuid(os.geteuid()).pw_name) + r')(/[^"]*)?"')
            self.assertEqual(sorted(set(m.group(1) for m in fallback.finditer(trace))), [],
                             "the program took these for its runtime folder")
            said = [line for line in p.tail.splitlines() if "XDG_RUNTIME_DIR" in line]
            self.assertEqual(said, [], "what the program said about XDG_RUNTIME_DIR")


if __name__ == "__main__":
    harness.main()
