"""Key pixels of a screenshot of the window."""

from collections import Counter

from . import screen
from .facts import CLIENT_H, CLIENT_W, CLIENT_X, CLIENT_Y
from .wait import WAIT, Fault, settle

BACKGROUND = (0xC0, 0xFF, 0xC0)
YELLOW = (0xFF, 0xFF, 0x00)
GREEN = (0x00, 0xC0, 0x00)
FACES = {screen.START: YELLOW, screen.CHECK: GREEN, screen.EXIT: GREEN}
# Client-area spots that no control covers at start (between the side picture,
# the computer picture, the counters, the photograph, the buttons and the footer).
BARE = ((160, 40), (250, 40), (460, 50), (725, 300), (540, 400))


def hex_colour(rgb):
    return "#%02X%02X%02X" % rgb


def face(image, extents):
    """The colour that fills most of a button, its border left out."""
    x, y, w, h = extents
    return Counter(image.crop((x + 3, y + 3, x + w - 3, y + h - 3)).getdata()).most_common(1)[0][0]


def client(image):
    return image.crop((CLIENT_X, CLIENT_Y, CLIENT_X + CLIENT_W, CLIENT_Y + CLIENT_H))


def look(world, reader):
    """Faults in the background and the button faces of the window as shown now."""
    image = world.screenshot()
    faults = []
    for x, y in BARE:
        got = image.getpixel((CLIENT_X + x, CLIENT_Y + y))
        if got != BACKGROUND:
            faults.append(f"background at client ({x}, {y}): expected {hex_colour(BACKGROUND)}, "
                          f"observed {hex_colour(got)}")
    view = reader.view()
    for caption, colour in FACES.items():
        got = face(image, view.button(caption).extents)
        if got != colour:
            faults.append(f"face of {caption!r}: expected {hex_colour(colour)}, observed {hex_colour(got)}")
    return image, faults


def pointer_away(world):
    """The pointer to the screen's corner, off the window: no hover highlight on any button."""
    world.xdotool("mousemove", "1020", "764")


def steady(world, what="the window did not stop changing", ready=lambda shot: True, crop=client, **kw):
    """The client area (or what crop makes of a screenshot) once two grabs in a row are the same
    and ready(shot) holds, with the pointer off the window."""
    pointer_away(world)
    return settle(what, lambda: crop(world.screenshot()), ready, key=lambda shot: shot.tobytes(), **kw)


def settled(world, reader):
    """A screenshot of the window once it has painted and stopped changing, and the faults
    of its background and button faces; those as shown at the end if it never settles."""
    pointer_away(world)
    try:
        return settle("the window did not settle", lambda: look(world, reader), lambda shown: not shown[1],
                      key=lambda shown: client(shown[0]).tobytes(), timeout=WAIT)
    except Fault:
        return look(world, reader)


def difference(a, b):
    """Where two client-area shots differ, in words; None if they are the same."""
    if a.tobytes() == b.tobytes():
        return None
    pa, pb = a.load(), b.load()
    diff = [(x, y) for y in range(a.height) for x in range(a.width) if pa[x, y] != pb[x, y]]
    xs, ys = [d[0] for d in diff], [d[1] for d in diff]
    return (f"{len(diff)} pixels differ within client ({min(xs)}, {min(ys)})-({max(xs)}, {max(ys)}), "
            f"e.g. at ({xs[0]}, {ys[0]}) {hex_colour(pa[diff[0]])} against {hex_colour(pb[diff[0]])}")
