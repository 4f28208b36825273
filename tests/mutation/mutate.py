#!/usr/bin/python3
"""Plants small faults one at a time and reports which ones the fast tests miss.

    tests/mutation/mutate.py [--jobs N] [--only TEXT] [--list] [--timeout SECONDS]

Each fault replaces one piece of text in one file of quiz/, content/ or window/. The checkout is never
touched: every worker copies the tree as it stands (uncommitted changes included) under
build/mutation/worker-N, builds the default preset there once, and then for each fault writes the
faulty file, rebuilds incrementally, runs the fast tests (quiz, window and the offscreen picture tests,
not the end-to-end ones) and writes the file back, also on Ctrl-C. A fault in code that only runs on a
real desktop names the end-to-end tests that must catch it instead, and the program is rebuilt for it. A fault whose tree does not build
counts as stillborn and is left out of the score.
"""

import argparse
import concurrent.futures
import json
import os
import re
import resource
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

from faults import FAULTS

ROOT = Path(__file__).resolve().parents[2]
WORK = ROOT / 'build' / 'mutation'
FAST_TESTS = r'^(quiz|window)\.|^assets\.tst_'
MEMORY_CAP = 4 << 30

stopping = threading.Event()


def tree_files():
    listed = subprocess.run(['git', 'ls-files', '-z', '--cached', '--others', '--exclude-standard'],
                            cwd=ROOT, check=True, capture_output=True).stdout
    return [name for name in listed.decode().split('\0') if name and (ROOT / name).is_file()]


def copy_tree(dest):
    wanted = set(tree_files())
    for name in wanted:
        src, dst = ROOT / name, dest / name
        if dst.exists() and dst.read_bytes() == src.read_bytes():
            continue  # unchanged files keep their time stamps, so the first build stays incremental
        dst.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(src, dst)  # a fresh time stamp: the build must see the change, however old the source
    for path in list(dest.rglob('*')):
        rel = path.relative_to(dest).as_posix()
        if path.is_file() and not rel.startswith('build/') and rel not in wanted:
            path.unlink()


def run(cmd, cwd, limit_memory=False):
    # A fault can turn a loop of the tests into one that allocates without end: cap what they may take.
    def cap():
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_CAP, MEMORY_CAP))
    return subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, preexec_fn=cap if limit_memory else None)


