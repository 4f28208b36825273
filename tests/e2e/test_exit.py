""""Выход" ends the program at once wherever no hold applies, and the close box ends it mid-run."""

import harness
from harness import CLIENT_W, CLIENT_X, CLIENT_Y, screen
from harness.screen import EXIT


def by_exit_button(pupil):
    pupil.press(EXIT)


def by_close_key(pupil):
    # Openbox's close binding sends WM_DELETE_WINDOW, as its close box does.
    pupil.world.xdotool("windowactivate", "--sync", pupil.program.window)
    pupil.world.xdotool("key", "alt+F4")


def by_close_box(pupil):
    # The close box is the last button of the title bar (layout NLIMC), about as wide as the bar is high.
    title = pupil.world.x.frame_extents(pupil.program.window)[2]
    x, y = CLIENT_X + CLIENT_W - title // 2, CLIENT_Y - title // 2
    pupil.world.xdotool("mousemove", str(x), str(y), "click", "1")


def before_start(pupil):
    pass


def checked_at(last):
    def reach(pupil):
        pupil.start()
        screen.play(pupil, last, wrong=(1,))
    return reach


def owed_at_two(pupil):
    pupil.start()
    screen.play(pupil, 1)
    pupil.next(2)


def owed_after_refusal(pupil):
    pupil.start()
    pupil.press(screen.CHECK)
    pupil.wait_notice(screen.CHOOSE_ANSWER)


class ExitTest(harness.DesktopTest):
    def ends(self, cases, end):
        """For each (case, how the run gets there): a start of its own, reached, then ended by end."""
        for case, reach in cases:
            with self.subTest(case):
                pupil = screen.MousePupil(self.world, self.launch())
                reach(pupil)
                end(pupil)
                self.assertEqual(screen.expect_end(pupil, case), 0, "exit status")

    def test_exit_button(self):
        self.ends([("before the start", before_start),
                   ("at position 1, checked", checked_at(1)),
                   ("at position 9, checked", checked_at(9))], by_exit_button)

    def test_close_key(self):
        self.ends([("before the start", before_start),
                   ("after a refused check", owed_after_refusal)], by_close_key)

    def test_close_box(self):
        self.ends([("at position 2, check owed", owed_at_two)], by_close_box)


if __name__ == "__main__":
    harness.main()
