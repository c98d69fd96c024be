#!/usr/bin/env python3
"""Draws the builder's artwork and writes it as files into a folder.

Bitmaps (24-bit BMP): the window skin, the caption buttons, the command button faces, the
play-time slider and the parts of the photo strip's scroll bar. Also the pointing-hand cursor
(.cur) and the application icon (.ico).

One light palette throughout. Every piece that is drawn on top of another (a caption button
on the title band, a command button on its panel, the slider thumb on its track, the scroll
thumb on its track) is painted over exactly the colours that lie behind it, so edges and
rounded corners blend without seams.

Usage: make_builder_art.py OUTPUT_FOLDER
"""
import os
import struct
import sys

# --- palette ------------------------------------------------------------------------------

TEXT = (50, 50, 50)            # the window's own text and frame colour
BAND = (84, 117, 156)          # title band (white bold title text over a grey shadow)
BAND_EDGE = (64, 93, 128)      # line under the band, window outline along the band
GLYPH = (238, 243, 248)        # caption button symbols
GLYPH_MUTED = (140, 164, 192)  # the maximise frame, never enabled
BODY = (244, 246, 249)         # window body behind the labels, slider, edit and photo strip
FOOT = (231, 235, 240)         # panel behind the command buttons and the notice line
FOOT_LINE = (211, 217, 225)    # line between body and panel
NOTICE_LINE = (220, 225, 231)  # faint rule above the notice line
OUTLINE = (150, 160, 174)      # window outline along body and panel
PROGRESS_EMPTY = (224, 228, 234)

# Window geometry in client pixels (right and bottom exclusive).
SKIN_W, SKIN_H = 559, 273
BAND_H = 26                    # drag band y 0..25, its last row is the edge line
CAPTION_X = (467, 487, 507)    # minimise, maximise, close: 20 x 16 at y 6..22
CAPTION_Y = 6
PROGRESS = (28, 192, 530, 198)
PANEL_TOP = 202                # the command buttons sit at about y 205..240
NOTICE_RULE_Y = 248

BUTTON_W, BUTTON_H = 106, 23
SLIDER_W, SLIDER_H = 160, 11
THUMB_W, THUMB_H = 13, 11
SCROLL_H = 17


# --- drawing ------------------------------------------------------------------------------

