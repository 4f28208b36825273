"""Colour arithmetic shared by the pictures."""


def mix(a, b, t):
    """The colour a fraction t of the way from a to b, rounded to whole levels."""
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))
