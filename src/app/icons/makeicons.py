#!/usr/bin/env python3
"""Draws the main window's icons (32 x 32, one .ico each) from a few strokes.

Run from this folder after changing a drawing: python3 makeicons.py
"""
import math
import struct
import zlib

SIZE = 32
SUB = 4  # subsamples per pixel and axis

BLUE = (0x1f, 0x5f, 0xb0)
DARK = (0x33, 0x33, 0x33)
RED = (0xc8, 0x30, 0x30)
GREEN = (0x2a, 0x8a, 0x3a)
ORANGE = (0xe0, 0x80, 0x20)
GREY = (0x90, 0x90, 0x90)
LIGHT = (0xd8, 0xe6, 0xf6)


def seg_dist(px, py, x1, y1, x2, y2):
    dx, dy = x2 - x1, y2 - y1
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / length2))
    qx, qy = x1 + t * dx, y1 + t * dy
    return math.hypot(px - qx, py - qy)


def inside_poly(px, py, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


class Icon:
    def __init__(self):
        self.shapes = []

    # Each shape is (bounding box, coverage test, colour).
    def line(self, x1, y1, x2, y2, colour=DARK, w=2.0):
        box = (min(x1, x2) - w, min(y1, y2) - w, max(x1, x2) + w, max(y1, y2) + w)
        self.shapes.append((box, lambda x, y: seg_dist(x, y, x1, y1, x2, y2) <= w / 2, colour))
        return self

    def path(self, pts, colour=DARK, w=2.0, closed=False):
        pairs = list(zip(pts, pts[1:])) + ([(pts[-1], pts[0])] if closed else [])
        for (a, b) in pairs:
            self.line(a[0], a[1], b[0], b[1], colour, w)
        return self

    def rect(self, x, y, w, h, colour=DARK, stroke=2.0):
        return self.path([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], colour, stroke, True)

    def fill(self, pts, colour):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.shapes.append(((min(xs), min(ys), max(xs), max(ys)), lambda x, y: inside_poly(x, y, pts), colour))
        return self

    def frect(self, x, y, w, h, colour):
        return self.fill([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], colour)

    def circle(self, cx, cy, r, colour=DARK, stroke=2.0):
        box = (cx - r - stroke, cy - r - stroke, cx + r + stroke, cy + r + stroke)
        self.shapes.append((box, lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= stroke / 2, colour))
        return self

    def disc(self, cx, cy, r, colour):
        box = (cx - r, cy - r, cx + r, cy + r)
        self.shapes.append((box, lambda x, y: math.hypot(x - cx, y - cy) <= r, colour))
        return self

    def arrow(self, x1, y1, x2, y2, colour=DARK, w=2.0):
        self.line(x1, y1, x2, y2, colour, w)
        a = math.atan2(y2 - y1, x2 - x1)
        for s in (2.6, -2.6):
            self.line(x2, y2, x2 + 6 * math.cos(a + s), y2 + 6 * math.sin(a + s), colour, w)
        return self

    def render(self):
        pixels = bytearray(SIZE * SIZE * 4)
        for py in range(SIZE):
            for px in range(SIZE):
                r = g = b = a = 0.0
                for sy in range(SUB):
                    for sx in range(SUB):
                        x = px + (sx + 0.5) / SUB
                        y = py + (sy + 0.5) / SUB
                        colour = None
                        for (box, test, c) in self.shapes:
                            if box[0] <= x <= box[2] and box[1] <= y <= box[3] and test(x, y):
                                colour = c
                        if colour:
                            r += colour[0]
                            g += colour[1]
                            b += colour[2]
                            a += 1
                i = (py * SIZE + px) * 4
                if a:
                    pixels[i:i + 4] = bytes((int(r / a), int(g / a), int(b / a), int(255 * a / SUB / SUB)))
        return pixels


def png(pixels):
    raw = b"".join(b"\0" + bytes(pixels[y * SIZE * 4:(y + 1) * SIZE * 4]) for y in range(SIZE))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(pixels):
    data = png(pixels)
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(data), 22) + data


def page(colour=GREY):
    return Icon().path([(8, 4), (20, 4), (25, 9), (25, 28), (8, 28)], colour, 2, True).path(
        [(20, 4), (20, 9), (25, 9)], colour, 1.5)