class Worker:
    def __init__(self, work, number, build_jobs, timeout, desktop_tests):
        self.tree = work / f'worker-{number}'
        self.desktop_tests = desktop_tests
        self.build_jobs = build_jobs
        self.timeout = timeout

    def prepare(self):
        self.tree.mkdir(parents=True, exist_ok=True)
        copy_tree(self.tree)
        configured = run(['cmake', '--preset', 'default'], self.tree)
        if configured.returncode != 0:
            sys.exit(f'{self.tree}: configure failed\n{configured.stdout}{configured.stderr}')
        self.targets = []
        self.desktop_tests = self.names_matching(self.desktop_tests)
        built = self.build()
        if built.returncode != 0:
            sys.exit(f'{self.tree}: the unchanged tree does not build\n{built.stdout[-3000:]}')
        self.targets = self.fast_test_targets()
        outcome, detail = self.test()
        if outcome != 'survived':
            sys.exit(f'{self.tree}: the fast tests fail on the unchanged tree: {detail}')
        # A desktop that cannot start here (a socket path too long for its folder, a missing window
        # manager) would fail every such test and pass for a catch.
        if self.desktop_tests:
            if self.build(['--target', 'znatokus']).returncode != 0:
                sys.exit(f'{self.tree}: the program does not build')
            outcome, detail = self.test(self.desktop_tests)
            if outcome != 'survived':
                sys.exit(f'{self.tree}: the end-to-end tests fail on the unchanged tree: {detail}')

    def build(self, extra=()):
        return run(['cmake', '--build', 'build/default', '-j', str(self.build_jobs)] + self.targets + list(extra),
                   self.tree)

    def names_matching(self, patterns):
        # CTest's -R allows only a few groups, so the faults' patterns, one group each, are matched
        # here and the tests passed on by name, in a single group.
        if not patterns:
            return None
        listed = json.loads(run(['ctest', '--test-dir', 'build/default', '--show-only=json-v1'], self.tree).stdout)
        names = sorted(t['name'] for t in listed['tests'] if any(re.search(p, t['name']) for p in patterns))
        if not names:
            sys.exit(f'{self.tree}: no test matches {patterns!r}')
        return '^(' + '|'.join(re.escape(name) for name in names) + ')$'

    def fast_test_targets(self):
        # Only the programs the fast tests run need rebuilding after a fault, not the program or the benchmarks.
        listed = json.loads(run(['ctest', '--test-dir', 'build/default', '-R', FAST_TESTS, '-LE', 'e2e',
                                 '--show-only=json-v1'], self.tree).stdout)
        return ['--target'] + sorted({Path(test['command'][0]).name for test in listed['tests']})

    def test(self, tests=None):
        # The tests' own TIMEOUT properties bound a hang; --timeout covers tests that set none.
        chosen = ['-R', tests] if tests else ['-R', FAST_TESTS, '-LE', 'e2e']
        ran = run(['ctest', '--test-dir', 'build/default', *chosen,
                   '--timeout', str(self.timeout), '--parallel', '4', '--output-on-failure'], self.tree,
                  limit_memory=True)
        failed = re.findall(r'^\s*\d+ - (\S+) \(([^)]*)\)', ran.stdout, re.M)
        if 'No tests were found' in ran.stdout + ran.stderr:
            return 'invalid', f'no test matches {tests or FAST_TESTS!r}'
        if ran.returncode == 0:
            return 'survived', ''
        if not failed:
            return 'killed', 'ctest failed: ' + ran.stdout[-300:]
        return 'killed', ', '.join(f'{name} ({why})' for name, why in failed)

    def apply(self, fault):
        path = self.tree / fault.file
        original = path.read_text(encoding='utf-8')
        if original.count(fault.before) != 1:
            return 'invalid', f'{fault.before!r} occurs {original.count(fault.before)} times in {fault.file}'
        started = time.monotonic()
        try:
            path.write_text(original.replace(fault.before, fault.after), encoding='utf-8')
            built = self.build(['--target', 'znatokus'] if fault.tests else [])
            if built.returncode != 0:
                return 'stillborn', 'does not build'
            outcome, detail = self.test(fault.tests)
            return outcome, f'{detail} [{time.monotonic() - started:.0f} s]'
        finally:
            path.write_text(original, encoding='utf-8')


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--jobs', type=int, default=2, help='workers, each with its own copy of the tree')
    parser.add_argument('--build-jobs', type=int, default=6)
    parser.add_argument('--timeout', type=int, default=120, help='seconds for a test that sets no TIMEOUT')
    parser.add_argument('--work', type=Path, default=WORK, help=f'where the copies go ({WORK.relative_to(ROOT)})')
    parser.add_argument('--only', help='run only the faults whose name matches this regular expression')
    parser.add_argument('--list', action='store_true', help='list the faults and stop')
    args = parser.parse_args()

    faults = [f for f in FAULTS if not args.only or re.search(args.only, f.name)]
    if args.list:
        for f in faults:
            print(f'{f.name:40} {f.file}')
        return 0
    if not faults:
        return 'no fault matches'

    desktop_tests = sorted({f.tests for f in faults if f.tests})
    workers = [Worker(args.work, n, args.build_jobs, args.timeout, desktop_tests) for n in range(max(1, min(args.jobs, len(faults))))]
    print(f'preparing {len(workers)} copies of the tree under {args.work}', flush=True)
    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        list(pool.map(Worker.prepare, workers))

    # Faults of one file go to one worker, so each rebuild compiles as few files as it can.
    queues = [[] for _ in workers]
    for index, fault in enumerate(sorted(faults, key=lambda f: f.file)):
        queues[index * len(workers) // len(faults)].append(fault)
    results = {}
    lock = threading.Lock()

    def drain(worker, queue):
        for fault in queue:
            if stopping.is_set():
                return
            outcome, detail = worker.apply(fault)
            with lock:
                results[fault.name] = (outcome, detail)
                print(f'{len(results):3}/{len(faults)} {outcome:9} {fault.name}: {detail}', flush=True)

    pool = concurrent.futures.ThreadPoolExecutor(len(workers))
    futures = [pool.submit(drain, w, q) for w, q in zip(workers, queues)]
    try:
        for future in futures:
            future.result()
    except KeyboardInterrupt:
        # Each worker writes its file back in its finally; wait for that before leaving.
        stopping.set()
        print('\nstopping: restoring the copies', flush=True)
        pool.shutdown(wait=True)
        raise
    pool.shutdown()

    by = {outcome: [name for name, (o, _) in results.items() if o == outcome]
          for outcome in ('killed', 'survived', 'stillborn', 'invalid')}
    scored = len(by['killed']) + len(by['survived'])
    print()
    for outcome in ('survived', 'stillborn', 'invalid'):
        for name in by[outcome]:
            fault = next(f for f in FAULTS if f.name == name)
            print(f'{outcome}: {name} ({fault.file}){" - " + fault.why if fault.why else ""}')
    if scored:
        print(f'\nscore: {len(by["killed"])} of {scored} killed ({100 * len(by["killed"]) / scored:.0f} %); '
              f'{len(by["stillborn"])} stillborn, {len(by["invalid"])} invalid')
    return 1 if by['invalid'] else 0


if __name__ == '__main__':
    sys.exit(main())
