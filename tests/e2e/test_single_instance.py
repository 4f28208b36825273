"""One quiz at a time for a pupil: a second start on the same display brings the running quiz
to the front and ends at once with status 0, writing nothing; a start on another display (another
pupil's session on the same machine) gets a quiz of its own. A launcher's busy cursor ends for
every start: the second shows no window of its own, and ends it through the running quiz, or
itself where that quiz cannot take the request."""

import os
import re
import signal
import socket
import subprocess
import sys

import harness
from harness import Fault
import test_strace


def visible_quizzes(x):
    return x.find(instance="znatokus")


def wait_ended(launcher, startup_id, what):
    """Waits for the startup-notification message that ends `startup_id`."""
    removal = f"remove: ID={startup_id}"
    harness.wait_for(f"{what}: no {removal!r} on the root window", lambda: removal in launcher.messages(),
                     detail=lambda: f"heard {launcher.messages()}")


def second_start(world, program, checks, first, launcher):
    # Another window over the quiz, and with the focus: the pupil's second start must undo both.
    cover = subprocess.Popen(["xmessage", "-name", "znatokus-cover", "-geometry", "900x600+0+0", "cover"],
                             env=world.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    try:
        covering = harness.wait_for("the covering window was not mapped",
                                    lambda: world.x.find(instance="znatokus-cover"))[0]
        # The pupil clicks it: a window manager that keeps windows from stealing the focus
        # weighs the quiz's coming forward against this click's time, which comes before the
        # launch's (an activation by a tool would bear the time the window manager handles it).
        world.xdotool("mousemove", "--window", str(covering), "20", "20", "click", "1")
        harness.wait_for("the covering window did not take the focus",
                         lambda: world.x.active() == covering)

        trace_path = os.path.join(world.dir, "trace-second")
        # As a launcher starts it, the time of the click in its startup id: the window manager
        # lets the running quiz forward for that click, over the window the pupil used since.
        startup_id = launcher.new_id("znatokus-second")
        env = dict(world.env, DESKTOP_STARTUP_ID=startup_id, **harness.sanitizer_env())
        second = subprocess.Popen(["strace", "-f", "-y", "-s", "4096", "-e", f"trace={test_strace.CALLS}",
                                   "-o", trace_path, program], env=env,
                                  stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, start_new_session=True)
        try:
            output = second.communicate(timeout=harness.WAIT)[0]
        except subprocess.TimeoutExpired:
            raise Fault(f"the second start did not end within {harness.WAIT:.0f} s "
                        f"(quiz windows: {len(visible_quizzes(world.x))})") from None
        finally:
            harness.stop_group(second)
        checks.equal(second.returncode, 0, "the second start's exit status")
        checks.equal(output, "", "what the second start wrote to its output")
        with open(trace_path, errors="replace") as f:
            written = test_strace.writes(f.read())
        places = test_strace.allowed_places(world)
        for call, path in written:
            checks.expect(test_strace.inside(path, places), f"the second start: {call} of {path!r}")

        checks.equal(visible_quizzes(world.x), [int(first.window)], "the quiz windows after a second start")
        harness.wait_for("the running quiz did not take the focus after the second start",
                         lambda: world.x.active() == int(first.window))
        wait_ended(launcher, startup_id, "the second start")
    finally:
        harness.stop_group(cover)


def listening_names(pid):
    """The abstract socket names that process `pid` listens on, as /proc/net/unix shows them."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            m = re.fullmatch(r"socket:\[(\d+)\]", os.readlink(f"/proc/{pid}/fd/{fd}"))
        except OSError:
            continue
        if m:
            inodes.add(m.group(1))
    names = []
    with open("/proc/net/unix") as f:
        next(f)
        for line in f:
            # Num RefCount Protocol Flags Type St Inode Path; flag 0x10000 marks a listener.
            fields = line.split()
            if len(fields) == 8 and fields[6] in inodes and int(fields[3], 16) & 0x10000 \
                    and fields[7].startswith("@"):
                names.append(fields[7][1:])
    return names


def quiz_cannot_take_it(world, program, checks, first, launcher):
    """A quiz that takes no connection in (stopped, its queue full): the second start cannot hand
    its startup id over, so it ends the launcher's busy cursor itself, and still ends at once."""
    names = listening_names(first.proc.pid)
    if len(names) != 1:
        raise Fault(f"the quiz listens on {names!r}, not on one abstract socket")
    queued = []
    os.kill(first.proc.pid, signal.SIGSTOP)
    try:
        while True:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.setblocking(False)
            try:
                s.connect("\0" + names[0])
            except BlockingIOError:
                s.close()
                break
            queued.append(s)
            if len(queued) > 4096:
                raise Fault("the quiz's queue of connections never filled")
        startup_id = launcher.new_id("znatokus-unheard")
        env = dict(world.env, DESKTOP_STARTUP_ID=startup_id, **harness.sanitizer_env())
        second = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                  start_new_session=True)
        try:
            output = second.communicate(timeout=harness.WAIT)[0]
        except subprocess.TimeoutExpired:
            raise Fault(f"the second start did not end within {harness.WAIT:.0f} s") from None
        finally:
            harness.stop_group(second)
        checks.equal((second.returncode, output), (0, ""), "the second start's exit status and output")
        wait_ended(launcher, startup_id, "the second start to a quiz that cannot take it")
    finally:
        for s in queued:
            s.close()
        os.kill(first.proc.pid, signal.SIGCONT)


def another_display(world, program, checks, first, launcher):
    display = world.start_xvfb("second Xvfb", "1024x768", stderr=subprocess.DEVNULL)
    # The same user, another session: no window manager there, and no screen reader either.
    env = dict(world.env, DISPLAY=display, DBUS_SESSION_BUS_ADDRESS="disabled:", **harness.sanitizer_env())
    log_path = os.path.join(world.dir, "other-display.log")
    x = harness.X(env["DISPLAY"])
    with open(log_path, "w") as log:
        other = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        harness.wait_for("no quiz window on the second display", lambda: other.poll() is None and visible_quizzes(x),
                         detail=lambda: f"status {other.poll()}, output {harness.read_text(log_path)!r}")
        checks.expect(first.alive(), "the first display's quiz ended when the second display got its own")
    finally:
        harness.stop_group(other)
        x.close()


def test(world, program, checks):
    launcher = harness.Launcher(world.display)
    try:
        startup_id = launcher.new_id("znatokus-first")
        first = world.launch(program, extra_env={"DESKTOP_STARTUP_ID": startup_id})
        try:
            wait_ended(launcher, startup_id, "the first start")
        except Fault as fault:
            checks.expect(False, str(fault))
        for part in (second_start, quiz_cannot_take_it, another_display):
            try:
                part(world, program, checks, first, launcher)
            except Fault as fault:
                checks.expect(False, f"{part.__name__}: {fault}")
        checks.expect(first.alive(), "the first quiz is still running")
    finally:
        launcher.close()


if __name__ == "__main__":
    # The window manager, openbox unless named: mutter keeps windows from stealing the focus.
    harness.run(test, wm=sys.argv.pop(2) if len(sys.argv) > 2 else "openbox")
