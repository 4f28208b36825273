"""Instructions from exec to the first frame, quiz against baseline, counted by callgrind.

Runs the bench-only copies of the two programs (znatokus_firstframe and
znatokus_baseline_firstframe, which end once their first frame is on the X server)
under callgrind in one private X world, alternately, and prints the median counts,
their ratio and where the instructions went. Unlike the wall clock, the counts do not
depend on how loaded the machine is or how many cores it has.

usage: instructions.py --quiz PROGRAM --baseline PROGRAM [--runs N] [--keep DIR]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

import harness

FRAME_TARGET = 1.10

# Pieces of the start, as inclusive counts of the functions that do them: "top" rows
# follow one another in main (main minus them is the remainder), a "part" row lies
# inside the top row above it, an "across" row adds up wherever it happens.
PIECES = [
    ("top", "QApplication, xcb plugin", r"QApplication::QApplication\(int&, char\*\*, int\)"),
    ("top", "own font configuration", r"znatokus::Appearance::useOwnFontConfiguration\(\)"),
    ("top", "Appearance: bundled faces, style, palette", r"znatokus::Appearance::apply\(QApplication&\)"),
    ("part", "registering the two faces", r"QFontDatabase::addApplicationFont(?:FromData)?\((?:QString|QByteArray) const&\)"),
    ("top", "Form1: the 25 controls", r"znatokus::Form1::Form1\(\)"),
    ("top", "Form1::open: native window, shown", r"znatokus::Form1::open\(\)"),
    ("top", "baseline: its widget and label, shown", r"QWidget::show\(\)"),
    ("top", "first paint and flush", r"QWidgetRepaintManager::paintAndFlush\(\)"),
    ("across", "title photograph: JPEG plugin, decode, drawn",
     r"znatokus::PictureBox::(?:PictureBox\(QString const&, QWidget\*\)|paintEvent\(QPaintEvent\*\))"),
    ("across", "window icon: ICO plugin, decode", r"QIcon::QIcon\(QString const&\)"),
    ("across", "the two GIFs decoded and stretched", r"znatokus::ImageControl::paintEvent\(QPaintEvent\*\)"),
    ("across", "fontconfig set-up and font database", r"QFontconfigDatabase::populateFontDatabase\(\)"),
    ("across", "plugins loaded (platform, image formats)", r"QFactoryLoader::instance\(int\) const"),
    ("across", "text shaping", r"QTextEngine::shapeText\(int\) const"),
    ("across", "glyphs rendered", r"QFontEngineFT::loadGlyph\(QFontEngineFT::QGlyphSet\*, unsigned int, "
                                  r"QFixedPoint const&, QFontEngine::GlyphFormat, bool, bool\) const"),
]
MAIN = r"main"
THREADS = r"start_thread"


def inclusive(profile):
    """Inclusive instruction count of every function in a callgrind profile, by name."""
    done = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", profile],
                          capture_output=True, text=True, check=True)
    counts = {}
    for line in done.stdout.splitlines():
        m = re.match(r"^\s*([\d,]+) \([\s\d.]+%\)\s+(\S[^:]*):(.*?)(?: \[[^\]]*\])?$", line)
        if not m or "'" in m.group(3):      # recursion levels count in their first entry
            continue
        name, count = m.group(3).strip(), int(m.group(1).replace(",", ""))
        counts[name] = max(counts.get(name, 0), count)
    return counts


def total(profile):
    with open(profile) as f:
        for line in f:
            if line.startswith("totals:"):
                return int(line.split()[1])
    raise RuntimeError(f"{profile} has no totals line")


def find(counts, pattern):
    rx = re.compile(pattern + r"$")
    found = [c for name, c in counts.items() if rx.fullmatch(name)]
    return max(found) if found else None


def breakdown(profile):
    counts = inclusive(profile)
    whole = total(profile)
    main = find(counts, MAIN) or 0
    threads = find(counts, THREADS) or 0
    quiz = find(counts, PIECES[4][2]) is not None
    rows = [("exec, dynamic linking, static initialisers", whole - main - threads),
            ("other threads (the xcb event reader)", threads)]
    across = []
    top = 0
    for kind, label, pattern in PIECES:
        count = find(counts, pattern)
        if label.startswith("baseline: ") and quiz:
            count = None        # the quiz shows its window in Form1::open
        if kind == "across":
            across.append(("all through: " + label, count))
            continue
        rows.append((("  of which " if kind == "part" else "") + label, count))
        if kind == "top" and count is not None:
            top += count
    rows.append(("the rest of main (event loop, widgets' events)", main - top))
    return whole, rows + across


def mega(count):
    return "—" if count is None else f"{count / 1e6:.1f} M"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quiz", required=True)
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--keep", help="a folder to keep the callgrind profiles in")
    args = parser.parse_args()
    harness.isolate()
    programs = {"quiz": os.path.abspath(args.quiz), "baseline": os.path.abspath(args.baseline)}

    with tempfile.TemporaryDirectory(prefix="znatokus-callgrind-") as scratch:
        out_dir = os.path.abspath(args.keep) if args.keep else scratch
        os.makedirs(out_dir, exist_ok=True)
        profiles = measure(programs, args.runs, out_dir)
        report(programs, profiles, args.runs)


def measure(programs, runs, out_dir):
    """(instructions, profile) of each run of each program, sorted by instructions."""
    with harness.World() as world:
        env = dict(world.env)
        for key in ("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY"):
            env.pop(key, None)
        env["QT_QPA_PLATFORM"] = "xcb"
        profiles = {name: [] for name in programs}
        for i in range(runs):
            for name in (("quiz", "baseline") if i % 2 == 0 else ("baseline", "quiz")):
                profile = os.path.join(out_dir, f"callgrind.{name}.{i}")
                done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}",
                                       programs[name]], env=env, capture_output=True, text=True, timeout=600)
                if done.returncode != 0:
                    sys.exit(f"{programs[name]} under callgrind failed ({done.returncode}):\n{done.stderr[-2000:]}")
                profiles[name].append((total(profile), profile))
    for found in profiles.values():
        found.sort()
    return profiles


def report(programs, profiles, count):
    medians, tables = {}, {}
    for name, runs in profiles.items():
        medians[name] = statistics.median(t for t, _ in runs)
        tables[name] = breakdown(runs[len(runs) // 2][1])
    spread = {name: (runs[0][0], runs[-1][0]) for name, runs in profiles.items()}
    print(f"instructions from exec to the first frame, callgrind, {count} runs each:")
    for name in programs:
        lo, hi = spread[name]
        print(f"  {name:9s} {medians[name] / 1e6:7.1f} M (min {lo / 1e6:.1f}, max {hi / 1e6:.1f})")
    ratio = medians["quiz"] / medians["baseline"]
    print(f"  ratio quiz/baseline: {ratio:.3f} (target <= {FRAME_TARGET}, "
          f"{'met' if ratio <= FRAME_TARGET else 'missed'}; aim <= 1.00, {'met' if ratio <= 1.0 else 'missed'})")
    print("where they went (the median run of each):")
    labels = []
    for name in programs:
        for label, _ in tables[name][1]:
            if label not in labels:
                labels.append(label)
    values = {name: dict(tables[name][1]) for name in programs}
    print(f"  {'':58s} {'quiz':>9s} {'baseline':>9s}")
    for label in labels:
        print(f"  {label:58s} {mega(values['quiz'].get(label)):>9s} {mega(values['baseline'].get(label)):>9s}")
    print(f"  {'total':58s} {mega(tables['quiz'][0]):>9s} {mega(tables['baseline'][0]):>9s}")


if __name__ == "__main__":
    main()
