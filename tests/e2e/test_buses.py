"""Buses that let the program connect and then never answer (a hung listener, a stopped
dbus-daemon), wherever the program may find them, cost the screen reader and one line on
stderr, never the window: it comes up at once and answers the pupil. With the desktop's own
buses answering, the screen reader still finds it."""

import os
import re
import signal
import socket
import subprocess
import threading

import harness
from harness import Fault

# Short next to the minute the harness gives a window: a program that waits out a silent bus
# for good, or longer than a pupil would wait, fails here.
PROMPT = 15.0
NOTICE = "does not answer; the screen reader is left out of this run."


def deaf_listener(path):
    """A socket that takes every connection and never says a word."""
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(16)
    taken = []

    def take():
        while True:
            try:
                taken.append(listener.accept()[0])
            except OSError:
                return
    threading.Thread(target=take, daemon=True).start()
    return listener


def stopped_daemon(world):
    """A session dbus-daemon of its own, stopped once it listens; its address."""
    folder = os.path.join(world.run, "stopped")
    os.makedirs(folder)
    conf = os.path.join(folder, "session.conf")
    with open(conf, "w") as f:
        f.write(harness.desktop.SESSION_BUS_CONF.format(dir=folder))
    proc = world._spawn("stopped dbus-daemon", ["dbus-daemon", f"--config-file={conf}", "--nofork", "--print-address"],
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = proc.stdout.readline().strip()
    proc.stdout.close()
    if not address:
        raise Fault("the second dbus-daemon did not start")
    os.kill(proc.pid, signal.SIGSTOP)
    return address, proc


def comes_up_and_answers(world, program, checks, case, extra_env):
    """Starts the program, which must show its window promptly, say once why the screen reader
    is out, and still close when asked."""
    p = harness.Program(world, program, [], [], extra_env)
    world.programs.append(p)
    try:
        def window():
            p._died()
            return [str(w) for w in world.x.find(instance="znatokus") if w not in p.earlier]
        try:
            p.window = harness.wait_for(f"{case}: no window", window, timeout=PROMPT)[0]
        except Fault:
            if p.alive():
                p.report_state(f"{case}: no window within {PROMPT:.0f} s")
            raise
        # Openbox's close binding sends WM_DELETE_WINDOW: only a program whose events flow ends.
        world.xdotool("windowactivate", "--sync", p.window)
        world.xdotool("key", "alt+F4")
        checks.equal(p.wait_exit("after alt+F4"), 0, f"{case}: exit status")
        told = [line for line in p.output().splitlines() if NOTICE in line]
        checks.equal(len(told), 1, f"{case}: lines on stderr saying a bus is silent ({p.output()!r})")
    finally:
        p.kill()


def qt_version(program):
    """The release of the Qt the program runs with, from the library the loader picks."""
    linked = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    core = re.search(r"libQt6Core\.so\.6 => (\S+)", linked)
    found = re.search(r"\.so\.(\d+)\.(\d+)", os.path.realpath(core.group(1))) if core else None
    return tuple(int(n) for n in found.groups()) if found else None


def reader_through_root_window(world, program, checks):
    """No session bus, and the root window names the desktop's accessibility bus: the screen
    reader finds the program there, and no bus is said to be silent."""
    world.xprop("-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", world.atspi_address)
    bus = world.env.pop("DBUS_SESSION_BUS_ADDRESS")
    try:
        p = harness.Program(world, program, [], [], {})
    finally:
        world.env["DBUS_SESSION_BUS_ADDRESS"] = bus
    world.programs.append(p)
    try:
        p.wait_ready()
        checks.expect(NOTICE not in p.output(), f"through the root window: {p.output()!r}")
    finally:
        p.kill()
        world.xprop("-root", "-remove", "AT_SPI_BUS")


def test(world, program, checks):
    deaf = os.path.join(world.run, "deaf")
    listener = deaf_listener(deaf)
    stopped, daemon = stopped_daemon(world)
    try:
        cases = [
            ("a session bus that never answers", {"DBUS_SESSION_BUS_ADDRESS": f"unix:path={deaf}"}, None),
            ("a stopped session dbus-daemon", {"DBUS_SESSION_BUS_ADDRESS": stopped}, None),
            ("AT_SPI_BUS_ADDRESS at a bus that never answers", {"AT_SPI_BUS_ADDRESS": f"unix:path={deaf}"}, None),
            ("AT_SPI_BUS_ADDRESS at a stopped dbus-daemon", {"AT_SPI_BUS_ADDRESS": stopped}, None),
            ("the root window's AT_SPI_BUS at a bus that never answers", {}, f"unix:path={deaf}"),
            ("the root window's AT_SPI_BUS at a stopped dbus-daemon", {}, stopped),
        ]
        for case, extra_env, root in cases:
            if root:
                world.xprop("-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", root)
            try:
                comes_up_and_answers(world, program, checks, case, extra_env)
            except Fault as fault:
                checks.expect(False, str(fault))
            finally:
                if root:
                    world.xprop("-root", "-remove", "AT_SPI_BUS")

        # The desktop's own buses answer: the screen reader's registry finds the program, and
        # nothing is said about a silent bus.
        p = world.launch(program)
        checks.expect(NOTICE not in p.output(), f"with answering buses: {p.output()!r}")
        p.kill()

        # Qt 6.4's bridge drops the news that it is enabled when it learns of the bus that early.
        if (qt_version(program) or (0, 0)) > (6, 4):
            reader_through_root_window(world, program, checks)
        else:
            print("(Qt 6.4: a screen reader reached only through the root window is not found)")
    finally:
        listener.close()
        os.kill(daemon.pid, signal.SIGCONT)


if __name__ == "__main__":
    harness.run(test)
