"""The title photograph: a two-lane mountain road along a wooded slope above a hazy valley.

Each module draws one part of the landscape onto the picture, far to near:
sky (sky, ridges, valley), trees (the crowns below the wall), hillside (with its
rock cuts from rocks), road, wall, traffic (cars and the sign), then film.
"""

from PIL import Image

from . import film, hillside, road, sky, traffic, trees, wall
from .scene import Scene


def draw(k=1):
    """The photograph; at k = 2 at twice the size, from the same drawing before it is reduced."""
    scene = Scene()
    img = Image.new("RGB", (scene.w, scene.h))
    sky.draw(scene, img)
    trees.treetops(scene, img)
    hillside.draw(scene, img)
    road.draw(scene, img)
    wall.draw(scene, img)
    traffic.draw(scene, img)
    return film.develop(img, scene.W, scene.H, k)
