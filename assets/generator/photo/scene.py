"""The camera and the road's line: where a point of the landscape lands on the picture."""

import math
import random


class Scene:
    """A mountain road in perspective, drawn at twice the size and scaled down.

    The sun stands high on the right, so every lit side faces up and right and
    every shadow falls down and left. Distance is carried by size and by haze:
    far things are smaller, paler, bluer and flatter.
    """

    S = 2
    W, H = 540, 360
    F = 430.0          # focal length in pixels
    HORIZON = 92.0     # eye level on the picture
    EYE = 3.2          # camera height above the road, metres
    CX = 250.0
    HAZE = (0xDA, 0xE0, 0xE4)

    def __init__(self):
        self.w, self.h = self.W * self.S, self.H * self.S
        # Depths of the road's strips, each a few per cent farther than the last.
        zs = [5.0 * (1.035 ** i) for i in range(140)]
        self.zs = [z for z in zs if z < 420]

    # The road's centre line: it starts left of the camera and swings right, away from it.
    @staticmethod
    def centre(z):
        return -6.2 + 0.205 * z - 0.00055 * z * z

    def project(self, x, z, up=0.0):
        s = self.S
        return ((self.CX + self.F * x / z) * s, (self.HORIZON + self.F * (self.EYE - up) / z) * s)

    def haze(self, z):
        return 1.0 - math.exp(-z / 260.0)

    def ridge(self, x0, x1, y_left, y_right, rough, seed):
        """A ridge line by midpoint displacement, as a list of (x, y) in picture pixels."""
        rng = random.Random(seed)
        n = 128
        ys = [0.0] * (n + 1)
        ys[0], ys[n] = y_left, y_right
        span, amp = n, rough
        while span > 1:
            half = span // 2
            for i in range(half, n, span):
                ys[i] = (ys[i - half] + ys[i + half]) / 2 + rng.uniform(-amp, amp)
            span, amp = half, amp * 0.55
        return [((x0 + (x1 - x0) * i / n) * self.S, y * self.S) for i, y in enumerate(ys)]