def lerp(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


class Canvas:
    """An RGB picture, rows from the top, colours as float triples."""

    def __init__(self, width, height, colour=(0, 0, 0)):
        self.width, self.height = width, height
        self.rows = [[tuple(colour)] * width for _ in range(height)]

    def get(self, x, y):
        return self.rows[y][x]

    def put(self, x, y, colour, alpha=1.0):
        if 0 <= x < self.width and 0 <= y < self.height and alpha > 0:
            self.rows[y][x] = lerp(self.rows[y][x], colour, alpha)

    def fill(self, left, top, right, bottom, colour):
        for y in range(max(0, top), min(self.height, bottom)):
            for x in range(max(0, left), min(self.width, right)):
                self.rows[y][x] = tuple(colour)

    def shape(self, inside, box, colour, samples=4):
        """Paints the region where inside(x, y) holds, anti-aliased by supersampling.

        colour is a triple or a function of the pixel's (x, y) giving one."""
        left, top, right, bottom = box
        steps = [(i + 0.5) / samples for i in range(samples)]
        total = samples * samples
        for y in range(max(0, top), min(self.height, bottom)):
            for x in range(max(0, left), min(self.width, right)):
                hits = sum(1 for sy in steps for sx in steps if inside(x + sx, y + sy))
                if hits:
                    c = colour(x, y) if callable(colour) else colour
                    self.put(x, y, c, hits / total)

    def bytes_rgb(self, y):
        return [tuple(int(round(max(0.0, min(255.0, c)))) for c in p) for p in self.rows[y]]


def in_round_rect(left, top, right, bottom, radius):
    """Inside test for a rectangle with rounded corners (continuous coordinates)."""
    def inside(x, y):
        if not (left <= x <= right and top <= y <= bottom):
            return False
        cx = min(max(x, left + radius), right - radius)
        cy = min(max(y, top + radius), bottom - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def in_ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def in_segment(x0, y0, x1, y1, half_width):
    """Inside a line from (x0, y0) to (x1, y1) with round caps."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= half_width * half_width
    return inside


def framed_round_rect(canvas, left, top, right, bottom, radius, border, fill):
    """A rounded rectangle with a one-pixel border; fill may be a function of (x, y)."""
    box = (int(left), int(top), int(right) + 1, int(bottom) + 1)
    canvas.shape(in_round_rect(left, top, right, bottom, radius), box, border)
    canvas.shape(in_round_rect(left + 1, top + 1, right - 1, bottom - 1, max(0.0, radius - 1)),
                 box, fill)


# --- the skin -----------------------------------------------------------------------------

def draw_skin():
    skin = Canvas(SKIN_W, SKIN_H, BODY)
    # Title band. Flat on every row above its edge line: the caption buttons show the band
    # through their right columns, and whatever part of the band the button's background
    # brush takes, it is the same colour.
    skin.fill(0, 0, SKIN_W, BAND_H - 1, BAND)
    skin.fill(0, BAND_H - 1, SKIN_W, BAND_H, BAND_EDGE)
    # Faint empty progress bar; the program fills it from the left.
    skin.fill(*PROGRESS, PROGRESS_EMPTY)
    # Panel of the command buttons and the notice, flat so a button sits on it anywhere.
    skin.fill(0, PANEL_TOP, SKIN_W, SKIN_H, FOOT)
    skin.fill(0, PANEL_TOP, SKIN_W, PANEL_TOP + 1, FOOT_LINE)
    skin.fill(14, NOTICE_RULE_Y, SKIN_W - 14, NOTICE_RULE_Y + 1, NOTICE_LINE)
    # One-pixel window outline below the band (the band itself reaches the edges).
    skin.fill(0, BAND_H, 1, SKIN_H, OUTLINE)
    skin.fill(SKIN_W - 1, BAND_H, SKIN_W, SKIN_H, OUTLINE)
    skin.fill(0, SKIN_H - 1, SKIN_W, SKIN_H, OUTLINE)
    return skin


# --- caption buttons (16 x 16 on the band) ------------------------------------------------

def caption_base(plate):
    """The band, with a rounded plate behind the symbol for the hover and pressed looks."""
    c = Canvas(16, 16, BAND)
    if plate is not None:
        c.shape(in_round_rect(0.5, 0.5, 15.5, 15.5, 3), (0, 0, 16, 16), plate)
    return c


def draw_close(plate):
    c = caption_base(plate)
    for x0, y0, x1, y1 in ((4.5, 4.5, 11.5, 11.5), (11.5, 4.5, 4.5, 11.5)):
        c.shape(in_segment(x0, y0, x1, y1, 0.85), (2, 2, 14, 14), GLYPH)
    return c


def draw_minimise(plate):
    c = caption_base(plate)
    c.fill(4, 10, 12, 12, GLYPH)
    return c


def draw_maximise():
    c = caption_base(None)
    c.fill(4, 4, 12, 6, GLYPH_MUTED)     # thick top edge, like a window's caption
    c.fill(4, 6, 5, 12, GLYPH_MUTED)
    c.fill(11, 6, 12, 12, GLYPH_MUTED)
    c.fill(4, 11, 12, 12, GLYPH_MUTED)
    return c


# --- command button faces (106 x 23 on the panel) -----------------------------------------

def draw_command(hover):
    c = Canvas(BUTTON_W, BUTTON_H, FOOT)
    if hover:
        border, top, bottom = (86, 132, 192), (240, 247, 255), (220, 234, 251)
    else:
        border, top, bottom = (152, 163, 178), (255, 255, 255), (238, 241, 246)

    def fill(x, y):
        return lerp(top, bottom, (y - 1) / (BUTTON_H - 3))
    framed_round_rect(c, 0, 0, BUTTON_W, BUTTON_H, 3.5, border, fill)
    return c


# --- play-time slider ---------------------------------------------------------------------

def draw_slider_track():
    c = Canvas(SLIDER_W, SLIDER_H, BODY)
    framed_round_rect(c, 0.5, 2, SLIDER_W - 0.5, 9, 3.5, (172, 181, 193), (222, 227, 233))
    groove = (94, 103, 116)
    c.fill(5, 5, SLIDER_W - 5, 6, groove)
    c.fill(5, 6, SLIDER_W - 5, 7, (242, 244, 247))  # light edge under the groove
    return c


def draw_slider_thumb(track):
    # Outside its oval the thumb shows the track as it is away from the rounded ends, so the
    # rectangle the slider fills with it does not cut into the bar.
    middle = SLIDER_W // 2
    c = Canvas(THUMB_W, THUMB_H)
    for y in range(THUMB_H):
        for x in range(THUMB_W):
            c.rows[y][x] = track.get(middle, y)
    box = (0, 0, THUMB_W, THUMB_H)
    c.shape(in_ellipse(6.5, 5.5, 6.4, 5.4), box, (92, 101, 114))
    c.shape(in_ellipse(6.5, 5.5, 5.4, 4.4), box,
            lambda x, y: lerp((196, 203, 213), (150, 159, 172), (y - 1) / 8))
    return c


# --- scroll bar parts (17 pixels high, on the white photo strip) --------------------------

SCROLL_LINE = (222, 227, 233)   # top row: separates the bar from the thumbnails
SCROLL_TRACK = (243, 245, 248)
ARROW_BOX = (230, 234, 239)
ARROW_EDGE = (214, 219, 226)
ARROW = (96, 106, 120)
THUMB = (186, 195, 207)
THUMB_EDGE = (160, 170, 184)
THUMB_TOP, THUMB_BOTTOM = 3, 14   # rows of the thumb's pill


def scroll_track(width):
    c = Canvas(width, SCROLL_H, SCROLL_TRACK)
    c.fill(0, 0, width, 1, SCROLL_LINE)
    return c


def draw_arrow(width, pointing_left):
    """An arrow box of 16 columns (the rest, if any, continue the box's fill)."""
    c = scroll_track(width)
    c.fill(0, 1, width, SCROLL_H, ARROW_BOX)
    edge_x = 15 if pointing_left else 0
    c.fill(edge_x, 1, edge_x + 1, SCROLL_H, ARROW_EDGE)
    # A crisp four-column triangle, tip towards the arrow's direction, centred in the box.
    for i in range(4):
        x = 6 + i if pointing_left else 9 - i
        c.fill(x, 9 - i, x + 1, 10 + i, ARROW)
    return c


def thumb_part(width, left, right):
    """width columns of a thumb whose pill runs from x = left to x = right (continuous)."""
    c = scroll_track(width)
    radius = (THUMB_BOTTOM - THUMB_TOP) / 2
    box = (0, THUMB_TOP, width, THUMB_BOTTOM)
    c.shape(in_round_rect(left, THUMB_TOP, right, THUMB_BOTTOM, radius), box, THUMB_EDGE)
    c.shape(in_round_rect(left + 1, THUMB_TOP + 1, right - 1, THUMB_BOTTOM - 1, radius - 1),
            box, THUMB)
    return c


def draw_scroll_parts():
    return {
        "scroll_left.bmp": draw_arrow(19, True),
        "scroll_right.bmp": draw_arrow(16, False),
        "scroll_track.bmp": scroll_track(35),
        # The pill starts one column in from the thumb's left edge and ends one column before
        # its right edge; the middle part is the pill's straight section, so every column is
        # the same and the pattern tiles without a seam.
        "scroll_thumb_left.bmp": thumb_part(12, 1, 40),
        "scroll_thumb_middle.bmp": thumb_part(11, -30, 41),
        "scroll_thumb_right.bmp": thumb_part(10, -30, 9),
    }


# --- files --------------------------------------------------------------------------------

def bmp_rows(canvas):
    """24-bit pixels bottom-up, each row padded to 4 bytes."""
    stride = (canvas.width * 3 + 3) // 4 * 4
    out = bytearray()
    for y in range(canvas.height - 1, -1, -1):
        row = bytearray()
        for r, g, b in canvas.bytes_rgb(y):
            row += bytes((b, g, r))
        out += row + bytes(stride - len(row))
    return bytes(out)


def bmp_file(canvas):
    pixels = bmp_rows(canvas)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 24, 0, len(pixels),
                       2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def mask_rows(size, transparent):
    """A 1-bit mask bottom-up, rows padded to 4 bytes; transparent(x, y) sets the bit."""
    stride = (size + 31) // 32 * 4
    out = bytearray()
    for y in range(size - 1, -1, -1):
        row = bytearray(stride)
        for x in range(size):
            if transparent(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


# --- cursor: a pointing hand, fingertip at (5, 0) -----------------------------------------

HAND_HOT_SPOT = (5, 0)


def hand_silhouette(x, y):
    """The hand's outline and inside, in whole pixels of the 32 x 32 cursor."""
    if y == 0:
        return 4 <= x <= 7                      # rounded fingertip
    if 1 <= y <= 12 and 3 <= x <= 8:
        return True                             # index finger
    knuckles = ((8, 12, 6), (12, 16, 7), (16, 19, 9))
    for left, right, top in knuckles:
        if left <= x <= right and top <= y <= 19:
            return not (y == top and x in (left, right))   # round the knuckle's corners
    if 12 <= y <= 19 and 3 <= x <= 19:
        return True                             # palm
    if 13 <= y <= 19 and 0 <= x <= 2:
        # The thumb, coming up on the left, its top rounded.
        return not (y == 13 and x == 0)
    if 20 <= y <= 23:
        return 1 + (y - 20) <= x <= 19          # palm narrowing to the wrist
    if 24 <= y <= 27:
        return 5 <= x <= 17                     # wrist
    return False


def hand_is_ink(x, y):
    """Black pixels: the outline and the lines between the fingers and along the thumb."""
    if not hand_silhouette(x, y):
        return False
    for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
        if not (0 <= nx < 32 and 0 <= ny < 32) or not hand_silhouette(nx, ny):
            return True
    if x in (8, 12, 16) and y <= 12:
        return True                             # gaps between the fingers
    if x == 3 and 13 <= y <= 16:
        return True                             # the thumb against the palm
    return False


def cursor_file():
    size = 32
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    # Black outline: mask 0, colour 0. White fill: mask 0, colour 1. Elsewhere mask 1.
    xor = mask_rows(size, lambda x, y: hand_silhouette(x, y) and not hand_is_ink(x, y))
    and_mask = mask_rows(size, lambda x, y: not hand_silhouette(x, y))
    image = header + palette + xor + and_mask
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", size, size, 2, 0, HAND_HOT_SPOT[0], HAND_HOT_SPOT[1],
                        len(image), 6 + 16)
    return directory + entry + image


# --- icon: a small stack of photos, the front one a framed landscape ----------------------

def icon_picture(n):
    """The icon at n pixels as a Canvas and its coverage (0..1) per pixel."""
    c = Canvas(n, n, (0, 0, 0))
    cover = [[0.0] * n for _ in range(n)]
    s = n / 16.0

    def rect(left, top, right, bottom):  # in 16-pixel units, snapped to whole pixels
        return (int(round(left * s)), int(round(top * s)), int(round(right * s)),
                int(round(bottom * s)))

    def solid(box, colour):
        left, top, right, bottom = box
        c.fill(left, top, right, bottom, colour)
        for y in range(top, bottom):
            for x in range(left, right):
                cover[y][x] = 1.0

    # The photo behind: offset up and to the right, a plain pale print with a dark edge.
    back = rect(4, 1, 16, 11)
    solid(back, (70, 84, 104))
    inner = (back[0] + 1, back[1] + 1, back[2] - 1, back[3] - 1)
    solid(inner, (214, 224, 236))
    # The front photo: dark edge, white mount, landscape.
    front = rect(0, 4, 13, 15)
    solid(front, (50, 56, 66))
    mount = (front[0] + 1, front[1] + 1, front[2] - 1, front[3] - 1)
    solid(mount, (255, 255, 255))
    m = max(1, int(round(s)))
    left, top, right, bottom = mount[0] + m, mount[1] + m, mount[2] - m, mount[3] - m
    w, h = right - left, bottom - top

    def landscape(u, v):
        if (u - 0.68) ** 2 + ((v - 0.3) * h / w) ** 2 < 0.13 ** 2:
            return (252, 206, 64)                                   # sun
        if v > 0.86 - 0.22 * max(0.0, 1 - abs(u - 0.85) * 2.6):
            return (44, 124, 62)                                    # near hill
        if v > 0.78 - 0.36 * max(0.0, 1 - abs(u - 0.3) * 2.0):
            return (72, 160, 80)                                    # far hill
        return lerp((66, 134, 214), (156, 204, 246), v / 0.7)      # sky

    # Smooth edges inside the picture, averaged over 4 x 4 samples per pixel.
    steps = [(i + 0.5) / 4 for i in range(4)]
    for y in range(top, bottom):
        for x in range(left, right):
            samples = [landscape((x - left + sx) / w, (y - top + sy) / h)
                       for sy in steps for sx in steps]
            c.rows[y][x] = tuple(sum(p[i] for p in samples) / len(samples) for i in range(3))
    return c, cover


def icon_image(n, bits):
    picture, cover = icon_picture(n)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, bits, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    if bits == 32:
        # A soft shadow under the stack, only where the alpha channel can show it.
        shadow = [[0.0] * n for _ in range(n)]
        for y in range(n):
            for x in range(n):
                if cover[y][x] == 0:
                    near = [cover[y - dy][x - dx] for dy in (1, 2) for dx in (0, 1, 2)
                            if 0 <= y - dy < n and 0 <= x - dx < n]
                    shadow[y][x] = 0.28 * max(near, default=0.0)
    stride = (n * bits // 8 + 3) // 4 * 4
    for y in range(n - 1, -1, -1):
        row = bytearray()
        for x, (r, g, b) in enumerate(picture.bytes_rgb(y)):
            if bits == 32:
                a = 255 if cover[y][x] else int(round(255 * shadow[y][x]))
                row += bytes((b, g, r, a)) if cover[y][x] else bytes((0, 0, 0, a))
            else:
                row += bytes((b, g, r)) if cover[y][x] else bytes(3)
        pixels += row + bytes(stride - len(row))
    mask = mask_rows(n, lambda x, y: cover[y][x] == 0 and (bits != 32 or shadow[y][x] == 0))
    return header + bytes(pixels) + mask


ICON_SIZES = ((16, 24), (24, 24), (32, 24), (48, 32))


def icon_file():
    images = [icon_image(n, bits) for n, bits in ICON_SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (n, bits), data in zip(ICON_SIZES, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


# --- all files ----------------------------------------------------------------------------

def artwork():
    """Every output file: name -> bytes."""
    skin = draw_skin()
    track = draw_slider_track()
    bitmaps = {
        "skin.bmp": skin,
        "close.bmp": draw_close(None),
        "close_pressed.bmp": draw_close((170, 54, 54)),
        "close_hover.bmp": draw_close((212, 78, 78)),
        "maximise.bmp": draw_maximise(),
        "minimise.bmp": draw_minimise(None),
        "minimise_pressed.bmp": draw_minimise(BAND_EDGE),
        "minimise_hover.bmp": draw_minimise((112, 144, 182)),
        "command.bmp": draw_command(False),
        "command_hover.bmp": draw_command(True),
        "slider_track.bmp": track,
        "slider_thumb.bmp": draw_slider_thumb(track),
    }
    bitmaps.update(draw_scroll_parts())
    files = {name: bmp_file(canvas) for name, canvas in bitmaps.items()}
    files["hand.cur"] = cursor_file()
    files["builder.ico"] = icon_file()
    return files


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in artwork().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