def align(vertical, where):
    i = Icon()
    if not vertical:
        edge = {"left": 5, "center": 16, "right": 27}[where]
        i.line(edge, 3, edge, 29, RED, 2)
        for (y, w) in ((7, 18), (18, 11)):
            x = {"left": 7, "center": 16 - w / 2, "right": 25 - w}[where]
            i.frect(x, y, w, 7, BLUE)
    else:
        edge = {"top": 5, "center": 16, "bottom": 27}[where]
        i.line(3, edge, 29, edge, RED, 2)
        for (x, h) in ((7, 18), (18, 11)):
            y = {"top": 7, "center": 16 - h / 2, "bottom": 25 - h}[where]
            i.frect(x, y, 7, h, BLUE)
    return i


def star(cx, cy, r1, r2, n):
    return [(cx + (r1 if k % 2 == 0 else r2) * math.cos(math.pi * k / n - math.pi / 2),
             cy + (r1 if k % 2 == 0 else r2) * math.sin(math.pi * k / n - math.pi / 2)) for k in range(2 * n)]


def ngon(cx, cy, r, n, start=-math.pi / 2):
    return [(cx + r * math.cos(start + 2 * math.pi * k / n), cy + r * math.sin(start + 2 * math.pi * k / n))
            for k in range(n)]


def magnifier(sign):
    i = Icon().circle(13, 13, 8, DARK, 2.5).line(19, 19, 28, 28, DARK, 3.5)
    i.line(9, 13, 17, 13, BLUE, 2)
    if sign == "+":
        i.line(13, 9, 13, 17, BLUE, 2)
    return i


def port(colour, inward):
    i = Icon().rect(4, 8, 14, 16, DARK, 2)
    if inward:
        i.arrow(29, 16, 20, 16, colour, 2.5)
    else:
        i.arrow(20, 16, 29, 16, colour, 2.5)
    return i.disc(11, 16, 3, colour)


def curve(pts, steps=24):
    (x0, y0), (x1, y1), (x2, y2), (x3, y3) = pts
    out = []
    for k in range(steps + 1):
        t = k / steps
        u = 1 - t
        out.append((u ** 3 * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t ** 3 * x3,
                    u ** 3 * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t ** 3 * y3))
    return out


def serial(colour):
    return Icon().path([(4, 10), (28, 10), (24, 22), (8, 22)], DARK, 2, True).disc(10, 15, 1.6, colour).disc(
        16, 15, 1.6, colour).disc(22, 15, 1.6, colour).line(16, 22, 16, 29, colour, 2)


