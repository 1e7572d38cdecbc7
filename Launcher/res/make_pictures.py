#!/usr/bin/env python3
"""Draws the Launcher's pictures as XPM files (the artwork is our own).

    bitmap_129  the window's background, 200 x 102
    bitmap_151  editor button idle, 152 pressed, 153 pointed at (70 x 48)
    bitmap_157  push-scan button pressed, 158 pointed at, 159 idle
    icon_128    the program icon, 32 x 32
    icon_189    the about box's logo, 118 x 33

Each button state has its own frame colour (idle slate, pointed-at gold,
pressed orange) so that a test can tell them apart by one pixel near the
button's corner. Run it from this folder to draw them again.
"""

FRAME = {"idle": (0x30, 0x40, 0x60), "lit": (0xFF, 0xD0, 0x40), "pressed": (0xE0, 0x70, 0x20)}
BODY = {"idle": (0x1C, 0x28, 0x3C), "lit": (0x3A, 0x6E, 0xB0), "pressed": (0x24, 0x4A, 0x80)}
GLYPH = {"idle": (0x90, 0x9C, 0xB0), "lit": (0xFF, 0xFF, 0xFF), "pressed": (0xF0, 0xE0, 0xC8)}

BOOK = [
    "..####....####..",
    ".#....#..#....#.",
    "#......##......#",
    "#.####.##.####.#",
    "#......##......#",
    "#.####.##.####.#",
    "#......##......#",
    "#.####.##.####.#",
    "#......##......#",
    "#......##......#",
    ".######..######.",
]
SCANNER = [
    "################",
    "#..............#",
    "#.############.#",
    "#..............#",
    "################",
    "#..............#",
    "#.##########...#",
    "#..............#",
    "#.......####...#",
    "#..............#",
    "################",
]
PRINTER = [
    "....########....",
    "....#......#....",
    "....#......#....",
    ".##############.",
    "#..............#",
    "#..........##..#",
    "#..............#",
    "#...########...#",
    "#...#......#...#",
    ".###########.##.",
    "....########....",
]


class Picture:
    def __init__(self, w, h, colour):
        self.w, self.h = w, h
        self.px = [[colour] * w for _ in range(h)]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = colour

    def frame(self, width, colour):
        self.rect(0, 0, self.w, width, colour)
        self.rect(0, self.h - width, self.w, self.h, colour)
        self.rect(0, 0, width, self.h, colour)
        self.rect(self.w - width, 0, self.w, self.h, colour)

    def glyph(self, rows, x0, y0, scale, colour):
        for j, row in enumerate(rows):
            for i, c in enumerate(row):
                if c == "#":
                    self.rect(x0 + i * scale, y0 + j * scale, x0 + (i + 1) * scale,
                              y0 + (j + 1) * scale, colour)

    def write(self, path, name):
        colours = sorted({c for row in self.px for c in row})
        chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
        assert len(colours) <= len(chars)
        key = {c: chars[i] for i, c in enumerate(colours)}
        with open(path, "w") as f:
            f.write("/* XPM */\nstatic const char* %s[] = {\n" % name)
            f.write('"%d %d %d 1",\n' % (self.w, self.h, len(colours)))
            for c in colours:
                f.write('"%s c #%02X%02X%02X",\n' % ((key[c],) + c))
            rows = ['"%s"' % "".join(key[c] for c in row) for row in self.px]
            f.write(",\n".join(rows) + "};\n")


def button(rows, state, shift):
    p = Picture(70, 48, BODY[state])
    p.frame(5, FRAME[state])
    p.glyph(rows, 11 + shift, 7 + shift, 3, GLYPH[state])
    return p


def background():
    p = Picture(200, 102, (0x10, 0x18, 0x28))
    for band in range(8):  # a dark band-wise gradient from the top
        shade = 0x14 + band * 5
        p.rect(0, band * 8, 200, band * 8 + 8, (0x10, shade, 0x30 + band * 4))
    p.rect(0, 62, 200, 64, (0x50, 0x70, 0x98))  # a rule above the captions
    return p


def logo():
    p = Picture(118, 33, (0xFF, 0xFF, 0xFF))
    p.rect(0, 0, 33, 33, (0x1C, 0x3C, 0x7C))
    p.glyph(PRINTER, 1, 5, 2, (0xFF, 0xFF, 0xFF))
    p.rect(38, 8, 116, 14, (0x1C, 0x3C, 0x7C))
    p.rect(38, 19, 96, 25, (0x60, 0x80, 0xB0))
    return p


def icon():
    p = Picture(32, 32, (0x1C, 0x3C, 0x7C))
    p.glyph(PRINTER, 0, 5, 2, (0xFF, 0xFF, 0xFF))
    return p


if __name__ == "__main__":
    background().write("bitmap_129.xpm", "bitmap_129")
    button(BOOK, "idle", 0).write("bitmap_151.xpm", "bitmap_151")
    button(BOOK, "pressed", 1).write("bitmap_152.xpm", "bitmap_152")
    button(BOOK, "lit", 0).write("bitmap_153.xpm", "bitmap_153")
    button(SCANNER, "pressed", 1).write("bitmap_157.xpm", "bitmap_157")
    button(SCANNER, "lit", 0).write("bitmap_158.xpm", "bitmap_158")
    button(SCANNER, "idle", 0).write("bitmap_159.xpm", "bitmap_159")
    icon().write("icon_128.xpm", "icon_128")
    logo().write("icon_189.xpm", "icon_189")
