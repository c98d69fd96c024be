#!/usr/bin/env python3
"""Draws the player's icon and writes it as a Windows .ico file (16, 32 and 48 pixels).

The picture: a dark photo frame holding a small landscape (sky, sun, two hills) whose right
half fades into an evening picture, as the player does between photos.

Usage: make_player_icon.py OUTPUT.ico
"""
import struct
import sys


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


def icon_image(n):
    """A BITMAPINFOHEADER, 32-bit BGRA bottom-up pixels and the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    mask_row = ((n + 31) // 32) * 4
    mask = bytearray(mask_row * n)
    for row, y in enumerate(range(n - 1, -1, -1)):
        for x in range(n):
            r, g, b, a = pixel(x, y, n)
            pixels += bytes((b, g, r, a))
            if a == 0:
                mask[row * mask_row + x // 8] |= 0x80 >> (x % 8)
    return header + bytes(pixels) + bytes(mask)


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