ICONS = {
    # drawing tools
    "select_all": Icon().fill([(8, 4), (8, 26), (13, 21), (17, 29), (20, 27), (16, 20), (23, 20)], DARK),
    "rectangle": Icon().rect(5, 8, 22, 16, BLUE, 2.5),
    "ellipse": Icon().circle(16, 16, 11, BLUE, 2.5),
    "line": Icon().line(5, 26, 27, 6, BLUE, 2.5).disc(5, 26, 2.5, DARK).disc(27, 6, 2.5, DARK),
    "polyline": Icon().path([(4, 26), (11, 8), (19, 22), (28, 6)], BLUE, 2.5),
    "polygon": Icon().path(ngon(16, 17, 12, 5), BLUE, 2.5, True),
    "spline": Icon().path(curve([(4, 26), (8, 0), (24, 32), (28, 6)]), BLUE, 2.5).disc(4, 26, 2.5, DARK).disc(
        28, 6, 2.5, DARK),
    "rotate_around": Icon().path([(16 + 10 * math.cos(a / 10), 16 + 10 * math.sin(a / 10)) for a in range(0, 50)],
                                 BLUE, 2.5).arrow(16 + 10 * math.cos(4.6), 16 + 10 * math.sin(4.6),
                                                  16 + 10 * math.cos(4.9), 16 + 10 * math.sin(4.9), BLUE, 2.5).disc(
        16, 16, 2.5, RED),
    "text": Icon().line(7, 6, 25, 6, DARK, 3).line(16, 6, 16, 27, DARK, 3).line(12, 27, 20, 27, DARK, 2),
    "trim": Icon().line(4, 16, 28, 16, GREY, 2).line(16, 4, 16, 28, BLUE, 2.5).line(20, 12, 28, 20, RED, 2).line(
        28, 12, 20, 20, RED, 2),
    "barcode": Icon().frect(5, 6, 2, 20, DARK).frect(9, 6, 1, 20, DARK).frect(12, 6, 3, 20, DARK).frect(
        17, 6, 1, 20, DARK).frect(20, 6, 2, 20, DARK).frect(24, 6, 1, 20, DARK).frect(26, 6, 2, 20, DARK),
    "outport_1": port(GREEN, False),
    "inport_1": port(ORANGE, True),
    "timer_1": Icon().circle(16, 17, 11, DARK, 2.5).line(16, 17, 16, 10, BLUE, 2.5).line(16, 17, 21, 20, BLUE,
                                                                                          2.5).line(13, 3, 19, 3,
                                                                                                    DARK, 2.5),
    "measure": Icon().fill([(3, 20), (24, 5), (29, 12), (8, 27)], LIGHT).path(
        [(3, 20), (24, 5), (29, 12), (8, 27)], DARK, 1.5, True).line(9, 16, 11, 19, DARK, 1.5).line(
        13, 13, 16, 17, DARK, 1.5).line(17, 10, 19, 13, DARK, 1.5).line(21, 7, 24, 11, DARK, 1.5),
    "zoom_window": Icon().rect(4, 4, 16, 12, GREY, 1.5).circle(19, 19, 6, DARK, 2.5).line(23, 23, 29, 29, DARK,
                                                                                           3.5),
    # files
    "new": page(DARK).line(12, 18, 21, 18, GREEN, 2).line(16.5, 13.5, 16.5, 22.5, GREEN, 2),
    "open": Icon().fill([(3, 9), (12, 9), (14, 12), (27, 12), (27, 27), (3, 27)], (0xe8, 0xc0, 0x60)).path(
        [(3, 9), (12, 9), (14, 12), (27, 12), (27, 27), (3, 27)], DARK, 1.5, True),
    "save": Icon().rect(5, 5, 22, 22, BLUE, 2.5).frect(10, 5, 12, 8, BLUE).frect(9, 18, 14, 9, LIGHT),
    "save_as": Icon().rect(5, 5, 22, 22, BLUE, 2.5).frect(10, 5, 12, 8, BLUE).line(14, 25, 28, 11, RED, 2.5),
    "close": page(DARK).line(12, 14, 21, 23, RED, 2.5).line(21, 14, 12, 23, RED, 2.5),
    "exit": Icon().path([(18, 5), (6, 5), (6, 27), (18, 27)], DARK, 2.5).arrow(12, 16, 28, 16, RED, 2.5),
    "import_image": Icon().rect(4, 6, 24, 20, DARK, 2).fill([(6, 24), (13, 14), (18, 20), (21, 16), (26, 24)],
                                                              GREEN).disc(22, 11, 2.5, ORANGE),
    "import_cad": Icon().rect(4, 4, 24, 24, GREY, 1.5).path(curve([(6, 24), (6, 8), (26, 24), (26, 8)]), BLUE,
                                                            2.5),
    # edit
    "undo": Icon().path([(16 + 9 * math.cos(a / 10), 18 + 9 * math.sin(a / 10)) for a in range(-31, 15)],
                        BLUE, 2.5).arrow(14, 9, 7, 9, BLUE, 2.5),
    "redo": Icon().path([(16 - 9 * math.cos(a / 10), 18 + 9 * math.sin(a / 10)) for a in range(-31, 15)],
                        BLUE, 2.5).arrow(18, 9, 25, 9, BLUE, 2.5),
    "copy": Icon().rect(4, 4, 15, 18, GREY, 2).frect(11, 10, 16, 19, (255, 255, 255)).rect(11, 10, 16, 19, DARK, 2),
    "paste": Icon().rect(5, 6, 20, 23, DARK, 2).frect(11, 3, 8, 6, ORANGE).frect(14, 13, 15, 16, LIGHT).rect(
        14, 13, 15, 16, BLUE, 2),
    "delete": Icon().line(7, 7, 25, 25, RED, 3.5).line(25, 7, 7, 25, RED, 3.5),
    "group": Icon().rect(3, 3, 26, 26, GREY, 1.5).rect(7, 8, 10, 8, BLUE, 2).circle(20, 20, 5, BLUE, 2),
    "ungroup": Icon().rect(4, 5, 11, 9, BLUE, 2).circle(21, 21, 6, BLUE, 2).line(20, 6, 26, 12, GREY, 1.5).line(
        6, 20, 12, 26, GREY, 1.5),
    "array": Icon().frect(4, 4, 7, 7, BLUE).frect(13, 4, 7, 7, BLUE).frect(22, 4, 7, 7, BLUE).frect(
        4, 13, 7, 7, BLUE).frect(13, 13, 7, 7, BLUE).frect(22, 13, 7, 7, BLUE).frect(4, 22, 7, 7, BLUE).frect(
        13, 22, 7, 7, BLUE).frect(22, 22, 7, 7, BLUE),
    "center": Icon().rect(5, 5, 22, 22, GREY, 1.5).line(16, 8, 16, 24, RED, 2).line(8, 16, 24, 16, RED, 2).circle(
        16, 16, 4, BLUE, 2),
    "mirror": Icon().line(16, 3, 16, 29, RED, 1.5).fill([(13, 8), (13, 24), (4, 24)], BLUE).path(
        [(19, 8), (19, 24), (28, 24)], BLUE, 2, True),
    "convert_polyline": Icon().circle(10, 16, 7, GREY, 1.5).arrow(15, 16, 20, 16, DARK, 2).path(
        [(21, 24), (21, 10), (29, 17)], BLUE, 2, True).disc(21, 24, 2, RED).disc(21, 10, 2, RED).disc(29, 17, 2,
                                                                                                      RED),
    "extract_fill": Icon().rect(4, 4, 24, 24, DARK, 2).line(4, 12, 12, 4, BLUE, 1.5).line(4, 20, 20, 4, BLUE,
                                                                                          1.5).line(
        4, 28, 28, 4, BLUE, 1.5).line(12, 28, 28, 12, BLUE, 1.5).line(20, 28, 28, 20, BLUE, 1.5),
    "weld": Icon().circle(11, 16, 7, BLUE, 2).circle(21, 16, 7, BLUE, 2).disc(16, 16, 3, ORANGE),
    # view
    "zoom_in": magnifier("+"),
    "zoom_out": magnifier("-"),
    "zoom_extents": Icon().rect(9, 9, 14, 14, BLUE, 2).arrow(8, 8, 3, 3, DARK, 2).arrow(24, 8, 29, 3, DARK, 2).arrow(
        8, 24, 3, 29, DARK, 2).arrow(24, 24, 29, 29, DARK, 2),
    "reset_view": Icon().rect(5, 5, 22, 22, DARK, 2).frect(12, 12, 8, 8, BLUE),
    "grid": Icon().rect(4, 4, 24, 24, DARK, 1.5).line(12, 4, 12, 28, GREY, 1.5).line(20, 4, 20, 28, GREY, 1.5).line(
        4, 12, 28, 12, GREY, 1.5).line(4, 20, 28, 20, GREY, 1.5),
    "galva_position": Icon().circle(16, 16, 10, DARK, 2).line(16, 2, 16, 30, RED, 1.5).line(2, 16, 30, 16, RED,
                                                                                            1.5).disc(16, 16, 3,
                                                                                                      BLUE),
    "snap_endpoint": Icon().line(4, 28, 22, 10, BLUE, 2.5).rect(18, 6, 8, 8, RED, 2),
    "snap_grid": Icon().line(10, 4, 10, 28, GREY, 1.5).line(22, 4, 22, 28, GREY, 1.5).line(4, 10, 28, 10, GREY,
                                                                                           1.5).line(
        4, 22, 28, 22, GREY, 1.5).rect(18, 18, 8, 8, RED, 2),
    "snap_center": Icon().circle(16, 16, 11, BLUE, 2).line(16, 11, 16, 21, RED, 2).line(11, 16, 21, 16, RED, 2),
    "play_order": Icon().fill([(9, 5), (27, 16), (9, 27)], GREEN),
    "debug_panel": Icon().rect(3, 5, 26, 22, DARK, 2).frect(3, 19, 26, 8, LIGHT).line(6, 23, 14, 23, BLUE, 1.5),
    # settings and tools
    "numbering": Icon().rect(3, 8, 26, 16, DARK, 2).line(9, 12, 9, 20, BLUE, 2).path(
        [(14, 12), (19, 12), (19, 16), (14, 16), (14, 20), (19, 20)], BLUE, 2).path(
        [(22, 12), (26, 12), (24, 16), (26, 20), (22, 20)], BLUE, 1.8),
    "circle_precision": Icon().path(ngon(16, 16, 11, 8), BLUE, 2.5, True).circle(16, 16, 11, GREY, 1),
    "path_precision": Icon().path([(3, 24), (9, 10), (15, 22), (21, 8), (29, 20)], BLUE, 2).disc(9, 10, 2, RED).disc(
        15, 22, 2, RED).disc(21, 8, 2, RED),
    "network": Icon().rect(11, 3, 10, 8, DARK, 2).rect(3, 21, 10, 8, DARK, 2).rect(19, 21, 10, 8, DARK, 2).path(
        [(16, 11), (16, 16), (8, 16), (8, 21)], BLUE, 2).path([(16, 16), (24, 16), (24, 21)], BLUE, 2),
    "laser": Icon().frect(3, 12, 14, 8, DARK).line(17, 16, 29, 16, RED, 2.5).line(24, 10, 29, 5, RED, 1.5).line(
        24, 22, 29, 27, RED, 1.5),
    "io_port": Icon().rect(5, 5, 22, 22, DARK, 2).disc(12, 12, 2.5, GREEN).disc(20, 12, 2.5, GREEN).disc(
        12, 20, 2.5, ORANGE).disc(20, 20, 2.5, ORANGE),
    "field_size": Icon().rect(6, 6, 20, 20, BLUE, 2).arrow(16, 16, 29, 29, DARK, 2).arrow(16, 16, 3, 3, DARK, 2),
    "serial_laser": serial(RED),
    "serial_general": serial(BLUE),
    "advanced": Icon().circle(16, 16, 7, DARK, 3).line(16, 3, 16, 9, DARK, 3.5).line(16, 23, 16, 29, DARK, 3.5).line(
        3, 16, 9, 16, DARK, 3.5).line(23, 16, 29, 16, DARK, 3.5).line(7, 7, 11, 11, DARK, 3.5).line(
        21, 21, 25, 25, DARK, 3.5).line(25, 7, 21, 11, DARK, 3.5).line(7, 25, 11, 21, DARK, 3.5),
    "nuv_monitor": Icon().rect(3, 5, 26, 18, DARK, 2).line(12, 27, 20, 27, DARK, 2).path(
        [(6, 17), (11, 17), (14, 9), (18, 20), (21, 14), (26, 14)], RED, 2),
    "properties": Icon().circle(16, 16, 12, BLUE, 2.5).line(16, 14, 16, 23, BLUE, 3).disc(16, 9.5, 2, BLUE),
    # window icon
    "TARVEXLOGO256x256": Icon().disc(16, 16, 14, BLUE).path(star(16, 16, 10, 4, 4), (255, 255, 255), 2, True).disc(
        16, 16, 2.5, RED),
}

ALIGN = {
    "align_left": (False, "left"),
    "align_hcenter": (False, "center"),
    "align_right": (False, "right"),
    "align_top": (True, "top"),
    "align_vcenter": (True, "center"),
    "align_bottom": (True, "bottom"),
}
for name, (vertical, where) in ALIGN.items():
    ICONS[name] = align(vertical, where)
ICONS["distribute_horizontal"] = Icon().frect(3, 9, 6, 14, BLUE).frect(13, 9, 6, 14, BLUE).frect(
    23, 9, 6, 14, BLUE).line(6, 27, 26, 27, RED, 1.5)
ICONS["distribute_vertical"] = Icon().frect(9, 3, 14, 6, BLUE).frect(9, 13, 14, 6, BLUE).frect(
    9, 23, 14, 6, BLUE).line(27, 6, 27, 26, RED, 1.5)

if __name__ == "__main__":
    for name, icon in sorted(ICONS.items()):
        with open(name + ".ico", "wb") as out:
            out.write(ico(icon.render()))
