#!/usr/bin/env python3
"""Draws the program's icon (thumbkp.ico) and the image-moving cursor
(moveimage.cur) pixel by pixel and writes them in the icon-file layout.
Run it from this folder; the outputs are committed beside it."""

import struct

SIZE = 32

# The 16 standard colours, as the 4-bit icon's colour table.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, GREY, LIGHT, WHITE = 0, 8, 7, 15
TRANSPARENT = None


def blank():
    return [[TRANSPARENT] * SIZE for _ in range(SIZE)]


def fill(pixels, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            pixels[y][x] = colour


def frame(pixels, x0, y0, x1, y1, colour):
    for x in range(x0, x1 + 1):
        pixels[y0][x] = colour
        pixels[y1][x] = colour
    for y in range(y0, y1 + 1):
        pixels[y][x0] = colour
        pixels[y][x1] = colour


def draw_album():
    """An album page: a grey sheet with four small pictures in sunken cells."""
    p = blank()
    fill(p, 1, 2, 30, 29, LIGHT)
    frame(p, 1, 2, 30, 29, BLACK)
    # Spine along the left edge.
    fill(p, 2, 3, 4, 28, GREY)
    pictures = [
        (7, 5, [(12, 10), (12, 10)]),    # sky over grass
        (19, 5, [(9, 11), (9, 11)]),     # sunset
        (7, 17, [(14, 6), (14, 6)]),     # sea
        (19, 17, [(13, 11), (13, 11)]),  # flowers
    ]
    for x, y, (top, bottom) in pictures:
        frame(p, x - 1, y - 1, x + 9, y + 9, BLACK)
        fill(p, x, y, x + 8, y + 4, top[0])
        fill(p, x, y + 5, x + 8, y + 8, top[1])
        # A white highlight on the top and left edges of each cell.
        for i in range(x - 1, x + 10):
            p[y - 2][i] = WHITE
        for j in range(y - 2, y + 10):
            p[j][x - 2] = WHITE
    # A little sun in the first picture.
    fill(p, 13, 6, 14, 7, 11)
    return p


def draw_move_cursor():
    """An arrow carrying a small framed picture (the hot spot is the arrow's tip)."""
    p = blank()
    arrow = [
        "X",
        "XX",
        "X.X",
        "X..X",
        "X...X",
        "X....X",
        "X.....X",
        "X......X",
        "X.......X",
        "X........X",
        "X.....XXXXX",
        "X..X..X",
        "X.X X..X",
        "XX  X..X",
        "X    X..X",
        "     X..X",
        "      XX",
    ]
    for y, row in enumerate(arrow):
        for x, c in enumerate(row):
            if c == "X":
                p[y][x] = BLACK
            elif c == ".":
                p[y][x] = WHITE
    # The picture being moved.
    fill(p, 12, 14, 27, 26, WHITE)
    frame(p, 12, 14, 27, 26, BLACK)
    fill(p, 14, 16, 25, 20, WHITE)
    frame(p, 14, 16, 25, 24, BLACK)
    for x in range(15, 25):
        p[22 + (x % 3) // 2][x] = BLACK
    return p


def and_mask(pixels):
    rows = []
    for y in reversed(range(SIZE)):
        bits = 0
        row = b""
        for x in range(SIZE):
            bits = (bits << 1) | (1 if pixels[y][x] is TRANSPARENT else 0)
            if x % 8 == 7:
                row += bytes([bits])
                bits = 0
        rows.append(row)  # 4 bytes per row: already a multiple of 4
    return b"".join(rows)


def icon_image_4bit(pixels):
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    table = b"".join(bytes([b, g, r, 0]) for r, g, b in PALETTE)
    xor = b""
    for y in reversed(range(SIZE)):
        for x in range(0, SIZE, 2):
            hi = pixels[y][x] or 0
            lo = pixels[y][x + 1] or 0
            xor += bytes([(hi << 4) | lo])
    return header + table + xor + and_mask(pixels)


def cursor_image_1bit(pixels):
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    table = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    xor = b""
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (1 if pixels[y][x] == WHITE else 0)
            if x % 8 == 7:
                xor += bytes([bits])
                bits = 0
    return header + table + xor + and_mask(pixels)


def write_directory(path, kind, image, colours, hotspot):
    # kind 1 = icon (planes, bit count), 2 = cursor (hot spot x, y)
    a, b = hotspot if kind == 2 else (1, 4)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, colours, 0, a, b, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, kind, 1) + entry + image)


if __name__ == "__main__":
    write_directory("thumbkp.ico", 1, icon_image_4bit(draw_album()), 16, None)
    write_directory("moveimage.cur", 2, cursor_image_1bit(draw_move_cursor()), 2, (0, 0))
