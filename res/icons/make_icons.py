#!/usr/bin/env python3
"""Draws the tool's icons as PNG files into this folder (standard library only).

Each icon is a list of filled shapes painted in order; every pixel is sampled 4 x 4 times,
so edges come out smooth. Run it again after changing a shape and commit the PNG files.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4


def rgba(hex_colour, alpha=255):
    v = int(hex_colour.lstrip("#"), 16)
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255, alpha)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_in, r_out, start_deg=0.0, end_deg=360.0):
    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not (r_in * r_in <= d2 <= r_out * r_out):
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360.0
        return start_deg <= a <= end_deg if start_deg <= end_deg else a >= start_deg or a <= end_deg
    return inside


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if radius <= 0:
            return True
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                hit = not hit
        return hit
    return inside


def line(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def gear(cx, cy, r_body, r_teeth, teeth):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        a = math.atan2(y - cy, x - cx) * teeth / (2 * math.pi)
        tooth = (a - math.floor(a)) < 0.5
        return d <= (r_teeth if tooth else r_body)
    return inside


def render(size, layers):
    """layers: (colour, shape) pairs in a 0..1 unit square, painted over each other."""
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    colour = (0, 0, 0, 0)
                    for c, shape in layers:
                        if shape(x, y):
                            colour = c
                    a = colour[3] / 255.0
                    for i in range(3):
                        acc[i] += colour[i] * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                row += bytes(int(round(acc[i] / acc[3])) for i in range(3))
            else:
                row += b"\0\0\0"
            row.append(int(round(alpha * 255)))
        rows.append(bytes(row))
    return rows


def write_png(path, size, rows):
    raw = b"".join(b"\0" + r for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


BLUE, DARK_BLUE = rgba("#2f6fb5"), rgba("#1d4a7d")
GREEN, DARK_GREEN = rgba("#3c9a4a"), rgba("#25682f")
RED = rgba("#c23b33")
GREY, DARK_GREY, LIGHT = rgba("#8a9099"), rgba("#4a5058"), rgba("#e9eef4")
YELLOW, DARK_YELLOW = rgba("#e8b84a"), rgba("#b7862a")
WHITE = rgba("#ffffff")

ICONS = {
    # The terminal: a desk phone body with a screen and an antenna.
    "app": (48, [
        (DARK_GREY, rect(0.70, 0.06, 0.78, 0.40, 0.03)),
        (DARK_BLUE, rect(0.12, 0.30, 0.88, 0.94, 0.10)),
        (BLUE, rect(0.16, 0.34, 0.84, 0.90, 0.08)),
        (LIGHT, rect(0.24, 0.40, 0.76, 0.58, 0.03)),
        (GREEN, rect(0.28, 0.44, 0.50, 0.54, 0.01)),
        (WHITE, circle(0.32, 0.70, 0.05)), (WHITE, circle(0.50, 0.70, 0.05)),
        (WHITE, circle(0.68, 0.70, 0.05)), (WHITE, circle(0.32, 0.82, 0.05)),
        (WHITE, circle(0.50, 0.82, 0.05)), (WHITE, circle(0.68, 0.82, 0.05)),
    ]),
    # The download tool: an arrow down into a tray.
    "tool": (32, [
        (DARK_GREY, rect(0.10, 0.66, 0.90, 0.90, 0.06)),
        (GREY, rect(0.16, 0.66, 0.84, 0.80, 0.02)),
        (BLUE, rect(0.40, 0.08, 0.60, 0.44)),
        (BLUE, polygon([(0.20, 0.40), (0.80, 0.40), (0.50, 0.72)])),
    ]),
    # Show or hide the tool list: a small tree of entries.
    "tool-list": (32, [
        (DARK_GREY, rect(0.16, 0.14, 0.22, 0.80)),
        (DARK_GREY, rect(0.16, 0.44, 0.40, 0.50)), (DARK_GREY, rect(0.16, 0.74, 0.40, 0.80)),
        (YELLOW, rect(0.08, 0.06, 0.44, 0.24, 0.03)),
        (BLUE, rect(0.40, 0.38, 0.92, 0.56, 0.03)), (BLUE, rect(0.40, 0.68, 0.92, 0.86, 0.03)),
    ]),
    # Help: a question mark in a circle.
    "help": (32, [
        (BLUE, circle(0.5, 0.5, 0.44)),
        (WHITE, ring(0.5, 0.38, 0.10, 0.20, 300.0, 180.0)),
        (WHITE, rect(0.45, 0.46, 0.55, 0.62)),
        (WHITE, circle(0.5, 0.76, 0.07)),
    ]),
    # Connect: plug and socket joined.
    "connect": (32, [
        (DARK_GREEN, line(0.06, 0.5, 0.30, 0.5, 0.10)),
        (GREEN, rect(0.28, 0.32, 0.52, 0.68, 0.04)),
        (DARK_GREEN, rect(0.52, 0.38, 0.62, 0.44)), (DARK_GREEN, rect(0.52, 0.56, 0.62, 0.62)),
        (GREEN, rect(0.60, 0.30, 0.74, 0.70, 0.03)),
        (DARK_GREEN, line(0.72, 0.5, 0.94, 0.5, 0.10)),
    ]),
    # Disconnect: plug and socket apart, with a red gap.
    "disconnect": (32, [
        (DARK_GREY, line(0.04, 0.5, 0.22, 0.5, 0.10)),
        (GREY, rect(0.20, 0.32, 0.40, 0.68, 0.04)),
        (DARK_GREY, rect(0.40, 0.38, 0.48, 0.44)), (DARK_GREY, rect(0.40, 0.56, 0.48, 0.62)),
        (RED, line(0.52, 0.30, 0.60, 0.70, 0.06)),
        (GREY, rect(0.64, 0.30, 0.78, 0.70, 0.03)),
        (DARK_GREY, line(0.76, 0.5, 0.96, 0.5, 0.10)),
    ]),
    # Tree root: a folder.
    "tree-root": (16, [
        (DARK_YELLOW, rect(0.06, 0.16, 0.46, 0.40, 0.06)),
        (DARK_YELLOW, rect(0.06, 0.26, 0.94, 0.86, 0.08)),
        (YELLOW, rect(0.10, 0.34, 0.90, 0.82, 0.06)),
    ]),
    # Tree entry: a gear.
    "tree-tool": (16, [
        (DARK_GREY, gear(0.5, 0.5, 0.34, 0.46, 8)),
        (WHITE, circle(0.5, 0.5, 0.14)),
    ]),
}

if __name__ == "__main__":
    for name, (size, layers) in ICONS.items():
        write_png(os.path.join(HERE, name + ".png"), size, render(size, layers))
