#!/usr/bin/env python3
"""Draws the player's icon and writes it as a Windows .ico file (16, 32 and 48 pixels).

The picture: a dark photo frame holding a small landscape (sky, sun, two hills) whose right
half fades into an evening picture, as the player does between photos. Each size is stored as
a PNG (which Windows reads in icons since Vista): every screen saver carries the icon, and as
PNGs the three sizes take a fifth of the room of bitmaps.

Usage: make_player_icon.py OUTPUT.ico
"""
import struct
import sys
import zlib


def lerp(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def pixel(x, y, n):
    """Colour (r, g, b, a) of pixel (x, y), counted from the top, of an n x n icon."""
    u, v = (x + 0.5) / n, (y + 0.5) / n
    if u < 0.04 or u > 0.96 or v < 0.10 or v > 0.90:
        return (0, 0, 0, 0)
    if u < 0.10 or u > 0.90 or v < 0.16 or v > 0.84:
        return (40, 40, 48, 255)
    colour = lerp((40, 90, 200), (150, 200, 250), (v - 0.16) / 0.68)
    if (u - 0.68) ** 2 + (v - 0.34) ** 2 < 0.09 ** 2:
        colour = (250, 210, 60)
    if v > 0.62 - 0.18 * (1 - abs(u - 0.35) * 2.2):
        colour = (50, 150, 60)
    if v > 0.74 - 0.10 * (1 - abs(u - 0.8) * 3):
        colour = (30, 110, 45)
    if u > 0.5:
        evening = lerp((200, 90, 50), (250, 180, 90), (v - 0.16) / 0.68)
        colour = lerp(colour, evening, (u - 0.5) * 2.5)
    return colour + (255,)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def icon_image(n):
    """An n x n RGBA PNG of the picture, rows from the top, each row 'Sub' filtered."""
    rows = bytearray()
    for y in range(n):
        rows.append(1)  # Sub: each byte less the one four bytes before it
        previous = (0, 0, 0, 0)
        for x in range(n):
            current = pixel(x, y, n)
            rows += bytes((c - p) & 0xFF for c, p in zip(current, previous))
            previous = current
    header = struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + png_chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sizes = (16, 32, 48)
    images = [icon_image(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
