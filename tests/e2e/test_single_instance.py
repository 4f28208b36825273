"""One quiz at a time for a pupil: a second start on the same display brings the running quiz
to the front and ends at once with status 0, writing nothing; a start on another display (another
pupil's session on the same machine) gets a quiz of its own."""

import os
import subprocess

import harness
from harness import Fault
import test_strace


def visible_quizzes(x):
    return x.find(instance="znatokus")


def second_start(world, program, checks, first):
    # Another window over the quiz, and with the focus: the pupil's second start must undo both.
    cover = subprocess.Popen(["xmessage", "-name", "znatokus-cover", "-geometry", "900x600+0+0", "cover"],
                             env=world.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    try:
        covering = harness.wait_for("the covering window was not mapped",
                                    lambda: world.x.find(instance="znatokus-cover"))[0]
        world.xdotool("windowactivate", "--sync", str(covering))
        harness.wait_for("the covering window did not take the focus",
                         lambda: world.x.active() == covering)

        trace_path = os.path.join(world.dir, "trace-second")
        second = subprocess.Popen(["strace", "-f", "-y", "-s", "4096", "-e", f"trace={test_strace.CALLS}",
                                   "-o", trace_path, program], env=dict(world.env, **harness.sanitizer_env()),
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
    finally:
        harness.stop_group(cover)


def another_display(world, program, checks, first):
    read_fd, write_fd = os.pipe()
    try:
        world._spawn("second Xvfb", ["Xvfb", "-displayfd", str(write_fd), "-nolock", "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    finally:
        os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    if not number.isdigit():
        raise Fault("the second Xvfb did not report a display number")
    # The same user, another session: no window manager there, and no screen reader either.
    # (-noreset: a server that resets as its last client leaves refuses the next for a moment.)
    env = dict(world.env, DISPLAY=f":{number}", DBUS_SESSION_BUS_ADDRESS="disabled:", **harness.sanitizer_env())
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
    first = world.launch(program)
    for part in (second_start, another_display):
        try:
            part(world, program, checks, first)
        except Fault as fault:
            checks.expect(False, f"{part.__name__}: {fault}")
    checks.expect(first.alive(), "the first quiz is still running")


if __name__ == "__main__":
    harness.run(test)
