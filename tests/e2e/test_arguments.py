"""Command-line arguments change nothing: Qt's own options included, the same window opens."""

import os

import harness
from harness import Fault, pixels, screen

RED_QSS = "* { background-color: #FF0000; color: #FF0000; border: 3px solid #FF0000; }\n"


def layout(view):
    # Left to right as laid out: "Проверить", "Начать тест", "Выход".
    return [view.button(c).extents[0] for c in (screen.CHECK, screen.START, screen.EXIT)]


class ArgumentsTest(harness.DesktopTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        p = cls.world.launch(cls.program)
        reader = screen.Screen(cls.world, p)
        shot, faults = pixels.settled(cls.world, reader)
        if faults:
            raise Fault(f"the window without arguments already looks wrong: {faults}")
        cls.baseline = (cls.world.x.geometry(p.window), layout(reader.view()), pixels.client(shot))
        p.kill()
        cls.qss = os.path.join(cls.world.dir, "red.qss")
        with open(cls.qss, "w") as f:
            f.write(RED_QSS)

    def test_same_window_as_without_arguments(self):
        for args in (["-stylesheet", self.qss], ["-reverse"], ["-style", "windows"], ["-platform", "offscreen"],
                     ["-session", "foo"], ["--help"]):
            with self.subTest(" ".join(args)):
                p = self.launch(args)
                reader = screen.Screen(self.world, p)
                geometry, places, look = self.baseline
                self.assertEqual(self.world.x.geometry(p.window), geometry, "window geometry")
                self.assertEqual(layout(reader.view()), places, "button places (left to right)")
                shot, faults = pixels.settled(self.world, reader)
                self.assertEqual(faults, [])
                diff = pixels.difference(pixels.client(shot), look)
                self.assertIsNone(diff, "the window differs from the one without arguments")


if __name__ == "__main__":
    harness.main()
