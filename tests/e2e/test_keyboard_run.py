"""A whole run by keyboard alone, read only through AT-SPI, as a screen-reader user plays it."""

import harness
from harness import screen
from harness.screen import CHECK, CHOOSE_ANSWER, ERRORS, EXIT, NEXT, NUMBER, PRESS_CHECK, PROMPT, SHOW_TEACHER

WRONG = (1, 6)


def test(world, program, checks):
    p = world.launch(program)
    pupil = screen.KeyboardPupil(world, p)
    s = pupil.screen

    pupil.start()      # the focus starts on "Начать тест", so this is Space alone

    # Nothing chosen yet: refused, and the check stays owed for the next question.
    _, _, _, first_pictures = s.question()
    pupil.press(CHECK)
    pupil.wait_notice(CHOOSE_ANSWER)
    pupil.press(NEXT)
    pupil.wait_notice(PRESS_CHECK)
    # Back from the buttons into the options, the other way round.
    pupil.focus_to("an option", lambda n: n.role == s.pyatspi.ROLE_RADIO_BUTTON, back=True)

    errors = 0
    for number in range(1, 11):
        if number > 1:
            pupil.next(number)
        errors = pupil.answer(number not in WRONG, errors, first_pictures if number == 1 else None)
    checks.equal(s.label(ERRORS), str(len(WRONG)), "error count after ten answers by keyboard")

    # Off the window now, yet the focus reaches the next-question button and Space presses it;
    # at position 10 the quiz must not move on.
    view = s.view()
    prompt = view.label(PROMPT)
    off = view.button(NEXT)
    checks.expect(screen.clip(off.extents, screen.CLIENT) is None,
                  f"{NEXT!r} still inside the window at position 10: {off.extents}")
    pupil.press(NEXT)
    # The press is taken before the next one: the teacher notice (not "check first") proves
    # the accepted answer still stands.
    pupil.press(EXIT)
    pupil.wait_notice(SHOW_TEACHER)
    view = s.view()
    checks.equal(view.label(NUMBER), "10", "question number after Space on the off-window button")
    checks.equal(view.label(PROMPT), prompt, "prompt after Space on the off-window button")
    checks.equal(view.label(ERRORS), str(len(WRONG)), "error count after Space on the off-window button")

    pupil.press(EXIT)
    checks.equal(screen.expect_end(pupil, "on the second Выход by keyboard"), 0, "exit status")


if __name__ == "__main__":
    harness.run(test)
