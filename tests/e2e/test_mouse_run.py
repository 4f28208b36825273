"""A whole run by mouse: refusals, three wrong answers on purpose, the error count, and the end."""

import harness
from harness import screen
from harness.screen import CHECK, CHOOSE_ANSWER, ERRORS, EXIT, NEXT, PRESS_CHECK, SHOW_TEACHER, STATUS

WRONG = (2, 5, 9)


def test(world, program, checks):
    p = world.launch(program)
    pupil = screen.MousePupil(world, p)
    s = pupil.screen

    # Before the start the check button does nothing: the start that follows shows no notice.
    pupil.press(CHECK)
    pupil.start()
    view = s.view()
    checks.equal(view.frame().name, screen.FRAME_CAPTION, "frame caption after the start")
    checks.equal(view.label(screen.OUT_OF), "из 10", "text beside the question number")
    checks.equal(view.label(ERRORS), "", "error count before the first check")

    # Position 1: a check with nothing chosen is refused, and then a check is owed.
    _, prompt, captions, first_pictures = s.question()
    pupil.press(CHECK)
    pupil.wait_notice(CHOOSE_ANSWER)
    pupil.press(NEXT)
    pupil.wait_notice(PRESS_CHECK)
    checks.equal(s.picture(), [], "question pictures after a refused next question")
    pupil.press(EXIT)
    pupil.wait_notice(PRESS_CHECK)

    seen = []
    errors = 0
    for number in range(1, 11):
        if number > 1:
            pupil.next(number)
            _, prompt, captions, pictures = s.question()
        else:
            pictures = first_pictures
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
    checks.equal(len(set(seen)), 10, f"distinct questions in one run ({seen})")
    checks.equal(s.label(ERRORS), str(len(WRONG)), "error count after ten answers with three wrong")

    # Position 10 moved the next-question button off the window, out of the mouse's reach.
    off = s.button(NEXT)
    checks.expect(screen.clip(off.extents, screen.CLIENT) is None,
                  f"{NEXT!r} still inside the window at position 10: {off.extents}")

    pupil.press(EXIT)
    pupil.wait_notice(SHOW_TEACHER)
    checks.equal(s.label(ERRORS), str(len(WRONG)), "error count after the teacher notice")
    checks.equal(s.label(STATUS), screen.ACCEPTED, "status line after the teacher notice")
    pupil.press(CHECK)        # ignored now, and no second notice follows
    pupil.press(EXIT)
    checks.equal(screen.expect_end(pupil, "on the second press of Выход"), 0, "exit status")


if __name__ == "__main__":
    harness.run(test)
