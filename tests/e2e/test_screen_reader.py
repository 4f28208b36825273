"""A whole run by keyboard alone, followed by ear: what Orca, speaking Russian into a file,
says at each moment a blind pupil must hear about."""

import os

import harness
from harness import screen, speech
from harness.screen import CHECK, CHOOSE_ANSWER, EXIT, NEXT, PRESS_CHECK, SHOW_TEACHER

WRONG = (2, 7)
ACCEPTED = "Ответ принят."
POSITION = "Вопрос {} из 10."
ERRORS = "Число ошибок: {}."


class ScreenReaderTest(harness.DesktopTest):
    """Orca, slow to settle, listens for the whole class."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        locale = speech.compile_locale(os.environ.get("ZNATOKUS_LOCALE_DIR") or os.path.join(cls.world.dir, "locale"))
        cls.reader = speech.ScreenReader(cls.world, locale).__enter__()
        cls.addClassCleanup(cls.reader.__exit__, None, None, None)

    def moment(self, what, *expected, absent=()):
        """What is said at one moment, which must hold the expected texts and none of the absent ones."""
        spoken = self.reader.moment(what, *expected)
        self.transcript.append((what, spoken))
        print(f"{what}: {spoken}", flush=True)
        with self.subTest(what):
            for text in absent:
                self.assertNotIn(text, spoken, "said too")
        return spoken

    def test_keyboard_run_by_ear(self):
        self.transcript = []
        self.addCleanup(self.print_transcript)
        pupil = screen.KeyboardPupil(self.world, self.launch())
        s = pupil.screen

        def question_heard(number, what):
            """The position, the prompt and the picture, said unasked; no answer given away."""
            _, prompt, captions, pictures = s.question()
            said = " ".join([POSITION.format(number), prompt] + [f"{name}." for name in pictures])
            spoken = self.moment(what, said, absent=(ACCEPTED, "Число ошибок"))
            with self.subTest(what):
                for caption in captions:
                    self.assertNotIn(caption, spoken, "an answer was said with the question")
            return pictures

        def notice_heard(text, what, *also):
            self.moment(what, harness.NOTICE_TITLE, text, *also, absent=(ACCEPTED, "Вопрос "))
            pupil.wait_notice(text)

        self.moment("the window opens", screen.START)
        pupil.start()
        first_pictures = question_heard(1, "Space on «Начать тест»")

        # Refusals are read as before and bring back nothing of the question's judgement.
        pupil.press(CHECK)
        notice_heard(CHOOSE_ANSWER, "«Проверить» with nothing chosen")
        pupil.press(NEXT)
        notice_heard(PRESS_CHECK, "«Следующий вопрос» before the check")
        self.moment("back from the notice", absent=(ACCEPTED,))

        errors = 0
        for number in range(1, 11):
            if number > 1:
                pupil.next(number)
                question_heard(number, f"Space on «Следующий вопрос» to question {number}")
            errors = pupil.answer(number not in WRONG, errors, first_pictures if number == 1 else None)
            stale = [ERRORS.format(n) for n in range(11) if n != errors] + ["Вопрос "]
            what = f"Space on «Проверить» at question {number}"
            spoken = self.moment(what, ACCEPTED + " " + ERRORS.format(errors), absent=stale)
            with self.subTest(what):
                self.assertEqual(spoken.count(ACCEPTED), 1, f"{ACCEPTED!r} not said once: {spoken!r}")

        pupil.press(EXIT)
        notice_heard(SHOW_TEACHER, "«Выход» after the tenth answer", ERRORS.format(len(WRONG)))
        pupil.press(EXIT)
        self.assertEqual(screen.expect_end(pupil, "on the second Выход"), 0, "exit status")

    def print_transcript(self):
        print("\nTranscript by moment:")
        for what, spoken in self.transcript:
            print(f"  {what}: {spoken}")


if __name__ == "__main__":
    harness.main()
