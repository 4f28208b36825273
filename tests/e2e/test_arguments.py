"""Command-line arguments change nothing: Qt's own options included, the same window opens."""

import os

import harness
from harness import Fault, pixels, screen

RED_QSS = "* { background-color: #FF0000; color: #FF0000; border: 3px solid #FF0000; }\n"


def cases(world):
    qss = os.path.join(world.dir, "red.qss")
    with open(qss, "w") as f:
        f.write(RED_QSS)
    return [["-stylesheet", qss], ["-reverse"], ["-style", "windows"], ["-platform", "offscreen"],
            ["-session", "foo"], ["--help"]]


def layout(view):
    # Left to right as laid out: "Проверить", "Начать тест", "Выход".
    return [view.button(c).extents[0] for c in (screen.CHECK, screen.START, screen.EXIT)]


def test(world, program, checks):
    p = world.launch(program)
    reader = screen.Screen(world, p)
    shot, faults = pixels.settled(world, reader)
    if faults:
        raise Fault(f"the window without arguments already looks wrong: {faults}")
    baseline = (world.x.geometry(p.window), layout(reader.view()), pixels.client(shot))
    p.kill()

    def same_window(p, case):
        reader = screen.Screen(world, p)
        checks.equal(world.x.geometry(p.window), baseline[0], f"{case}: window geometry")
        checks.equal(layout(reader.view()), baseline[1], f"{case}: button places (left to right)")
        shot, faults = pixels.settled(world, reader)
        for fault in faults:
            checks.expect(False, f"{case}: {fault}")
        diff = pixels.difference(pixels.client(shot), baseline[2])
        checks.expect(diff is None, f"{case}: the window differs from the one without arguments: {diff}")
    harness.each_case(world, checks, program, [(" ".join(args), args) for args in cases(world)], same_window)


if __name__ == "__main__":
    harness.run(test)
