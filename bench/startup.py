"""Start-up of the quiz against the least Qt Widgets program, in one private X world.

Starts the two alternately, times each from exec until its window shows its opening
screen (read from outside as pixels, by znatokus_frameprobe) and reads the peak
resident memory then; prints medians and the ratios quiz/baseline. With --portable
the portable folder's launcher (script/portable) takes turns with them too, and the
ratio portable/quiz is printed. With --actions it also runs the action benchmark on
the same X server.

Each measured start runs under /usr/bin/time, whose maximum resident size of the
program's whole life cross-checks VmHWM; with --hyperfine, hyperfine also times the
whole cycle of each (exec, painted, closed again) as a second opinion.

usage: startup.py --quiz PROGRAM --baseline PROGRAM --probe FRAMEPROBE [--runs N]
                  [--portable LAUNCHER] [--actions BENCH] [--hyperfine]
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

import harness
from harness import CLIENT_X, CLIENT_Y

FRAME_TARGET, MEMORY_TARGET = 1.10, 1.10
# The portable folder's first frame against the native build's.
PORTABLE_TARGET = 1.05

# Areas of the client area that must show their final pixels: the photograph, the
# faces of the three buttons (inside their borders, which the focus changes), the
# side picture, the computer picture and two labels.
QUIZ_AREAS = [(300, 150, 24, 24), (380, 341, 10, 6), (580, 341, 10, 6), (188, 341, 10, 6),
              (20, 200, 40, 40), (312, 16, 97, 49), (576, 376, 137, 33), (504, 8, 89, 25)]
# The background at both ends and the label.
BASELINE_AREAS = [(300, 150, 24, 24), (700, 390, 20, 20), (16, 16, 220, 20)]


def screen_areas(areas):
    return [f"{CLIENT_X + x},{CLIENT_Y + y},{w},{h}" for x, y, w, h in areas]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quiz", required=True)
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--portable")
    parser.add_argument("--actions")
    parser.add_argument("--hyperfine", action="store_true")
    args = parser.parse_args()
    harness.isolate()
    programs = {"quiz": (os.path.abspath(args.quiz), QUIZ_AREAS),
                "baseline": (os.path.abspath(args.baseline), BASELINE_AREAS)}
    if args.portable:
        programs["portable"] = (os.path.abspath(args.portable), QUIZ_AREAS)

    with harness.World() as world, tempfile.TemporaryDirectory(prefix="znatokus-bench-") as scratch:
        env = dict(world.env)
        # A pupil's desktop has no screen reader attached: no accessibility bridge.
        for key in ("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY"):
            env.pop(key, None)
        env["QT_QPA_PLATFORM"] = "xcb"
        harness.pixels.pointer_away(world)

        timer = ["/usr/bin/time", "-f", "maxrss_kib=%M"] if os.access("/usr/bin/time", os.X_OK) else []

        def probe(*command, timed=False):
            done = subprocess.run((timer if timed else []) + [os.path.abspath(args.probe), *command], env=env,
                                  capture_output=True, text=True, timeout=120)
            if done.returncode != 0:
                sys.exit(f"frameprobe {command[0]} failed: {done.stderr.strip()}")
            if not timed:
                return done.stdout
            result = json.loads(done.stdout)
            found = re.search(r"maxrss_kib=(\d+)", done.stderr)
            result["maxrss_kib"] = int(found.group(1)) if found else None
            return result

        references = {}
        for name, (program, areas) in programs.items():
            references[name] = os.path.join(scratch, f"{name}.ref")
            probe("capture", references[name], *screen_areas(areas), "--", program)
            probe("measure", references[name], "--", program)   # warms the caches, not counted

        samples = {name: [] for name in programs}
        names = list(programs)
        for i in range(args.runs):
            # Each takes every place in the order in turn.
            for name in names[i % len(names):] + names[:i % len(names)]:
                samples[name].append(probe("measure", references[name], "--", programs[name][0], timed=True))

        print(f"start-up, {args.runs} starts each, alternating, on {os.cpu_count()} cores "
              f"(Xvfb + openbox, no accessibility bridge)")
        medians = {}
        for name in programs:
            rows = samples[name]
            medians[name] = {key: statistics.median(r[key] for r in rows)
                             for key in ("first_ms", "frame_ms", "cpu_ms", "hwm_kib", "rss_kib")}
            frames = sorted(r["frame_ms"] for r in rows)
            quartiles = statistics.quantiles(frames, n=4) if len(frames) > 1 else [frames[0]] * 3
            m = medians[name]
            lifetime = [r["maxrss_kib"] for r in rows if r["maxrss_kib"]]
            whole = f", {statistics.median(lifetime) / 1024:.1f} MiB by /usr/bin/time" if lifetime else ""
            print(f"  {name:9s} first pixels {m['first_ms']:6.1f} ms, opening screen painted {m['frame_ms']:6.1f} ms "
                  f"(quartiles {quartiles[0]:.1f} / {quartiles[2]:.1f}, min {frames[0]:.1f}, max {frames[-1]:.1f}), "
                  f"CPU by then {m['cpu_ms']:5.1f} ms; peak resident {m['hwm_kib'] / 1024:.1f} MiB{whole}")
        frame = medians["quiz"]["frame_ms"] / medians["baseline"]["frame_ms"]
        memory = medians["quiz"]["hwm_kib"] / medians["baseline"]["hwm_kib"]
        cpu = medians["quiz"]["cpu_ms"] / medians["baseline"]["cpu_ms"]
        print(f"  ratio quiz/baseline: first frame {frame:.3f} (target <= {FRAME_TARGET}, "
              f"{'met' if frame <= FRAME_TARGET else 'missed'}), peak memory {memory:.3f} "
              f"(target <= {MEMORY_TARGET}, {'met' if memory <= MEMORY_TARGET else 'missed'}); "
              f"CPU time to the first frame {cpu:.3f}")
        if "portable" in medians:
            portable = medians["portable"]["frame_ms"] / medians["quiz"]["frame_ms"]
            print(f"  ratio portable/quiz: first frame {portable:.3f} (target <= {PORTABLE_TARGET}, "
                  f"{'met' if portable <= PORTABLE_TARGET else 'missed'}), peak memory "
                  f"{medians['portable']['hwm_kib'] / medians['quiz']['hwm_kib']:.3f}")
        sys.stdout.flush()

        if args.hyperfine:
            hyperfine(args, env, programs, references, scratch)

        if args.actions:
            print("actions on the X server of the same world:")
            sys.stdout.flush()
            done = subprocess.run([os.path.abspath(args.actions)], env=env, capture_output=True, text=True,
                                  timeout=600)
            print(benchmark_lines(done.stdout), end="")
            if done.returncode != 0:
                sys.exit(f"the action benchmark failed:\n{done.stdout}{done.stderr}")


def benchmark_lines(output):
    """What a QtTest benchmark run says about times, without its pass lines."""
    keep = []
    for line in output.splitlines():
        if line.startswith(("ACTION", "RESULT", "platform")) or "msecs" in line:
            keep.append(line.replace("RESULT : BenchActions::", "RESULT "))
    return "".join(f"  {line.strip()}\n" for line in keep)


def hyperfine(args, env, programs, references, scratch):
    if not shutil.which("hyperfine"):
        sys.exit("hyperfine is missing: ZNATOKUS_BENCH=1 script/bootstrap installs it")
    export = os.path.join(scratch, "hyperfine.json")
    commands = [" ".join([os.path.abspath(args.probe), "measure", references[name], "--", program])
                for name, (program, _) in programs.items()]
    subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "2", "--runs", str(args.runs),
                    "--export-json", export, *commands], env=env, check=True, stdout=subprocess.DEVNULL)
    with open(export) as f:
        results = {name: r for name, r in zip(programs, json.load(f)["results"])}
    print("hyperfine, whole cycle (exec, painted, 300 ms idle, closed, screen bare again):")
    for name, r in results.items():
        print(f"  {name:9s} median {r['median'] * 1000:7.1f} ms, mean {r['mean'] * 1000:7.1f} "
              f"± {r['stddev'] * 1000:.1f} ms")
    q, b = results["quiz"]["median"], results["baseline"]["median"]
    print(f"  quiz minus baseline {1000 * (q - b):.1f} ms per cycle")


if __name__ == "__main__":
    main()
