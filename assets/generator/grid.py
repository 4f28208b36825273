"""Drawing in the pixels of the scale-1 picture onto a grid `k` times finer.

Every coordinate is given as at scale 1, where an integer is a pixel's centre, as Pillow
has it. At k = 1 each call is the very Pillow call the pictures were first drawn with, so
their bytes stay; at k = 2 a pixel becomes a 2 by 2 block, a line of width w is 2w wide,
a text is set at twice the size, and a slanted edge is drawn anew at the finer grid
rather than blown up from the coarse one.
"""

from PIL import ImageDraw

from .fonts import font


class Grid:
    def __init__(self, img, k=1):
        assert k in (1, 2), k
        self.d, self.k = ImageDraw.Draw(img), k

    # The fine pixels of coarse pixel v run from block(v) to block(v) + k - 1.
    def block(self, v):
        return self.k * v

    def centre(self, v):
        return self.k * v + (self.k - 1) / 2

    def box(self, box):
        x0, y0, x1, y1 = box
        k = self.k
        return (k * x0, k * y0, k * x1 + k - 1, k * y1 + k - 1)

    def rectangle(self, box, fill=None, outline=None):
        if self.k == 1:
            return self.d.rectangle(box, fill=fill, outline=outline)
        self.d.rectangle(self.box(box), fill=fill, outline=outline, width=self.k)

    def ellipse(self, box, fill=None, outline=None):
        if self.k == 1:
            return self.d.ellipse(box, fill=fill, outline=outline)
        self.d.ellipse(self.box(box), fill=fill, outline=outline, width=self.k)

    def point(self, xy, fill):
        if self.k == 1:
            return self.d.point(xy, fill=fill)
        x, y = xy
        self.rectangle((x, y, x, y), fill=fill)

    def line(self, pts, fill, width=None, joint=None):
        """A polyline; width None is Pillow's thin line, one pixel at scale 1."""
        if self.k == 1:
            kw = {} if width is None else {"width": width}
            if joint:
                kw["joint"] = joint
            return self.d.line(pts, fill=fill, **kw)
        if width is not None and width > 1:
            # Wide strokes (the freehand arrow) are not pixel-aligned anyway.
            self.d.line([(self.centre(x), self.centre(y)) for x, y in pts], fill=fill,
                        width=self.k * width, joint=joint)
            return
        for a, b in zip(pts, pts[1:]):
            self.segment(a, b, fill)
        if len(pts) == 1:
            self.point(pts[0], fill)

    def segment(self, a, b, fill):
        """A thin segment from pixel a to pixel b, both ends included, at the fine grid."""
        (ax, ay), (bx, by) = (tuple(int(v) for v in p) for p in (a, b))
        if ax == bx or ay == by:
            self.rectangle((min(ax, bx), min(ay, by), max(ax, bx), max(ay, by)), fill=fill)
            return
        # A slanted one is the path its end block sweeps from a to b, so that neighbouring
        # segments tile as their coarse pixels do.
        if bx < ax:
            ax, ay, bx, by = bx, by, ax, ay
        e = self.k - 1
        ax, ay, bx, by = (self.block(v) for v in (ax, ay, bx, by))
        if by > ay:
            swept = [(ax, ay), (ax + e, ay), (bx + e, by), (bx + e, by + e), (bx, by + e), (ax, ay + e)]
        else:
            swept = [(ax, ay), (ax, ay + e), (ax + e, ay + e), (bx + e, by + e), (bx + e, by), (bx, by)]
        self.d.polygon(swept, fill=fill)

    def polygon(self, pts, fill=None, outline=None):
        if self.k == 1:
            return self.d.polygon(pts, fill=fill, outline=outline)
        # Pillow's polygon covers the pixels its edges pass through; so does its fine copy.
        fine = [(self.centre(x), self.centre(y)) for x, y in pts]
        if fill is not None:
            self.d.polygon(fine, fill=fill)
        edge = outline if outline is not None else fill
        ring = [(int(round(x)), int(round(y))) for x, y in pts]
        for a, b in zip(ring, ring[1:] + ring[:1]):
            self.segment(a, b, edge)

    def text(self, xy, s, face, size, fill):
        x, y = xy
        self.d.text((self.k * x, self.k * y), s, font=font(face, self.k * size), fill=fill)

    def textlength(self, s, face, size):
        """The text's advance in scale-1 pixels (a fraction at a finer grid)."""
        return self.d.textlength(s, font=font(face, self.k * size)) / self.k
