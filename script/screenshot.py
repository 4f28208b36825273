"""Makes docs/window.png, the README's picture of the opening window with its frame.

The real program runs on the end-to-end tests' private desktop (Xvfb and openbox), so
the picture does not depend on the desktop of whoever makes it. Run by script/screenshot [out.png].
"""

import argparse
import os
import subprocess
import sys

import harness

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PROGRAM = os.path.join(ROOT, "build", "default", "window", "znatokus")
GREEN, YELLOW, BUTTON_GREEN = (0xC0, 0xFF, 0xC0), (0xFF, 0xFF, 0x00), (0x00, 0xC0, 0x00)
# The opening screen in client-area pixels: bare window, the three buttons' faces beside
# their captions, and the side picture, the photograph and the computer, each drawn.
BARE = ((160, 40), (460, 50), (725, 300))
FACES = {(384, 352): YELLOW, (192, 352): BUTTON_GREEN, (584, 352): BUTTON_GREEN}
PICTURES = ((8, 8, 153, 401), (177, 81, 712, 328), (312, 16, 409, 65))


def frame_box(world, window):
    """Screen box of the window manager's frame around the window."""
    return world.x.frame(window)


def painted(shot):
    """Whether a screenshot shows the opening screen fully drawn."""
    def pixel(x, y):
        return shot.getpixel((harness.CLIENT_X + x, harness.CLIENT_Y + y))
    if any(pixel(x, y) != GREEN for x, y in BARE):
        return False
    if any(pixel(x, y) != colour for (x, y), colour in FACES.items()):
        return False
    for x0, y0, x1, y1 in PICTURES:
        area = shot.crop((harness.CLIENT_X + x0, harness.CLIENT_Y + y0, harness.CLIENT_X + x1, harness.CLIENT_Y + y1))
        if area.getcolors(1) == [(area.width * area.height, GREEN)]:
            return False
    return True


def main():
    parser = argparse.ArgumentParser(prog="script/screenshot", description=__doc__.splitlines()[0])
    parser.add_argument("out", nargs="?", default=os.path.join(ROOT, "docs", "window.png"),
                        help="where the picture goes (docs/window.png unless named)")
    out = os.path.abspath(parser.parse_args().out)
    harness.isolate()
    subprocess.run([os.path.join(ROOT, "script", "bootstrap"), "test"], check=True)
    build = subprocess.run([os.path.join(ROOT, "script", "build"), "default"], capture_output=True, text=True)
    if build.returncode != 0:
        sys.exit(f"{build.stdout}{build.stderr}script/screenshot: the build failed (its output is above).")

    with harness.World(os.path.join(ROOT, "build", "default")) as world:
        program = world.launch(PROGRAM)
        try:
            # openbox draws the frame as active only once the window has the focus.
            framed = harness.pixels.steady(
                world, "the opening screen was not painted",
                lambda shot: world.x.active() == int(program.window) and painted(shot),
                crop=lambda shot: shot, detail=program.output).crop(frame_box(world, program.window))
        except harness.Fault as fault:
            sys.exit(f"script/screenshot: {fault}")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    framed.save(out, optimize=True)
    print(f"{os.path.relpath(out, ROOT)}: {framed.width} by {framed.height}")


if __name__ == "__main__":
    main()
