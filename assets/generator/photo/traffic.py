"""The cars on the road and the warning sign at its side."""

from PIL import ImageDraw

from ..colour import mix


def draw(scene, img):
    s = scene.S
    d = ImageDraw.Draw(img)

    def car(x, z, width, height, length, colour, toward):
        """A car in its lane, seen from behind or from ahead, lit from the upper right."""
        t = scene.haze(z)
        body = mix(colour, scene.HAZE, t)
        x0, y0 = scene.project(x - width / 2, z, 0.15)
        x1, _ = scene.project(x + width / 2, z, 0.15)
        _, yg = scene.project(x, z, 0)
        _, yt = scene.project(x, z, height)
        _, yr = scene.project(x, z, height * 0.58)
        xs0, ys0 = scene.project(x - width / 2, z + length, 0.15)
        xs1, yst = scene.project(x - width / 2, z + length, height * 0.58)
        bw = x1 - x0
        # Shadow on the road, then the side that faces the camera's left, the end, cabin and glass.
        d.ellipse((x0 - bw * 0.2, yg - (yg - yt) * 0.15, x1 + bw * 0.05, yg + (yg - yt) * 0.12),
                  fill=mix((0x1C, 0x1C, 0x1E), scene.HAZE, t))
        d.polygon([(x0, y0), (xs0, ys0), (xs1, yst), (x0, yr)], fill=mix(body, (0, 0, 0), 0.4))
        for wx in (x0 + bw * 0.08, x1 - bw * 0.26):
            d.rectangle((wx, y0 - (yg - yt) * 0.05, wx + bw * 0.18, yg), fill=mix((0x14, 0x14, 0x14), scene.HAZE, t))
        d.rounded_rectangle((x0, yr, x1, y0), radius=max(1, bw * 0.08), fill=body)
        cw = bw * 0.14
        d.polygon([(x0 + cw * 0.5, yr), (x0 + cw * 1.1, yt), (x1 - cw * 1.1, yt), (x1 - cw * 0.5, yr)],
                  fill=mix(body, (0xFF, 0xFF, 0xFF), 0.15))
        glass = [(x0 + cw * 0.9, yr - (yr - yt) * 0.08), (x0 + cw * 1.35, yt + (yr - yt) * 0.15),
                 (x1 - cw * 1.35, yt + (yr - yt) * 0.15), (x1 - cw * 0.9, yr - (yr - yt) * 0.08)]
        d.polygon(glass, fill=mix((0x22, 0x2A, 0x34), scene.HAZE, t))
        # The sky in the glass.
        d.polygon(glass[1:3] + [(glass[2][0] - cw, glass[2][1] + (yr - yt) * 0.25), (glass[1][0] + cw, glass[1][1] + (yr - yt) * 0.2)],
                  fill=mix((0x80, 0x8C, 0x98), scene.HAZE, t))
        d.line([(x0 + 1, yr), (x1 - 1, yr)], fill=mix(body, (0xFF, 0xFF, 0xFF), 0.35), width=max(1, int(bw * 0.04)))
        lamp = (0xC8, 0x20, 0x14) if not toward else (0xF0, 0xEE, 0xD8)
        ly0, ly1 = y0 - (y0 - yt) * 0.3, y0 - (y0 - yt) * 0.19
        d.rectangle((x0 + bw * 0.03, ly0, x0 + bw * 0.2, ly1), fill=mix(lamp, scene.HAZE, t))
        d.rectangle((x1 - bw * 0.2, ly0, x1 - bw * 0.03, ly1), fill=mix(lamp, scene.HAZE, t))

    # Drawn far to near.
    car(scene.centre(95) - 1.7, 95, 1.8, 1.5, 4.2, (0xE8, 0xE8, 0xE4), False)
    car(scene.centre(62) + 1.8, 62, 1.8, 1.45, 4.2, (0x9A, 0x18, 0x14), True)
    car(scene.centre(40) - 1.8, 40, 1.85, 1.5, 4.4, (0x20, 0x36, 0x70), False)

    # Yellow diamond warning sign on a post at the roadside.
    z = 27.0
    x = scene.centre(z) - 4.6
    t = scene.haze(z)
    px, pb = scene.project(x, z, 0)
    _, pt = scene.project(x, z, 2.4)
    half = 0.45 * scene.F * s / z
    pw = max(1, int(0.08 * scene.F * s / z))
    d.line([(px, pb), (px, pt)], fill=mix((0x70, 0x70, 0x74), scene.HAZE, t), width=pw)
    d.line([(px + pw * 0.4, pb), (px + pw * 0.4, pt)], fill=mix((0xA8, 0xA8, 0xAC), scene.HAZE, t), width=max(1, pw // 2))
    # Its shadow on the slope behind.
    d.polygon([(px - half * 0.3, pt - half), (px + half * 0.7, pt), (px - half * 0.3, pt + half), (px - half * 1.3, pt)],
              fill=mix((0x10, 0x14, 0x10), scene.HAZE, t))
    diamond = [(px, pt - half), (px + half, pt), (px, pt + half), (px - half, pt)]
    d.polygon(diamond, fill=mix((0x20, 0x20, 0x20), scene.HAZE, t))
    inner = [(px, pt - half * 0.85), (px + half * 0.85, pt), (px, pt + half * 0.85), (px - half * 0.85, pt)]
    d.polygon(inner, fill=mix((0xF4, 0xC8, 0x10), scene.HAZE, t))
    d.polygon([inner[0], inner[1], (px, pt)], fill=mix((0xFC, 0xDA, 0x40), scene.HAZE, t))
    # A bend symbol on it.
    d.line([(px - half * 0.2, pt + half * 0.45), (px - half * 0.2, pt), (px + half * 0.25, pt - half * 0.35)],
           fill=mix((0x10, 0x10, 0x10), scene.HAZE, t), width=max(1, int(half * 0.14)))
