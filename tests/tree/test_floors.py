#!/usr/bin/python3
"""The program's folders stand on floors: a file includes headers of its own folder and of the folders
on the floors beneath it, never of a folder above or beside it, and no header comes back to itself
through its includes. New folders of code get a floor here.

Usage: test_floors.py SOURCE_DIR
"""

import os
import re
import sys
import unittest
from pathlib import Path

SOURCE = Path(sys.argv.pop(1) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]).resolve()

# Lowest first. Folders on one floor know nothing of each other; a folder below another (x11/ in
# desktop/) stands on a floor of its own.
FLOORS = [
    {'content'},
    {'quiz', 'assets'},
    # The desktop's rules and what it asks of the platform, each platform answering beneath it.
    {'window/desktop'},
    {'window/desktop/x11', 'window/desktop/windows'},
    # The form and its controls; apart from it, the steps of a start before the window exists.
    {'window/form', 'window/start'},
    # What the screen reader hears of the form.
    {'window/narration'},
    # The program: the quiz's surface bound to the form and the narration, and main.cpp.
    {'window'},
]
FLOOR = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def room(path):
    """The folder of FLOORS that holds `path` (relative to SOURCE), or None."""
    folder = path.parent.as_posix()
    return folder if folder in FLOOR else None


def sources():
    for top in {f.split('/')[0] for f in FLOOR}:
        for path in sorted((SOURCE / top).rglob('*')):
            if path.suffix in ('.h', '.cpp'):
                yield path.relative_to(SOURCE)


def includes(path):
    """The program's own headers that `path` includes, relative to SOURCE. Names found nowhere (moc's
    generated files) are left out."""
    for name in INCLUDE.findall((SOURCE / path).read_text(encoding='utf-8')):
        for candidate in (Path(name), path.parent / name):
            if (SOURCE / candidate).is_file():
                yield Path(os.path.normpath(candidate))
                break


class Floors(unittest.TestCase):
    """The folders of the program and the includes between them."""

    @classmethod
    def setUpClass(cls):
        cls.graph = {path: list(includes(path)) for path in sources()}

    def test_every_file_has_a_floor(self):
        for path in self.graph:
            with self.subTest(file=path.as_posix()):
                self.assertIsNotNone(room(path), 'a folder of code with no floor in tests/tree/test_floors.py')

    def test_every_floor_has_files(self):
        rooms = {room(path) for path in self.graph}
        for folder in FLOOR:
            with self.subTest(folder=folder):
                self.assertIn(folder, rooms, 'a floor for a folder that holds no code')

    def test_no_include_from_above_or_beside(self):
        for path, headers in self.graph.items():
            here = room(path)
            for header in headers:
                there = room(header)
                if here is None or there is None or there == here:
                    continue
                with self.subTest(file=path.as_posix(), header=header.as_posix()):
                    self.assertLess(FLOOR[there], FLOOR[here],
                                    f'{here}/ (floor {FLOOR[here]}) includes from {there}/ (floor {FLOOR[there]})')

    def test_no_circle(self):
        done, path = set(), []

        def visit(node):
            if node in path:
                return path[path.index(node):] + [node]
            if node in done:
                return None
            path.append(node)
            for header in self.graph.get(node, []):
                circle = visit(header)
                if circle:
                    return circle
            path.pop()
            done.add(node)
            return None

        for node in self.graph:
            if circle := visit(node):
                self.fail('a circle: ' + ' -> '.join(p.as_posix() for p in circle))


if __name__ == '__main__':
    unittest.main(verbosity=2)
