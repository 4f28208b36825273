"""A whole run by mouse: refusals, three wrong answers on purpose, the error count, and the end."""

import harness
from harness import screen
from harness.screen import CHECK, CHOOSE_ANSWER, ERRORS, EXIT, NEXT, PRESS_CHECK, SHOW_TEACHER, STATUS

WRONG = (2, 5, 9)


class MouseRunTest(harness.DesktopTest):
    def setUp(self):
        super().setUp()
        self.pupil = screen.MousePupil(self.world, self.launch())
        self.s = self.pupil.screen

    def test_check_before_the_start_does_nothing(self):
        # The start that follows shows no notice.
        self.pupil.press(CHECK)
        self.pupil.start()
        view = self.s.view()
        self.assertEqual(view.frame().name, screen.FRAME_CAPTION, "frame caption after the start")
        self.assertEqual(view.label(screen.OUT_OF), "из 10", "text beside the question number")
        self.assertEqual(view.label(ERRORS), "", "error count before the first check")

    def test_refusals_at_the_first_position(self):
        # A check with nothing chosen is refused, and then a check is owed.
        pupil, s = self.pupil, self.s
        pupil.start()
        _, _, _, pictures = s.question()
        pupil.press(CHECK)
        pupil.wait_notice(CHOOSE_ANSWER)
        pupil.press(NEXT)
        pupil.wait_notice(PRESS_CHECK)
        self.assertEqual(s.picture(), [], "question pictures after a refused next question")
        pupil.press(EXIT)
        pupil.wait_notice(PRESS_CHECK)
        # The question is still to be answered, and is judged as any other.
        pupil.answer(True, 0, pictures)

    def test_whole_run(self):
        pupil, s = self.pupil, self.s
        pupil.start()
        seen = []
        errors = 0
        for number in range(1, 11):
            if number > 1:
                pupil.next(number)
            _, prompt, captions, pictures = s.question()
            seen.append((prompt, tuple(pictures)))
            if number == 3:   # a fresh position owes its check too
                pupil.press(NEXT)
                pupil.wait_notice(PRESS_CHECK)
            errors = pupil.answer(number not in WRONG, errors, pictures)
            if number == 4:
                # The first accepted answer stands: a wrong choice checked again changes nothing,
                # which shows once the next position is up.
                good = screen.judge(prompt, captions, pictures)
                pupil.choose(next(c for c in captions if c != good))
                pupil.press(CHECK)
        self.assertEqual(len(set(seen)), 10, f"distinct questions in one run ({seen})")
        self.assertEqual(s.label(ERRORS), str(len(WRONG)), "error count after ten answers with three wrong")

        # Position 10 moved the next-question button off the window, out of the mouse's reach.
        off = s.button(NEXT)
        self.assertIsNone(screen.clip(off.extents, screen.CLIENT),
                          f"{NEXT!r} still inside the window at position 10: {off.extents}")

        pupil.press(EXIT)
        pupil.wait_notice(SHOW_TEACHER)
        self.assertEqual(s.label(ERRORS), str(len(WRONG)), "error count after the teacher notice")
        self.assertEqual(s.label(STATUS), screen.ACCEPTED, "status line after the teacher notice")
        pupil.press(CHECK)        # ignored now, and no second notice follows
        pupil.press(EXIT)
        self.assertEqual(screen.expect_end(pupil, "on the second press of Выход"), 0, "exit status")


if __name__ == "__main__":
    harness.main()
