"""The verdict of a script that is no unittest.TestCase (the Wine and package tests)."""

import sys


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
