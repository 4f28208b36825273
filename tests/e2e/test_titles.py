"""The titles of the window and of a notice reach WM_NAME, the legacy name that panels and
tools read, right in every locale: run here in the C locale, read back by xprop in UTF-8."""

import re

import harness
import screen
from harness import NOTICE_TITLE, TITLE, wait_for

# WM_NAME is text of the ICCCM: Latin-1 typed STRING, or compound text for everything else.
LEGAL_TYPES = ("STRING", "COMPOUND_TEXT")


def wm_name(world, window):
    line = world.xprop("-id", window, "WM_NAME").splitlines()[0]
    m = re.match(r'WM_NAME\((\w+)\) = "(.*)"$', line)
    return (m.group(1), m.group(2)) if m else (None, line)


def test(world, program, checks):
    for locale in ("C", "POSIX"):
        p = world.launch(program, extra_env={"LANG": locale, "LC_ALL": locale})
        kind, name = wm_name(world, p.window)
        checks.expect(kind in LEGAL_TYPES and name == TITLE,
                      f"LANG={locale}: WM_NAME of the window: expected {TITLE!r} as STRING or COMPOUND_TEXT, "
                      f"observed {name!r} typed {kind}")

        pupil = screen.MousePupil(world, p)
        pupil.start()
        pupil.press(screen.CHECK)
        # The window manager's second client of the program.
        def notice():
            clients = re.findall(r"0x[0-9a-fA-F]+", world.xprop("-root", "_NET_CLIENT_LIST"))
            return [c for c in clients if int(c, 16) != int(p.window)]
        found = wait_for(f"LANG={locale}: the notice did not come up as a window", notice)
        kind, name = wm_name(world, found[0])
        checks.expect(kind in LEGAL_TYPES and name == NOTICE_TITLE,
                      f"LANG={locale}: WM_NAME of the notice: expected {NOTICE_TITLE!r}, observed {name!r} typed {kind}")
        pupil.wait_notice(screen.CHOOSE_ANSWER)
        p.kill()


if __name__ == "__main__":
    harness.run(test)
