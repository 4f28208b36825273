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


def test(world, program, checks):
    locale = speech.compile_locale(os.environ.get("ZNATOKUS_LOCALE_DIR") or os.path.join(world.dir, "locale"))
    with speech.ScreenReader(world, locale) as reader:
        p = world.launch(program)
        pupil = screen.KeyboardPupil(world, p)
        s = pupil.screen
        transcript = []

        def moment(what, *expected, absent=()):
            spoken = reader.moment(what, *expected)
            transcript.append((what, spoken))
            print(f"{what}: {spoken}", flush=True)
            for text in absent:
                checks.expect(text not in spoken, f"{what}: {text!r} was said too: {spoken!r}")
            return spoken

        def question_heard(number, what):
            """The position, the prompt and the picture, said unasked; no answer given away."""
            _, prompt, captions, pictures = s.question()
            said = " ".join([POSITION.format(number), prompt] + [f"{name}." for name in pictures])
            spoken = moment(what, said, absent=(ACCEPTED, "Число ошибок"))
            for caption in captions:
                checks.expect(caption not in spoken, f"{what}: the answer {caption!r} was said with the question")
            return pictures

        def notice_heard(text, what, *also):
            moment(what, harness.NOTICE_TITLE, text, *also, absent=(ACCEPTED, "Вопрос "))
            pupil.wait_notice(text)

        moment("the window opens", screen.START)
        pupil.start()
        first_pictures = question_heard(1, "Space on «Начать тест»")

        # Refusals are read as before and bring back nothing of the question's judgement.
        pupil.press(CHECK)
        notice_heard(CHOOSE_ANSWER, "«Проверить» with nothing chosen")
        pupil.press(NEXT)
        notice_heard(PRESS_CHECK, "«Следующий вопрос» before the check")
        moment("back from the notice", absent=(ACCEPTED,))

        errors = 0
        for number in range(1, 11):
            if number > 1:
                pupil.next(number)
                question_heard(number, f"Space on «Следующий вопрос» to question {number}")
            errors = pupil.answer(number not in WRONG, errors, first_pictures if number == 1 else None)
            stale = [ERRORS.format(n) for n in range(11) if n != errors] + ["Вопрос "]
            spoken = moment(f"Space on «Проверить» at question {number}", ACCEPTED + " " + ERRORS.format(errors),
                            absent=stale)
            checks.expect(spoken.count(ACCEPTED) == 1, f"question {number}: {ACCEPTED!r} not said once: {spoken!r}")

        pupil.press(EXIT)
        notice_heard(SHOW_TEACHER, "«Выход» after the tenth answer", ERRORS.format(len(WRONG)))
        pupil.press(EXIT)
        checks.equal(screen.expect_end(pupil, "on the second Выход"), 0, "exit status")

        print("\nTranscript by moment:")
        for what, spoken in transcript:
            print(f"  {what}: {spoken}")


if __name__ == "__main__":
    harness.run(test)
