"""The side picture after a question that showed a toolbox picture over it: hiding the toolbox
picture makes the window repaint only the strip it covered, and that strip must still show its
part of the whole stretched side picture, as at the start. (tst_picturesonwindow sees the same in
the backing store of Qt's offscreen platform; this test on a real X server.)
"""

import harness
from harness import screen
from harness import CLIENT_X, CLIENT_Y

# The side picture's place in the client area, less a pixel all round for the smoothing at its edges.
SIDE = (8 + 1, 8 + 1, 8 + 145 - 1, 8 + 393 - 1)


# The one toolbox picture as wide as the side picture.
AS_WIDE = "Панель элементов: стрелка указывает на второй ряд справа"


def side(world):
    x0, y0, x1, y1 = SIDE
    return world.screenshot().crop((CLIENT_X + x0, CLIENT_Y + y0, CLIENT_X + x1, CLIENT_Y + y1))


def differing(a, b):
    return sum(1 for p, q in zip(a.getdata(), b.getdata()) if max(abs(c - d) for c, d in zip(p, q)) > 8)


class SidePictureTest(harness.DesktopTest):
    def test_strip_under_a_hidden_picture_repainted_whole(self):
        world = self.world
        pupil = screen.KeyboardPupil(world, self.launch())
        s = pupil.screen
        world.xdotool("mousemove", "1020", "764")
        at_start = harness.wait_for("the side picture at the start did not settle",
                                    lambda: (a := side(world)) and a == side(world) and a)

        pupil.start()
        errors, before, seen = 0, s.picture(), False
        for number in range(1, 11):
            if number > 1:
                pupil.next(number)
            pictures = s.picture()
            if before and not pictures:
                harness.wait_for(f"question {number}: the side picture after {before} differs from the start's",
                                 lambda: differing(side(world), at_start) == 0,
                                 detail=lambda: f"{differing(side(world), at_start)} pixels differ")
                # The text box's picture is as wide as the side picture, so hiding it repaints the
                # side picture whole: on to a narrower one, which leaves a part to repaint.
                seen = before != [AS_WIDE]
                if seen:
                    break
            errors = pupil.answer(True, errors)
            before = pictures
        if not seen:
            # Some orders put no question without a picture after a narrower one: nothing to look at.
            self.skipTest("no question without a picture came after one with a narrower picture in this order")


if __name__ == "__main__":
    harness.main()
