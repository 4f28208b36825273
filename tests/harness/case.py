"""A test script as a unittest.TestCase: one private desktop for the class, the program under
test from the command line, and what is worth a look kept when a test fails.

    test_NAME.py PROGRAM [ARGUMENT...] [-- UNITTEST-OPTION...]

PROGRAM is the program under test, the ARGUMENTs are the script's own (a window manager, a
case's name), and what follows "--" goes to unittest (-k PATTERN runs some tests only). A script
holds one DesktopTest class: pyatspi stays bound to the first desktop's buses.

On a failure, the screen at that moment is saved in ZNATOKUS_E2E_DIR (the test's build folder)
or else in the current folder, and its file is named in the output; the output of each start
of the program the failing test made follows once that start has ended, and the desktop's own
logs once the class is done.
"""

import contextlib
import os
import re
import sys
import unittest

from .desktop import Terminated, World, isolate

# unittest leaves this module's frames out of the tracebacks it prints, as it does its own.
__unittest = True


class _Evidence:
    """What one run of a script has to show for its failures: there is one desktop at a time."""

    def __init__(self):
        self.world = None
        self.failures = 0      # every failure or error so far, the class's own set-up's too
        self.shots = 0
        self.settled = set()   # starts whose scope has ended

    def failed(self, what, label):
        self.failures += 1
        world = self.world
        if world is None or world.display is None:
            return
        self.shots += 1
        folder = os.environ.get("ZNATOKUS_E2E_DIR") or os.getcwd()
        name = re.sub(r"[^\w.-]+", "-", "-".join([_script(), *ProgramTest.arguments, label]))
        path = os.path.join(folder, f"{name}-{self.shots}.failed.png")
        try:
            world.screenshot().save(path)
            print(f"\n{what}: the screen at the failure is in {path}", flush=True)
        except Exception as e:       # a desktop already gone must not hide the failure itself
            print(f"\n{what}: no screenshot of the failure ({e})", flush=True)

    def print_starts(self, programs):
        for p in programs:
            number = self.world.programs.index(p) + 1 if p in self.world.programs else "?"
            print(f"\n--- output of start {number}, {' '.join(p.proc.args)} (status {p.proc.returncode}):\n"
                  f"{(p.tail if p.killed else p.output()) or '(nothing)'}", flush=True)

    def print_logs(self, world):
        for name, text in world.logs.items():
            if text:
                print(f"\n--- {name}:\n{text}", flush=True)


_evidence = _Evidence()


def _script():
    return os.path.splitext(os.path.basename(sys.argv[0]))[0].removeprefix("test_")


class _Result(unittest.TextTestResult):
    """Keeps the evidence the moment a failure is reported: before the test's clean-up ends its starts."""

    def addError(self, test, err):
        _evidence.failed(str(test), getattr(test, "_testMethodName", "set-up"))
        super().addError(test, err)

    def addFailure(self, test, err):
        _evidence.failed(str(test), test._testMethodName)
        super().addFailure(test, err)

    def addSubTest(self, test, subtest, err):
        if err is not None:
            _evidence.failed(str(subtest), test._testMethodName)
        super().addSubTest(test, subtest, err)


class ProgramTest(unittest.TestCase):
    """A test of the program named on the command line: main() sets program and arguments."""

    program = None         # the program under test
    arguments = []         # and the script's own arguments


class DesktopTest(ProgramTest):
    """One private desktop (World) for the whole class, made in setUpClass.

    A start of the program ends with what made it: the class's set-up (the shared start too), a
    test or a subTest; when that failed, its output is printed. desktop holds World's keywords
    (window manager, screen, dots per inch); world_options() may choose them from the script's
    arguments instead."""

    desktop = {}
    world: World
    # World.launch()'s keywords for one start that the class's tests share; none if None.
    shared_start = None
    shared = None          # that start, made again for the next test once one has ended it

    @classmethod
    def world_options(cls):
        return cls.desktop

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        world = World(**cls.world_options())
        try:
            world.__enter__()
        except BaseException:
            _evidence.print_logs(world)     # it has torn itself down
            raise
        _evidence.world = cls.world = world
        cls.addClassCleanup(cls._end_world, _Scope(world))

    @classmethod
    def _end_world(cls, scope):
        scope.end()
        try:
            cls.world.__exit__(None, None, None)
        finally:
            _evidence.world = None
            _evidence.settled.clear()
        if scope.failed():
            _evidence.print_logs(cls.world)

    def setUp(self):
        if self.shared_start is not None and (self.shared is None or not self.shared.alive()):
            # Made before the test's own scope opens, it outlives the test.
            type(self).shared = self.world.launch(self.program, **self.shared_start)
        self.addCleanup(_Scope(self.world).end)

    @contextlib.contextmanager
    def subTest(self, *msg, **params):
        scope = _Scope(self.world)
        try:
            with super().subTest(*msg, **params):
                yield
        finally:
            scope.end()

    def launch(self, args=(), **kw):
        """Starts the program under test on this class's desktop (see World.launch)."""
        return self.world.launch(self.program, args, **kw)


class _Scope:
    """The starts made, and the failures reported, from now until end()."""

    def __init__(self, world):
        self.world, self.first, self.failures = world, len(world.programs), _evidence.failures

    def failed(self):
        return _evidence.failures > self.failures

    def end(self):
        """Ends the scope's starts; prints their output if it failed. An enclosing scope leaves
        them alone, so that a start's output comes only with a failure of its own scope."""
        started = [p for p in self.world.programs[self.first:] if id(p) not in _evidence.settled]
        for p in started:
            p.kill()
        if self.failed():
            _evidence.print_starts(started)
        _evidence.settled.update(map(id, started))


def failures():
    """How many failures and errors main()'s run has reported so far. A test that keeps evidence of
    its own (the log of a program the harness did not start) compares it before and after."""
    return _evidence.failures


def run_on(world, program, case):
    """Runs the tests of the DesktopTest class `case` on a world of the caller's, against program;
    their failures and errors, as (test, traceback) pairs."""
    result = unittest.TestResult()
    for name in unittest.TestLoader().getTestCaseNames(case):
        test = case(name)
        test.world, test.program = world, program
        test.run(result)
    return [(str(test), trace) for test, trace in result.failures + result.errors]


def main(isolated=True, only=None):
    """Entry point of a test script: its tests run (those of the classes named in only, else
    all), isolated (see isolate()) unless the script must not be."""
    if isolated:
        isolate()
    args = sys.argv[1:]
    split = args.index("--") if "--" in args else len(args)
    own, options = args[:split], args[split + 1:]
    if not own:
        sys.exit(__doc__)
    ProgramTest.program = os.path.abspath(own[0])
    ProgramTest.arguments = own[1:]
    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=2, resultclass=_Result)
    try:
        result = unittest.main(module="__main__", defaultTest=only, argv=[sys.argv[0], *options], testRunner=runner,
                               exit=False).result
    except Terminated:
        # SIGTERM unwinds past unittest's own clean-ups: the desktop is torn down here.
        print("\nFAULT: the test was terminated (SIGTERM) before it was done", flush=True)
        world = _evidence.world
        if world is not None:
            world.__exit__(None, None, None)
            _evidence.print_starts(world.programs)
            _evidence.print_logs(world)
        sys.exit(1)
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun == 0:
        sys.exit("no test ran")
    sys.exit(0)          # never on into the caller's code
