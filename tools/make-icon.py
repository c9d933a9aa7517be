#!/usr/bin/env python3
"""Draws the program's icon: two databases joined by a bridge, on a blue rounded square.

Writes app/icon/qiankuqiao.png (256 px, the window icon) and app/icon/qiankuqiao.ico (16 to 256 px,
the Windows program icon). Plain Python, no imaging library: each pixel is sampled 4x4 times.
"""
import math
import os
import struct
import zlib

BLUE = (31, 104, 170)
WHITE = (250, 250, 250)
DISK = (196, 220, 240)
ORANGE = (245, 166, 35)


def inside_rounded_square(x, y):
    r = 0.18
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and 0 <= x <= 1 and 0 <= y <= 1


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def cylinder(x, y, cx):
    """A database drum centred at cx: white body, a lighter top disk."""
    rx, ry, top, bottom = 0.14, 0.05, 0.40, 0.80
    if in_ellipse(x, y, cx, top, rx, ry):
        return DISK
    if abs(x - cx) <= rx and top <= y <= bottom:
        return WHITE
    if in_ellipse(x, y, cx, bottom, rx, ry):
        return WHITE
    return None


def bridge(x, y):
    """An arch springing from the two drums, a deck between them and hangers from arch to deck."""
    def arch(px):
        t = (px - 0.5) / 0.30
        return 0.44 - 0.22 * (1 - t * t)
    if 0.34 <= x <= 0.66 and 0.48 <= y <= 0.53:
        return ORANGE
    if abs(x - 0.5) <= 0.30 and arch(x) <= y <= arch(x) + 0.055:
        return ORANGE
    for post in (0.41, 0.5, 0.59):
        if abs(x - post) <= 0.016 and arch(post) <= y <= 0.50:
            return ORANGE
    return None


def colour_at(x, y):
    if not inside_rounded_square(x, y):
        return None
    return bridge(x, y) or cylinder(x, y, 0.22) or cylinder(x, y, 0.78) or BLUE


def render(size):
    samples = 4
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size,
                                  (py + (sy + 0.5) / samples) / size)
                    if c:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 255
            n = samples * samples
            alpha = acc[3] // n
            if alpha:
                covered = acc[3] / 255
                row += bytes((round(acc[0] / covered), round(acc[1] / covered),
                              round(acc[2] / covered), alpha))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size):
    rows = render(size)
    raw = b"".join(b"\0" + r for r in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(sizes):
    images = [png(s) for s in sizes]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for s, data in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(images)


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "icon")
    with open(os.path.join(here, "qiankuqiao.png"), "wb") as f:
        f.write(png(256))
    with open(os.path.join(here, "qiankuqiao.ico"), "wb") as f:
        f.write(ico([16, 24, 32, 48, 64, 256]))


if __name__ == "__main__":
    main()
