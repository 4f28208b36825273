"""Runs one Qt Test program for Windows under Wine, on a private desktop of its own.

    run.py DLL_DIR... -- PROGRAM [ARGUMENTS]

The DLL folders (Qt's, the compiler runtime's) are searched for the program's DLLs. Under
Wine, QtTest's report does not reach a redirected standard output, so it is written to a
file and printed from there; the exit status is the program's, the number of failures.
"""

import os
import sys

import wine
from harness import isolate


def main(argv):
    if "--" not in argv:
        sys.exit(__doc__)
    split = argv.index("--")
    dll_dirs, (program, *args) = argv[:split], argv[split + 1:]
    isolate()
    with wine.Desktop(dll_dirs) as desktop:
        report = os.path.join(desktop.run, "report.txt")
        done = wine.run(desktop, program, [*args, "-o", f"{wine.windows_path(report)},txt"])
        if os.path.exists(report):
            with open(report, encoding="utf-8", errors="replace") as f:
                sys.stdout.write(f.read())
        else:
            print(f"{os.path.basename(program)} wrote no report (status {done.returncode})")
        print(f"(Wine prefix made in {desktop.boot_seconds:.1f} s)")
        sys.stdout.flush()
    return done.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
