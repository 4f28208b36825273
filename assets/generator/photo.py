"""The title photograph: a mountain road in perspective."""

import math
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter

from .colour import mix


class Photo:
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
        self.rng = random.Random(20071)
        self.w, self.h = self.W * self.S, self.H * self.S

    # The road's centre line: it starts left of the camera and swings right, away from it.
    @staticmethod
    def centre(z):
        return -6.2 + 0.205 * z - 0.00055 * z * z

    def project(self, x, z, up=0.0):
        s = self.S
        return ((self.CX + self.F * x / z) * s, (self.HORIZON + self.F * (self.EYE - up) / z) * s)

    def haze(self, z):
        return 1.0 - math.exp(-z / 260.0)

    # ------------------------------------------------------------ noise

    def noise(self, w, h, cell, seed, cell_y=None):
        """Smooth value noise: random cells scaled up with bicubic filtering."""
        rng = random.Random(seed)
        cx, cy = max(1, cell), max(1, cell_y or cell)
        gw, gh = w // cx + 3, h // cy + 3
        small = Image.frombytes("L", (gw, gh), rng.randbytes(gw * gh))
        return small.resize((gw * cx, gh * cy), Image.Resampling.BICUBIC).crop((cx, cy, cx + w, cy + h))

    def fbm(self, w, h, seed, cells=(96, 48, 24, 12, 6, 3), stretch=1.0, contrast=2.0):
        out = None
        for i, cell in enumerate(cells):
            layer = self.noise(w, h, max(1, cell), seed * 31 + i, max(1, int(cell * stretch)))
            out = layer if out is None else Image.blend(out, layer, 1.0 / (i + 1.4))
        return out.point(lambda v: max(0, min(255, int((v - 128) * contrast + 128))))

    def textured(self, base, dark, light, seed, cells=(64, 32, 16, 8, 4, 2)):
        tex = self.fbm(self.w, self.h, seed, cells)
        return Image.composite(Image.new("RGB", (self.w, self.h), light), Image.new("RGB", (self.w, self.h), dark), tex)

    @staticmethod
    def relief(height, gain=3.0, reach=1):
        """Shading of a height field lit from the upper right (128 is flat)."""
        toward_sun = ImageChops.offset(height, -reach, reach)
        return ImageChops.subtract(height, toward_sun, 1.0 / gain, 128)

    @staticmethod
    def modulate(img, shade, lo, hi):
        """Darkens img to lo where shade is 0 and brightens it to hi where shade is 255."""
        bright = img.point(lambda v: min(255, int(v * hi)))
        dark = img.point(lambda v: int(v * lo))
        return Image.composite(bright, dark, shade)

    def ridge(self, x0, x1, y_left, y_right, rough, seed, step=4):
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

    # ------------------------------------------------------------ picture

    def draw(self):
        s, w, h = self.S, self.w, self.h
        img = Image.new("RGB", (w, h))
        d = ImageDraw.Draw(img)

        # Pale, almost white overcast-bright sky, a little bluer at the top, with faint cloud.
        for y in range(h):
            d.line([(0, y), (w, y)], fill=mix((0xD4, 0xDE, 0xE8), (0xF2, 0xF3, 0xF1), min(1.0, y / (110 * s))))
        cloud = self.fbm(w, h, 5, cells=(160, 80, 40, 20), stretch=0.35, contrast=1.6).point(lambda v: max(0, v - 150))
        img.paste((0xFA, 0xFA, 0xF8), mask=cloud)

        self.ridges(img)
        self.valley(img)

        zs = [5.0 * (1.035 ** i) for i in range(140)]
        zs = [z for z in zs if z < 420]
        self.zs = zs
        left = [self.project(self.centre(z) - 3.6, z) for z in zs]
        rightp = [self.project(self.centre(z) + 3.6, z) for z in zs]

        self.treetops(img, rightp)
        self.hillside(img, left, zs)
        self.road(img, zs)
        self.wall(img)
        self.cars_and_sign(img)

        # A touch of lens softness, the tone of a colour negative, a lens fall-off, then grain.
        img = img.filter(ImageFilter.GaussianBlur(0.8))
        img = img.resize((self.W, self.H), Image.Resampling.LANCZOS)
        img = img.filter(ImageFilter.UnsharpMask(radius=1.2, percent=40, threshold=2))
        curve = [int(255 * (0.5 - 0.5 * math.cos(math.pi * (v / 255) ** 0.95)) * 0.35 + v * 0.65) for v in range(256)]
        warm = [min(255, int(v * 1.02) + 2) for v in curve], curve, [int(v * 0.97) for v in curve]
        img = img.point(warm[0] + warm[1] + warm[2])
        shade = Image.new("L", (self.W, self.H), 0)
        sd = ImageDraw.Draw(shade)
        for i in range(40):
            t = i / 40
            sd.ellipse((-t * 160, -t * 140, self.W + t * 160, self.H + t * 140), outline=int(60 * (1 - t)), width=6)
        img = Image.composite(Image.new("RGB", img.size, (0x26, 0x26, 0x22)), img,
                              shade.filter(ImageFilter.GaussianBlur(24)).point(lambda v: int(v * 0.6)))
        # Film-like grain: mostly in brightness, a little in colour, clumped over two pixels.
        luma = Image.frombytes("L", img.size, self.rng.randbytes(self.W * self.H))
        luma = Image.blend(luma, luma.filter(ImageFilter.BoxBlur(1)), 0.5).point(lambda v: 128 + (v - 128) // 13)
        chans = []
        for k in range(3):
            c = Image.frombytes("L", img.size, self.rng.randbytes(self.W * self.H)).point(lambda v: (v - 128) // 56)
            chans.append(ImageChops.add(luma, c, 1.0, 0))
        img = ImageChops.add(img, Image.merge("RGB", chans), 1.0, -128)
        return img

    def ridges(self, img):
        """Forested ridges across the valley, each farther one paler, bluer and flatter."""
        s, w, h = self.S, self.w, self.h
        layers = [
            (56, 68, 10, (0xB4, 0xC0, 0xCA), 0.70, 0.6),
            (72, 80, 12, (0x94, 0xA6, 0xAC), 0.50, 0.9),
            (86, 95, 14, (0x6E, 0x84, 0x7E), 0.30, 1.3),
            (101, 106, 9, (0x4E, 0x68, 0x56), 0.16, 1.8),
        ]
        for i, (yl, yr, rough, colour, fade, scale) in enumerate(layers):
            line = self.ridge(150, 545, yl, yr, rough, 100 + i)
            mask = Image.new("L", (w, h), 0)
            ImageDraw.Draw(mask).polygon(line + [(w, h), (150 * s, h)], fill=255)
            # Canopy far away is a fine bumpy mottle; gullies run down the slopes.
            k = scale
            canopy = self.fbm(w, h, 210 + i, cells=(int(6 * k) or 1, int(3 * k) or 1, 2, 1), contrast=1.4)
            gully = self.fbm(w, h, 220 + i, cells=(int(40 * k), int(20 * k), int(10 * k)), stretch=2.5, contrast=2.2)
            height = Image.blend(gully, canopy, 0.45)
            shade = Image.blend(Image.new("L", (w, h), 128), self.relief(height, 1.6 * k), 1.0 - fade)
            tex = self.modulate(Image.new("RGB", (w, h), colour), shade, 0.62, 1.3)
            # Mist gathers low in the valley between the ridges.
            fog = Image.new("L", (w, h), 0)
            fd = ImageDraw.Draw(fog)
            top = min(y for _, y in line)
            for y in range(int(top), h):
                fd.line([(0, y), (w, y)], fill=int(min(215, max(0, (y - top - 12 * s) * 3.2 / s))))
            fog = ImageChops.multiply(fog, self.fbm(w, h, 230 + i, cells=(120, 60, 30), stretch=0.3, contrast=1.5)
                                      .point(lambda v: min(255, v + 90)))
            tex = Image.composite(Image.new("RGB", (w, h), self.HAZE), tex, fog)
            img.paste(tex, mask=mask.filter(ImageFilter.GaussianBlur(0.6)))

    def valley(self, img):
        """The valley floor far below: fields and woods dissolving into haze."""
        s, w, h = self.S, self.w, self.h
        fields = self.fbm(w, h, 300, cells=(30, 15, 8), stretch=0.4, contrast=3.0)
        woods = Image.new("RGB", (w, h), (0x58, 0x6E, 0x5C))
        meadow = Image.new("RGB", (w, h), (0x98, 0xA4, 0x84))
        floor = Image.composite(meadow, woods, fields.point(lambda v: 255 if v > 150 else 0).filter(ImageFilter.GaussianBlur(1.2)))
        floor = self.modulate(floor, self.relief(self.fbm(w, h, 301, cells=(4, 2, 1)), 2.0), 0.8, 1.15)
        # Farther up the picture is farther away: more haze.
        hz = Image.new("L", (w, h), 0)
        hd = ImageDraw.Draw(hz)
        for y in range(h):
            hd.line([(0, y), (w, y)], fill=int(max(60, min(210, 210 - (y - 112 * s) * 3.0 / s))))
        floor = Image.composite(Image.new("RGB", (w, h), self.HAZE), floor, hz)
        line = self.ridge(150, 545, 111, 108, 3, 302)
        mask = Image.new("L", (w, h), 0)
        ImageDraw.Draw(mask).polygon(line + [(w, h), (150 * s, h)], fill=255)
        img.paste(floor, mask=mask.filter(ImageFilter.GaussianBlur(3 * s)))

    def tree(self, d, md, X, Y, r, c, rng, conifer):
        """One crown standing on (X, Y): a dark body covered in leaf clumps, lit up and to the right."""
        shadow = mix(c, (0x08, 0x0C, 0x08), 0.55)
        dark = mix(c, (0, 0, 0), 0.38)
        lit = mix(c, (0xE0, 0xE4, 0xA0), 0.3)
        # The crown's own shadow falls down and to the left onto what lies behind it.
        d.ellipse((X - r * 1.5, Y - r * 1.1, X + r * 0.2, Y + r * 0.45), fill=shadow)
        clumps = min(70, 3 + int(r * r / (self.S * self.S) * 0.8))
        if conifer:
            hgt = r * rng.uniform(2.2, 3.4)
            tiers = rng.randint(4, 7)
            right, leftside = [], []
            for k in range(1, tiers + 1):
                t = k / tiers
                y = Y - hgt + t * hgt
                dy = hgt / tiers * 0.35
                half = r * (0.12 + 0.8 * t) * rng.uniform(0.75, 1.2)
                right += [(X + half, y), (X + half * 0.5, y - dy)]
                half = r * (0.12 + 0.8 * t) * rng.uniform(0.75, 1.2)
                leftside += [(X - half, y), (X - half * 0.5, y - dy)]
            top = (X + rng.uniform(-0.08, 0.08) * r, Y - hgt - r * 0.25)
            outline = [top] + right + [(X, Y + r * 0.05)] + list(reversed(leftside))
            d.polygon(outline, fill=dark)
            if md is not None:
                md.polygon(outline, fill=255)
            # Drooping sprays of needles, brighter on the sunny side and towards the tip.
            for _ in range(clumps):
                t = rng.random() ** 0.8
                u = rng.uniform(-1, 1)
                cx, cy = X + u * r * (0.1 + 0.75 * t), Y - hgt + t * hgt
                light = max(0.0, min(1.0, 0.45 + 0.45 * u + 0.2 * (1 - t) + rng.uniform(-0.25, 0.25)))
                rr = r * rng.uniform(0.1, 0.2)
                d.ellipse((cx - rr * 1.4, cy - rr * 0.6, cx + rr * 1.4, cy + rr * 0.5), fill=mix(dark, lit, light))
        else:
            blobs = [(rng.uniform(-0.55, 0.55) * r, rng.uniform(-1.5, -0.4) * r, r * rng.uniform(0.4, 0.7))
                     for _ in range(rng.randint(4, 8))]
            for ox, oy, rr in blobs:
                box = (X + ox - rr, Y + oy - rr, X + ox + rr, Y + oy + rr * 0.9)
                d.ellipse(box, fill=dark)
                if md is not None:
                    md.ellipse(box, fill=255)
            # Leaf clumps: each blob is brightest on its upper right.
            for _ in range(clumps):
                ox, oy, rr = blobs[rng.randrange(len(blobs))]
                a = rng.uniform(0, 2 * math.pi)
                q = rng.random() ** 0.6
                dx, dy = math.cos(a) * q, math.sin(a) * q
                light = max(0.0, min(1.0, 0.45 + 0.4 * dx - 0.4 * dy + 0.15 * (-oy / r - 0.9) + rng.uniform(-0.2, 0.2)))
                cx, cy = X + ox + dx * rr * 0.8, Y + oy + dy * rr * 0.75
                cr = rr * rng.uniform(0.22, 0.38)
                d.ellipse((cx - cr, cy - cr, cx + cr, cy + cr * 0.85), fill=mix(dark, lit, light))

    def forest(self, w, h, spots, seed, background):
        """Crowns at the given (x, y, r, colour, conifer) spots, back to front, with leaf texture."""
        layer = Image.new("RGB", (w, h), background)
        crowns = Image.new("L", (w, h), 0)
        ld, cd = ImageDraw.Draw(layer), ImageDraw.Draw(crowns)
        rng = random.Random(seed)
        for x, y, r, c, conifer in sorted(spots, key=lambda p: p[1]):
            self.tree(ld, cd, x, y, r, c, rng, conifer)
        leaves = self.relief(self.fbm(w, h, seed + 1, cells=(3, 2, 1), contrast=1.6), 2.5)
        return self.modulate(layer, leaves, 0.78, 1.18), crowns

    def treetops(self, img, rightp):
        """Crowns of the trees that grow below the wall, down the valley side."""
        s, w, h = self.S, self.w, self.h
        rng = random.Random(7)
        # Below the wall the slope drops away, so the crowns start a little under its line
        # and leave the valley open further right.
        edge = [(x, y + 3 * s) for (x, y), z in zip(rightp, self.zs) if z < 60]
        region = Image.new("L", (w, h), 0)
        ImageDraw.Draw(region).polygon(edge + [(w, 146 * s), (w, h), (edge[0][0], h)], fill=255)
        greens = [(0x2C, 0x4A, 0x24), (0x36, 0x56, 0x2A), (0x24, 0x3C, 0x22), (0x4A, 0x64, 0x30),
                  (0x1E, 0x30, 0x1C), (0x56, 0x6C, 0x34), (0x30, 0x44, 0x2C)]
        spots = []
        for i in range(2600):
            y = (136 + (i / 2600) ** 1.25 * 250) * s
            x = rng.uniform(140, 560) * s
            if not region.getpixel((min(w - 1, int(x)), min(h - 1, int(y)))):
                continue
            near = max(0.0, (y / s - 130) / 230)
            r = (2.2 + 11 * near ** 1.5) * s * rng.lognormvariate(0, 0.33)
            c = mix(rng.choice(greens), self.HAZE, max(0.0, 0.2 - near * 0.4))
            spots.append((x, y, r, c, rng.random() < 0.6))
        layer, crowns = self.forest(w, h, spots, 8, (0x14, 0x1E, 0x12))
        # The far end of this slope lies well out over the valley, deep in its haze.
        veil = Image.new("L", (w, h), 0)
        vd = ImageDraw.Draw(veil)
        for y in range(h):
            vd.line([(0, y), (w, y)], fill=int(255 * max(0.0, 0.55 - max(0.0, y / s - 128) / 110)))
        layer = Image.composite(Image.new("RGB", (w, h), self.HAZE), layer, veil)
        # Crowns rise above the line where the slope falls away; the ground between them is dark.
        img.paste(layer, mask=ImageChops.lighter(region, crowns).filter(ImageFilter.GaussianBlur(0.8 * s)))

    def hillside(self, img, left, zs):
        """The steep wooded slope above the road on the left, with bare rock cuts."""
        s, w, h = self.S, self.w, self.h
        far_x, far_y = left[-1]
        top = self.ridge(-5, far_x / s + 40, 6, far_y / s - 8, 10, 11)
        poly = top + [(far_x + 40 * s, far_y)] + list(reversed(left)) + [(-10, h), (-10, 0)]
        mask = Image.new("L", (w, h), 0)
        ImageDraw.Draw(mask).polygon(poly, fill=255)
        rng = random.Random(13)
        vx, vy = far_x / s, far_y / s
        greens = [(0x26, 0x3E, 0x20), (0x30, 0x4C, 0x26), (0x3C, 0x56, 0x2A), (0x22, 0x34, 0x1E),
                  (0x4A, 0x60, 0x34), (0x5A, 0x6A, 0x36), (0x2E, 0x40, 0x30)]
        spots = []
        for i in range(9000):
            x, y = rng.uniform(-10, vx + 40), rng.uniform(-8, 300)
            if not mask.getpixel((max(0, min(w - 1, int(x * s))), max(0, min(h - 1, int(y * s))))):
                continue
            dist = math.hypot(x - vx, (y - vy) * 1.3)
            near = min(1.0, dist / 320)
            r = (1.0 + 6.5 * near ** 1.3) * s * rng.lognormvariate(0, 0.3)
            c = mix(rng.choice(greens), self.HAZE, max(0.0, 0.6 - near * 0.85))
            spots.append((x * s, y * s, r, c, rng.random() < 0.65))
        layer, crowns = self.forest(w, h, spots, 14, (0x16, 0x22, 0x12))
        # The slope is furrowed by gullies running down it; their sunny sides are brighter.
        gullies = self.fbm(w, h, 15, cells=(120, 60, 30), stretch=2.2, contrast=2.0)
        layer = self.modulate(layer, self.relief(gullies, 6.0, 6), 0.7, 1.25)
        img.paste(layer, mask=ImageChops.lighter(mask, ImageChops.multiply(crowns, self.near_top(top))))

        # Rock cuts: near-vertical faces blasted out of the slope beside the road.
        for z0, z1, height, seed in ((11, 21, 3.0, 31), (29, 47, 4.6, 32), (66, 96, 6.5, 33)):
            self.rock_cut(img, mask, z0, z1, height, seed)

    def near_top(self, top):
        """A band along the hillside's skyline where crowns may stand out against the sky."""
        band = Image.new("L", (self.w, self.h), 0)
        ImageDraw.Draw(band).line(top, fill=255, width=int(14 * self.S))
        return band

    def rock_cut(self, img, mask, z0, z1, height, seed):
        s, w, h = self.S, self.w, self.h
        rng = random.Random(seed)
        base, top_edge = [], []
        wander = 0.0
        z = z0
        while z <= z1:
            x = self.centre(z) - 4.3
            base.append(self.project(x, z, 0))
            wander = 0.8 * wander + rng.uniform(-0.35, 0.35)
            hh = height * (0.55 + 0.45 * math.sin((z - z0) / (z1 - z0) * math.pi)) + wander
            top_edge.append((self.project(x - 1.2, z, hh), x, z, hh))
            z *= 1.02
        face = Image.new("L", (w, h), 0)
        ImageDraw.Draw(face).polygon(base + [p for p, *_ in reversed(top_edge)], fill=255)
        face = ImageChops.multiply(face, mask)
        zc = (z0 + z1) / 2
        t = self.haze(zc) * 1.5
        k = 16.0 / zc
        # Blasted rock: blocky, split by near-vertical joints, lit on its up-right facets.
        blocks = self.fbm(w, h, seed, cells=tuple(max(1, int(c * k)) for c in (40, 20, 10, 5)), stretch=1.8, contrast=2.4)
        blocks = blocks.point(lambda v: (v // 36) * 36).filter(ImageFilter.GaussianBlur(max(0.6, 1.6 * k)))
        grain = self.fbm(w, h, seed + 5, cells=(3, 2, 1), contrast=1.5)
        height_map = Image.blend(blocks, grain, 0.25)
        stone = Image.composite(Image.new("RGB", (w, h), (0xC8, 0xC0, 0xB0)), Image.new("RGB", (w, h), (0x8A, 0x84, 0x78)),
                                self.fbm(w, h, seed + 7, cells=(int(30 * k) or 1, int(12 * k) or 1, 4), contrast=1.8))
        rock = self.modulate(stone, self.relief(height_map, 3.5, max(1, int(2 * k))), 0.5, 1.25)
        rd = ImageDraw.Draw(rock)
        crack = (0x3A, 0x34, 0x2E)
        # Bedding planes run level along the cut, so perspective bends them towards the far end.
        for _ in range(int(5 + height)):
            hh = rng.uniform(0.3, height * 0.95)
            pts, zz = [], z0
            while zz <= z1:
                pts.append(self.project(self.centre(zz) - 4.3 - 1.2 * hh / height, zz, hh + rng.uniform(-0.06, 0.06)))
                zz *= 1.03
            rd.line(pts, fill=crack, width=max(1, int(0.5 * s * 16 / zc)))
        # Drill marks and joints run down the face.
        for _ in range(int(40 * (z1 - z0) / zc)):
            zz = rng.uniform(z0, z1)
            x = self.centre(zz) - 4.3
            a = self.project(x - 1.0, zz, rng.uniform(2, height))
            b = self.project(x - 0.2, zz * rng.uniform(0.98, 1.02), rng.uniform(0, 1.5))
            rd.line([a, b], fill=crack, width=max(1, int(1.0 * s * 10 / zz)))
        # Overhangs shade the top of the face, and rain stains streak down from them.
        stain = self.fbm(w, h, seed + 9, cells=(max(1, int(6 * k)), 2), stretch=8.0, contrast=2.5)
        rock = Image.composite(self.modulate(rock, Image.new("L", (w, h), 0), 0.72, 1.0), rock, stain.point(lambda v: max(0, v - 140) * 2))
        top_shade = Image.new("L", (w, h), 0)
        ImageDraw.Draw(top_shade).line([p for p, *_ in top_edge], fill=200, width=int(max(2, 10 * k) * s))
        rock = Image.composite(self.modulate(rock, Image.new("L", (w, h), 0), 0.55, 1.0), rock, top_shade.filter(ImageFilter.GaussianBlur(3 * k * s)))
        rock = Image.blend(rock, Image.new("RGB", (w, h), self.HAZE), min(0.7, t))
        img.paste(rock, mask=face.filter(ImageFilter.GaussianBlur(0.5 * s)))
        # Scree at the foot of the cut, and shrubs hanging over its top edge.
        d = ImageDraw.Draw(img)
        for _ in range(int(300 * (z1 - z0) / zc)):
            zz = rng.uniform(z0, z1)
            px, py = self.project(self.centre(zz) - 4.3 + rng.uniform(0, 0.5) ** 2, zz, rng.uniform(0, 0.25))
            r = max(0.6, 0.06 * self.F * s / zz * rng.uniform(0.4, 1.2))
            c = mix(rng.choice([(0x9A, 0x94, 0x88), (0x70, 0x6A, 0x62), (0xB4, 0xAE, 0xA0)]), self.HAZE, min(0.7, t))
            d.ellipse((px - r, py - r * 0.7, px + r, py + r * 0.5), fill=c)
        greens = [(0x2A, 0x44, 0x22), (0x3A, 0x54, 0x2A), (0x22, 0x36, 0x1C)]
        for (px, py), x, zz, hh in top_edge:
            for _ in range(3):
                r = 0.22 * self.F * s / zz * rng.uniform(0.5, 1.0)
                c = mix(rng.choice(greens), self.HAZE, min(0.7, t))
                self.tree(d, None, px + rng.uniform(-1, 1) * r, py + rng.uniform(0, 0.8) * r, r, c, rng, rng.random() < 0.3)

    def road(self, img, zs):
        s, w, h = self.S, self.w, self.h
        d = ImageDraw.Draw(img)

        def strip(md, off0, off1, fill, za, zb):
            ca, cb = self.centre(za), self.centre(zb)
            md.polygon([self.project(ca + off0, za), self.project(ca + off1, za),
                        self.project(cb + off1, zb), self.project(cb + off0, zb)], fill=fill)

        # A gravel shoulder between the asphalt and the foot of the slope.
        gravel = self.textured(None, (0x6A, 0x64, 0x5A), (0x9C, 0x96, 0x8A), 40, cells=(6, 3, 2, 1))
        gmask = Image.new("L", (w, h), 0)
        gd = ImageDraw.Draw(gmask)
        for za, zb in zip(zs, zs[1:]):
            strip(gd, -4.5, -3.8, 255, za, zb)
        img.paste(gravel, mask=gmask)

        # Asphalt: fine aggregate, repair patches and a worn, darker track in each lane.
        aggregate = self.fbm(w, h, 41, cells=(2, 1), contrast=1.6)
        asphalt = self.modulate(Image.new("RGB", (w, h), (0x5C, 0x5D, 0x60)), aggregate, 0.82, 1.16)
        patches = self.fbm(w, h, 42, cells=(60, 30, 15), stretch=0.25, contrast=3.0).point(lambda v: 70 if v > 170 else 0)
        asphalt = Image.composite(Image.new("RGB", (w, h), (0x3E, 0x40, 0x44)), asphalt, patches.filter(ImageFilter.GaussianBlur(1)))
        mask = Image.new("L", (w, h), 0)
        md = ImageDraw.Draw(mask)
        for za, zb in zip(zs, zs[1:]):
            strip(md, -3.9, 3.9, 255, za, zb)
        img.paste(asphalt, mask=mask)
        # Distance fades the asphalt into the haze.
        hz = Image.new("L", img.size, 0)
        hd = ImageDraw.Draw(hz)
        for za, zb in zip(zs, zs[1:]):
            t = self.haze(za)
            if t >= 0.05:
                strip(hd, -4.5, 3.9, int(255 * t * 0.9), za, zb)
        img.paste(self.HAZE, mask=hz)

        # Tyre tracks darken each lane; the asphalt is cracked along the edges.
        tracks = Image.new("L", img.size, 0)
        tdraw = ImageDraw.Draw(tracks)
        for off in (-2.6, -1.0, 1.0, 2.6):
            for za, zb in zip(zs, zs[1:]):
                strip(tdraw, off - 0.35, off + 0.35, int(45 * (1 - self.haze(za))), za, zb)
        img.paste((0x2C, 0x2C, 0x30), mask=tracks.filter(ImageFilter.GaussianBlur(2 * s)))
        rng = random.Random(43)
        for _ in range(70):
            z = 5.5 * 1.035 ** rng.uniform(0, 50)
            off = rng.choice((-1, 1)) * rng.uniform(3.0, 3.8)
            pts = []
            for k in range(6):
                pts.append(self.project(self.centre(z) + off + rng.uniform(-0.1, 0.1), z))
                z *= rng.uniform(1.01, 1.04)
            d.line(pts, fill=mix((0x2A, 0x2A, 0x2C), self.HAZE, self.haze(z)), width=max(1, int(0.6 * s * 10 / z)))

        # Paint, worn a little where the wheels cross it.
        wear = self.fbm(w, h, 44, cells=(4, 2, 1), contrast=2.0).point(lambda v: 255 if v > 60 else 120)
        paint = img.copy()
        pd = ImageDraw.Draw(paint)
        for za, zb in zip(zs, zs[1:]):
            t = self.haze(za) * 0.9
            for off, width, colour in ((-0.17, 0.12, (0xE8, 0xBC, 0x2C)), (0.17, 0.12, (0xE8, 0xBC, 0x2C)),
                                       (-3.45, 0.15, (0xEC, 0xEC, 0xE6)), (3.45, 0.15, (0xEC, 0xEC, 0xE6))):
                strip(pd, off - width / 2, off + width / 2, mix(colour, self.HAZE, t), za, zb)
        img.paste(paint, mask=wear)

        # The wall's foot throws a narrow shadow across the road edge.
        foot = Image.new("L", img.size, 0)
        fd = ImageDraw.Draw(foot)
        for za, zb in zip(zs, zs[1:]):
            if za < 60:
                strip(fd, 3.55, 4.0, int(110 * (1 - self.haze(za))), za, zb)
        img.paste((0x18, 0x18, 0x1A), mask=foot.filter(ImageFilter.GaussianBlur(1.5 * s)))

    def wall(self, img):
        """Low wall of dark rubble stone along the right edge of the road, near the camera.

        It is the parapet of a retaining wall: the camera looks down at its cap and at its
        outer, sunlit face, which goes on below the road until the slope and the trees hide it.
        """
        s, w, h = self.S, self.w, self.h
        rng = random.Random(51)
        HEIGHT, TOP, FOOT, Z0, Z1 = 0.8, 0.4, -0.5, 4.6, 60.0
        X = lambda z: self.centre(z) + 4.0
        OUT = lambda z: X(z) + TOP
        face = Image.new("RGB", (w, h), (0x6A, 0x66, 0x5E))
        fd = ImageDraw.Draw(face)
        mask = Image.new("L", (w, h), 0)
        md = ImageDraw.Draw(mask)
        z = Z0
        while z < Z1:
            zb = z * 1.03
            t = self.haze(z)
            quad = [self.project(OUT(z), z, FOOT), self.project(OUT(zb), zb, FOOT),
                    self.project(OUT(zb), zb, HEIGHT), self.project(OUT(z), z, HEIGHT)]
            md.polygon(quad, fill=255)
            fd.polygon(quad, fill=mix((0x78, 0x74, 0x6A), self.HAZE, t))
            inner = [self.project(X(z), z, 0), self.project(X(zb), zb, 0), self.project(X(zb), zb, HEIGHT), self.project(X(z), z, HEIGHT)]
            md.polygon(inner, fill=255)
            fd.polygon(inner, fill=mix((0x30, 0x2E, 0x2A), self.HAZE, t))
            cap = [self.project(X(z), z, HEIGHT), self.project(X(zb), zb, HEIGHT),
                   self.project(OUT(zb), zb, HEIGHT), self.project(OUT(z), z, HEIGHT)]
            md.polygon(cap, fill=255)
            fd.polygon(cap, fill=mix((0x6A, 0x66, 0x5C), self.HAZE, t))
            z = zb

        stones = [(0x3A, 0x38, 0x36), (0x2E, 0x2C, 0x2A), (0x4A, 0x46, 0x40), (0x42, 0x3A, 0x32),
                  (0x34, 0x36, 0x38), (0x52, 0x4C, 0x44), (0x28, 0x28, 0x28), (0x46, 0x40, 0x3A)]

        def stone(points, colour, t):
            """One rough stone: a shadowed rim, the body, and a sunlit upper right face."""
            poly = [self.project(*p) for p in points]
            body = mix(colour, self.HAZE, t)
            n = len(poly)
            cx = sum(p[0] for p in poly) / n
            cy = sum(p[1] for p in poly) / n
            # The lower left of each stone is in its own shade, the upper right catches the sun.
            fd.polygon(poly, fill=mix(body, (0, 0, 0), 0.35))
            fd.polygon([(px - (px - cx) * 0.08 + 0.6 * self.S, py - (py - cy) * 0.12 - 0.8 * self.S) for px, py in poly], fill=body)
            sun = [(cx + (px - cx) * 0.55 + abs(px - cx) * 0.15, cy + (py - cy) * 0.4 - abs(py - cy) * 0.35) for px, py in poly]
            fd.polygon(sun, fill=mix(body, (0xE8, 0xE2, 0xD0), rng.uniform(0.12, 0.26)))

        # Courses of rough stones of uneven length and height, laid with thick joints.
        u = FOOT
        while u < HEIGHT - 0.04:
            ch = min(HEIGHT - u, rng.uniform(0.13, 0.27))
            z = Z0 * rng.uniform(0.96, 1.0)
            while z < Z1:
                ln = rng.uniform(0.2, 0.7) * (1 + z / 80)
                za, zb = z + 0.035, z + ln - 0.035
                j = lambda k=1.0: rng.uniform(-0.025, 0.025) * k
                lo, hi = u + 0.025, u + ch - 0.025
                mid = (lo + hi) / 2
                pts = [(za + abs(j(2)), mid + j(2)), (za + ln * 0.12, hi + j()), (zb - ln * 0.18, hi + j()),
                       (zb + j(), mid + j(2)), (zb - ln * 0.12, lo + j()), (za + ln * 0.2, lo + j())]
                stone([(OUT(zz), zz, up) for zz, up in pts], rng.choice(stones), self.haze(z))
                z += ln
            u += ch
        # Flat cap stones face the sky and are the brightest part of the wall.
        z = Z0
        while z < Z1:
            ln = rng.uniform(0.3, 0.75) * (1 + z / 80)
            za, zb = z + 0.04, z + ln - 0.04
            e = lambda: rng.uniform(0.015, 0.07)
            pts = [(X(za) + e(), za + e(), HEIGHT), (X(zb) + e(), zb - e(), HEIGHT),
                   ((X(zb) + OUT(zb)) / 2, zb + rng.uniform(-0.06, 0.06), HEIGHT),
                   (OUT(zb) - e(), zb - e(), HEIGHT), (OUT(za) - e(), za + e(), HEIGHT),
                   ((X(za) + OUT(za)) / 2, za + rng.uniform(-0.06, 0.06), HEIGHT)]
            c = mix(rng.choice(stones), (0x9C, 0x98, 0x8E), rng.uniform(0.25, 0.5))
            fd.polygon([self.project(*p) for p in pts], fill=mix(c, self.HAZE, self.haze(z)))
            z += ln
        grit = self.relief(self.fbm(w, h, 52, cells=(3, 2, 1), contrast=1.8), 2.5)
        face = self.modulate(face, grit, 0.8, 1.15)
        # Moss in the joints, and the slope's shade creeping up the foot of the wall.
        moss = self.fbm(w, h, 53, cells=(20, 10, 5, 2), contrast=2.5).point(lambda v: max(0, v - 170) * 2)
        face = Image.composite(Image.new("RGB", (w, h), (0x4A, 0x56, 0x32)), face, moss)
        foot = Image.new("L", (w, h), 0)
        ImageDraw.Draw(foot).line([self.project(OUT(z), z, FOOT) for z in self.zs if z < Z1], fill=230, width=int(16 * s))
        face = Image.composite(Image.new("RGB", (w, h), (0x14, 0x1C, 0x12)), face, foot.filter(ImageFilter.GaussianBlur(8 * s)))
        img.paste(face, mask=mask.filter(ImageFilter.GaussianBlur(0.4 * s)))

    def cars_and_sign(self, img):
        s = self.S
        d = ImageDraw.Draw(img)

        def car(x, z, width, height, length, colour, toward):
            """A car in its lane, seen from behind or from ahead, lit from the upper right."""
            t = self.haze(z)
            body = mix(colour, self.HAZE, t)
            x0, y0 = self.project(x - width / 2, z, 0.15)
            x1, _ = self.project(x + width / 2, z, 0.15)
            _, yg = self.project(x, z, 0)
            _, yt = self.project(x, z, height)
            _, yr = self.project(x, z, height * 0.58)
            xs0, ys0 = self.project(x - width / 2, z + length, 0.15)
            xs1, yst = self.project(x - width / 2, z + length, height * 0.58)
            bw = x1 - x0
            # Shadow on the road, then the side that faces the camera's left, the end, cabin and glass.
            d.ellipse((x0 - bw * 0.2, yg - (yg - yt) * 0.15, x1 + bw * 0.05, yg + (yg - yt) * 0.12),
                      fill=mix((0x1C, 0x1C, 0x1E), self.HAZE, t))
            d.polygon([(x0, y0), (xs0, ys0), (xs1, yst), (x0, yr)], fill=mix(body, (0, 0, 0), 0.4))
            for wx in (x0 + bw * 0.08, x1 - bw * 0.26):
                d.rectangle((wx, y0 - (yg - yt) * 0.05, wx + bw * 0.18, yg), fill=mix((0x14, 0x14, 0x14), self.HAZE, t))
            d.rounded_rectangle((x0, yr, x1, y0), radius=max(1, bw * 0.08), fill=body)
            cw = bw * 0.14
            d.polygon([(x0 + cw * 0.5, yr), (x0 + cw * 1.1, yt), (x1 - cw * 1.1, yt), (x1 - cw * 0.5, yr)],
                      fill=mix(body, (0xFF, 0xFF, 0xFF), 0.15))
            glass = [(x0 + cw * 0.9, yr - (yr - yt) * 0.08), (x0 + cw * 1.35, yt + (yr - yt) * 0.15),
                     (x1 - cw * 1.35, yt + (yr - yt) * 0.15), (x1 - cw * 0.9, yr - (yr - yt) * 0.08)]
            d.polygon(glass, fill=mix((0x22, 0x2A, 0x34), self.HAZE, t))
            # The sky in the glass.
            d.polygon(glass[1:3] + [(glass[2][0] - cw, glass[2][1] + (yr - yt) * 0.25), (glass[1][0] + cw, glass[1][1] + (yr - yt) * 0.2)],
                      fill=mix((0x80, 0x8C, 0x98), self.HAZE, t))
            d.line([(x0 + 1, yr), (x1 - 1, yr)], fill=mix(body, (0xFF, 0xFF, 0xFF), 0.35), width=max(1, int(bw * 0.04)))
            lamp = (0xC8, 0x20, 0x14) if not toward else (0xF0, 0xEE, 0xD8)
            ly0, ly1 = y0 - (y0 - yt) * 0.3, y0 - (y0 - yt) * 0.19
            d.rectangle((x0 + bw * 0.03, ly0, x0 + bw * 0.2, ly1), fill=mix(lamp, self.HAZE, t))
            d.rectangle((x1 - bw * 0.2, ly0, x1 - bw * 0.03, ly1), fill=mix(lamp, self.HAZE, t))

        # Drawn far to near.
        car(self.centre(95) - 1.7, 95, 1.8, 1.5, 4.2, (0xE8, 0xE8, 0xE4), False)
        car(self.centre(62) + 1.8, 62, 1.8, 1.45, 4.2, (0x9A, 0x18, 0x14), True)
        car(self.centre(40) - 1.8, 40, 1.85, 1.5, 4.4, (0x20, 0x36, 0x70), False)

        # Yellow diamond warning sign on a post at the roadside.
        z = 27.0
        x = self.centre(z) - 4.6
        t = self.haze(z)
        px, pb = self.project(x, z, 0)
        _, pt = self.project(x, z, 2.4)
        half = 0.45 * self.F * s / z
        pw = max(1, int(0.08 * self.F * s / z))
        d.line([(px, pb), (px, pt)], fill=mix((0x70, 0x70, 0x74), self.HAZE, t), width=pw)
        d.line([(px + pw * 0.4, pb), (px + pw * 0.4, pt)], fill=mix((0xA8, 0xA8, 0xAC), self.HAZE, t), width=max(1, pw // 2))
        # Its shadow on the slope behind.
        d.polygon([(px - half * 0.3, pt - half), (px + half * 0.7, pt), (px - half * 0.3, pt + half), (px - half * 1.3, pt)],
                  fill=mix((0x10, 0x14, 0x10), self.HAZE, t))
        diamond = [(px, pt - half), (px + half, pt), (px, pt + half), (px - half, pt)]
        d.polygon(diamond, fill=mix((0x20, 0x20, 0x20), self.HAZE, t))
        inner = [(px, pt - half * 0.85), (px + half * 0.85, pt), (px, pt + half * 0.85), (px - half * 0.85, pt)]
        d.polygon(inner, fill=mix((0xF4, 0xC8, 0x10), self.HAZE, t))
        d.polygon([inner[0], inner[1], (px, pt)], fill=mix((0xFC, 0xDA, 0x40), self.HAZE, t))
        # A bend symbol on it.
        d.line([(px - half * 0.2, pt + half * 0.45), (px - half * 0.2, pt), (px + half * 0.25, pt - half * 0.35)],
               fill=mix((0x10, 0x10, 0x10), self.HAZE, t), width=max(1, int(half * 0.14)))


def draw_photo():
    return Photo().draw()
