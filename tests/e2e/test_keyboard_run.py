"""A whole run by keyboard alone, read only through AT-SPI, as a screen-reader user plays it."""

import harness
from harness import screen
from harness.screen import CHECK, CHOOSE_ANSWER, ERRORS, EXIT, NEXT, NUMBER, PRESS_CHECK, PROMPT, SHOW_TEACHER

WRONG = (1, 6)


class KeyboardRunTest(harness.DesktopTest):
    def setUp(self):
        super().setUp()
        self.pupil = screen.KeyboardPupil(self.world, self.launch())
        self.s = self.pupil.screen
        self.pupil.start()      # the focus starts on "Начать тест", so this is Space alone

    def test_refusals_at_the_first_position(self):
        # Nothing chosen yet: refused, and the check stays owed for the next question.
        pupil, s = self.pupil, self.s
        _, _, _, pictures = s.question()
        pupil.press(CHECK)
        pupil.wait_notice(CHOOSE_ANSWER)
        pupil.press(NEXT)
        pupil.wait_notice(PRESS_CHECK)
        # Back from the buttons into the options, the other way round, and the question answered.
        pupil.focus_to("an option", lambda n: n.role == s.pyatspi.ROLE_RADIO_BUTTON, back=True)
        pupil.answer(1 not in WRONG, 0, pictures)

    def test_whole_run(self):
        pupil, s = self.pupil, self.s
        errors = 0
        for number in range(1, 11):
            if number > 1:
                pupil.next(number)
            errors = pupil.answer(number not in WRONG, errors)
        self.assertEqual(s.label(ERRORS), str(len(WRONG)), "error count after ten answers by keyboard")

        # Off the window now, yet the focus reaches the next-question button and Space presses it;
        # at position 10 the quiz must not move on.
        view = s.view()
        prompt = view.label(PROMPT)
        off = view.button(NEXT)
        self.assertIsNone(screen.clip(off.extents, screen.CLIENT),
                          f"{NEXT!r} still inside the window at position 10: {off.extents}")
        pupil.press(NEXT)
        # The press is taken before the next one: the teacher notice (not "check first") proves
        # the accepted answer still stands.
        pupil.press(EXIT)
        pupil.wait_notice(SHOW_TEACHER)
        view = s.view()
        self.assertEqual(view.label(NUMBER), "10", "question number after Space on the off-window button")
        self.assertEqual(view.label(PROMPT), prompt, "prompt after Space on the off-window button")
        self.assertEqual(view.label(ERRORS), str(len(WRONG)), "error count after Space on the off-window button")

        pupil.press(EXIT)
        self.assertEqual(screen.expect_end(pupil, "on the second Выход by keyboard"), 0, "exit status")


if __name__ == "__main__":
    harness.main()
