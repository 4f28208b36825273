"""The runner of a test script: one fresh desktop, the test, and one verdict at the end."""

import os
import sys
import traceback

from .desktop import Terminated, World, isolate
from .wait import Fault


class Checks:
    """Collects faults so that one program start can report several of them."""

    def __init__(self):
        self.faults = []

    def expect(self, ok, message):
        if not ok:
            self.faults.append(message)
            print(f"FAULT: {message}", flush=True)
        return ok

    def equal(self, observed, expected, what):
        return self.expect(observed == expected, f"{what}: expected {expected!r}, observed {observed!r}")

    def conclude(self):
        """The verdict, last: every fault again under one count and status 1, or the all-clear."""
        if self.faults:
            print(f"\n{len(self.faults)} fault(s):", *(f"  - {f}" for f in self.faults), sep="\n")
            sys.exit(1)
        print("all checks passed")


def run(test, **desktop):
    """Entry point of a test script: test(world, program, checks) in a fresh world, the program
    being the script's first argument (World's keywords choose its window manager, screen size
    and dots per inch). The script runs isolated (see isolate())."""
    isolate()
    program = os.path.abspath(sys.argv[1])
    checks = Checks()
    world = World(**desktop)
    try:
        with world:
            test(world, program, checks)
    except Fault as fault:
        checks.faults.append(str(fault))
        print(f"FAULT: {fault}", flush=True)
    except Terminated:
        checks.faults.append("the test was terminated (SIGTERM) before it was done")
        print(f"FAULT: {checks.faults[-1]}", flush=True)
    except Exception:
        traceback.print_exc()
        checks.faults.append("the test itself broke (traceback above)")
    if checks.faults:
        for number, p in enumerate(world.programs, 1):
            print(f"\n--- output of start {number}, {' '.join(p.proc.args)} (status {p.proc.returncode}):\n"
                  f"{p.tail or '(nothing)'}")
        for name, text in world.logs.items():
            if text:
                print(f"\n--- {name}:\n{text}")
    checks.conclude()


def each_case(world, checks, program, cases, body):
    """For every (name, args, *rest) of cases, a fresh start of the program with args and
    body(program, name, *rest): a fault fails that case by name, and the next case still runs."""
    for name, args, *rest in cases:
        p = None
        try:
            p = world.launch(program, args)
            body(p, name, *rest)
        except Fault as fault:
            checks.expect(False, f"{name}: {fault}")
        finally:
            if p is not None:
                p.kill()
