"""The titles of the window and of a notice reach WM_NAME, the legacy name that panels and
tools read, right in every locale: run here in the C locale, read back by xprop in UTF-8."""

import harness
from harness import NOTICE_TITLE, TITLE, screen, wait_for

# WM_NAME is text of the ICCCM: Latin-1 typed STRING, or compound text for everything else.
LEGAL_TYPES = ("STRING", "COMPOUND_TEXT")


class TitlesTest(harness.DesktopTest):
    def test_legacy_names_in_every_locale(self):
        for locale in ("C", "POSIX"):
            with self.subTest(LANG=locale):
                p = self.launch(extra_env={"LANG": locale, "LC_ALL": locale})
                kind, name = harness.legacy_name(self.world.env, p.window)
                self.assertTrue(kind in LEGAL_TYPES and name == TITLE,
                                f"WM_NAME of the window: expected {TITLE!r} as STRING or COMPOUND_TEXT, "
                                f"observed {name!r} typed {kind}")

                pupil = screen.MousePupil(self.world, p)
                pupil.start()
                pupil.press(screen.CHECK)

                # The window manager's second client of the program.
                def notice():
                    return [c for c in self.world.x.clients() if c != int(p.window)]
                found = wait_for("the notice did not come up as a window", notice)
                kind, name = harness.legacy_name(self.world.env, found[0])
                self.assertTrue(kind in LEGAL_TYPES and name == NOTICE_TITLE,
                                f"WM_NAME of the notice: expected {NOTICE_TITLE!r}, observed {name!r} typed {kind}")
                pupil.wait_notice(screen.CHOOSE_ANSWER)


if __name__ == "__main__":
    harness.main()
