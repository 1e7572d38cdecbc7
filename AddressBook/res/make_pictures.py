#!/usr/bin/env python3
# Writes the editor's pictures as XPM files beside this script: icons
# (icon_<n>.xpm, 32x32 unless noted), toolbar and header bitmaps
# (bitmap_<n>.xpm, magenta transparent) and drag cursors (cursor_<n>.xpm).
# Run again after changing a picture.
import os

HERE = os.path.dirname(os.path.abspath(__file__))

PALETTE = {
    ' ': 'None', 'k': '#000000', 'w': '#FFFFFF', 'g': '#808080', 'l': '#C0C0C0',
    'd': '#404040', 'b': '#2060C0', 'c': '#80B0F0', 'n': '#30A040', 'y': '#F0C020',
    'r': '#D02020', 'o': '#F08020', 'p': '#A050C0', 't': '#E8D8B0', 'm': '#FF00FF',
}


class Canvas:
    def __init__(self, w, h, bg=' '):
        self.w, self.h = w, h
        self.px = [[bg] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def box(self, x0, y0, x1, y1, edge, inside=None):
        if inside:
            self.fill(x0, y0, x1, y1, inside)
        for x in range(x0, x1 + 1):
            self.put(x, y0, edge)
            self.put(x, y1, edge)
        for y in range(y0, y1 + 1):
            self.put(x0, y, edge)
            self.put(x1, y, edge)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def ring(self, cx, cy, r, c, width=1.0):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if r - width <= d <= r:
                    self.put(x, y, c)

    def triangle(self, pts, c):
        (ax, ay), (bx, by), (cx, cy) = pts
        def side(px, py, qx, qy, rx, ry):
            return (px - rx) * (qy - ry) - (qx - rx) * (py - ry)
        for y in range(self.h):
            for x in range(self.w):
                d1 = side(x, y, ax, ay, bx, by)
                d2 = side(x, y, bx, by, cx, cy)
                d3 = side(x, y, cx, cy, ax, ay)
                neg = d1 < 0 or d2 < 0 or d3 < 0
                pos = d1 > 0 or d2 > 0 or d3 > 0
                if not (neg and pos):
                    self.put(x, y, c)

    def grey(self):
        # The offline set: every colour as a light grey shade.
        table = {'b': 'l', 'c': 'w', 'n': 'l', 'y': 'l', 'r': 'g', 'o': 'l', 'p': 'g', 't': 'w',
                 'k': 'g', 'd': 'g'}
        for row in self.px:
            for i, c in enumerate(row):
                row[i] = table.get(c, c)
        return self


def write(kind, number, canvas):
    used = sorted({c for row in canvas.px for c in row})
    name = f'{kind}_{number}'
    lines = [f'"{canvas.w} {canvas.h} {len(used)} 1",']
    lines += [f'"{c} c {PALETTE[c]}",' for c in used]
    rows = [''.join(r) for r in canvas.px]
    lines += [f'"{r}",' for r in rows[:-1]] + [f'"{rows[-1]}"']
    text = '/* XPM */\nstatic const char* const ' + name + '_xpm[] = {\n' + '\n'.join(lines) + '\n};\n'
    with open(os.path.join(HERE, name + '.xpm'), 'w') as f:
        f.write(text)


# Pictures of the record kinds and books, drawn on a 32x32 canvas.
def book(bg=' '):
    c = Canvas(32, 32, bg)
    c.box(5, 3, 26, 28, 'k', 'b')
    c.fill(8, 5, 24, 26, 'w')
    c.box(8, 5, 24, 26, 'd')
    for y in (9, 13, 17, 21):
        c.line(11, y, 21, y, 'g')
    c.fill(5, 3, 7, 28, 'd')
    return c


def fax(bg=' '):
    c = Canvas(32, 32, bg)
    c.box(10, 2, 22, 14, 'k', 'w')
    for y in (5, 8, 11):
        c.line(12, y, 20, y, 'g')
    c.box(3, 13, 28, 28, 'k', 'l')
    c.box(5, 16, 14, 25, 'd', 'd')
    c.fill(6, 17, 13, 24, 'k')
    for yy in (17, 21):
        for xx in (17, 21, 25):
            c.fill(xx, yy, xx + 2, yy + 2, 'b')
    return c


def mail(bg=' '):
    c = Canvas(32, 32, bg)
    c.box(2, 7, 29, 25, 'k', 'y')
    c.line(2, 7, 15, 17, 'k')
    c.line(29, 7, 16, 17, 'k')
    c.line(2, 25, 12, 15, 'd')
    c.line(29, 25, 19, 15, 'd')
    return c


def server(bg=' '):
    c = Canvas(32, 32, bg)
    c.box(9, 2, 22, 29, 'k', 'l')
    for y in (5, 10, 15):
        c.box(11, y, 20, y + 3, 'd', 'g')
    c.fill(18, 6, 19, 7, 'n')
    c.fill(18, 11, 19, 12, 'n')
    c.disc(15.5, 24, 2, 'b')
    return c


def printer(bg=' '):
    c = Canvas(32, 32, bg)
    c.box(8, 2, 23, 11, 'k', 'w')
    c.box(2, 10, 29, 23, 'k', 'l')
    c.fill(24, 13, 26, 14, 'n')
    c.box(7, 19, 24, 29, 'k', 'w')
    for y in (22, 25):
        c.line(9, y, 22, y, 'g')
    return c


def pc_fax(bg=' '):
    c = Canvas(32, 32, bg)
    c.box(2, 4, 25, 21, 'k', 'd')
    c.fill(4, 6, 23, 19, 'c')
    c.fill(11, 22, 16, 24, 'g')
    c.fill(7, 25, 20, 26, 'g')
    c.box(18, 12, 29, 29, 'k', 'w')
    for y in (16, 20, 24):
        c.line(20, y, 27, y, 'b')
    return c


def group(size=32):
    c = Canvas(size, size)
    s = size / 32
    c.disc(11 * s, 9 * s, 5 * s, 'o')
    c.fill(int(4 * s), int(16 * s), int(18 * s), int(28 * s), 'o')
    c.disc(21 * s, 11 * s, 5 * s, 'b')
    c.fill(int(14 * s), int(18 * s), int(28 * s), int(30 * s), 'b')
    return c


def sort_mark(up):
    c = Canvas(16, 16)
    pts = [(3, 11), (12, 11), (7.5, 4)] if up else [(3, 5), (12, 5), (7.5, 12)]
    c.triangle(pts, 'g')
    return c


icons = {
    128: book(), 147: book(), 131: pc_fax(), 132: mail(), 133: fax(), 134: printer(),
    135: server(), 149: printer().grey(), 150: fax().grey(), 151: mail().grey(),
    152: server().grey(), 154: group(), 181: sort_mark(False), 182: sort_mark(True),
}
for n, c in icons.items():
    write('icon', n, c)


# Toolbar bitmaps: 32x32 on magenta.
def tool(draw):
    c = Canvas(32, 32, 'm')
    draw(c)
    return c


def star(c, x, y):
    c.line(x - 4, y, x + 4, y, 'y')
    c.line(x, y - 4, x, y + 4, 'y')
    c.line(x - 3, y - 3, x + 3, y + 3, 'o')
    c.line(x - 3, y + 3, x + 3, y - 3, 'o')


def overlay(base, x0, y0):
    c = Canvas(32, 32, 'm')
    for y in range(32):
        for x in range(32):
            v = base.px[y][x]
            c.put(x, y, 'm' if v == ' ' else v)
    return c


def new_printer(c):
    c.px = overlay(printer(), 0, 0).px
    star(c, 25, 6)


def new_pc_fax(c):
    c.px = overlay(pc_fax(), 0, 0).px
    star(c, 6, 27)


def edit(c):
    c.box(4, 4, 22, 28, 'k', 'w')
    for y in (9, 13, 17):
        c.line(7, y, 19, y, 'g')
    for i in range(4):
        c.line(13 + i, 28 - i, 27 + i, 14 - i, 'y')
    c.line(12, 28, 14, 26, 'k')


def save_all(c):
    for dx in (0, 6):
        c.box(3 + dx, 3 + dx, 22 + dx, 22 + dx, 'k', 'b')
        c.fill(7 + dx, 4 + dx, 18 + dx, 10 + dx, 'w')
        c.fill(8 + dx, 15 + dx, 17 + dx, 21 + dx, 'l')


def copy(c):
    c.box(3, 3, 18, 22, 'k', 'w')
    c.box(12, 9, 27, 28, 'k', 'w')
    for y in (13, 17, 21, 25):
        c.line(15, y, 24, y, 'b')


def paste(c):
    c.box(4, 6, 22, 28, 'k', 't')
    c.box(9, 3, 17, 8, 'k', 'l')
    c.box(13, 12, 28, 29, 'k', 'w')
    for y in (16, 20, 24):
        c.line(16, y, 25, y, 'b')


def delete(c):
    for i in range(-2, 3):
        c.line(6 + i, 6, 26 + i, 26, 'r')
        c.line(26 + i, 6, 6 + i, 26, 'r')


def arrow(c, left):
    pts = [(4, 14), (14, 5), (14, 23)] if left else [(28, 14), (18, 5), (18, 23)]
    c.triangle(pts, 'b')
    if left:
        c.fill(14, 11, 24, 17, 'b')
        c.fill(21, 17, 27, 27, 'b')
    else:
        c.fill(8, 11, 18, 17, 'b')
        c.fill(5, 17, 11, 27, 'b')


def search(c):
    c.ring(12, 12, 9, 'k', 2.5)
    c.disc(12, 12, 6.5, 'c')
    for i in range(-1, 2):
        c.line(18 + i, 19, 27 + i, 28, 'd')


bitmaps = {
    167: tool(new_printer), 168: tool(new_pc_fax), 153: tool(edit), 154: tool(save_all),
    155: tool(copy), 156: tool(paste), 157: tool(delete), 158: tool(lambda c: arrow(c, True)),
    159: tool(lambda c: arrow(c, False)), 160: tool(search),
}
for n, c in bitmaps.items():
    write('bitmap', n, c)


# The pictures of the Type and Register / Group column headers: 16x16.
def header_type():
    c = Canvas(16, 16, 'm')
    c.box(2, 3, 13, 12, 'k', 'w')
    c.line(4, 6, 11, 6, 'b')
    c.line(4, 9, 11, 9, 'b')
    return c


def header_group():
    c = Canvas(16, 16, 'm')
    g = group(16)
    for y in range(16):
        for x in range(16):
            if g.px[y][x] != ' ':
                c.put(x, y, g.px[y][x])
    return c


write('bitmap', 161, header_type())
write('bitmap', 162, header_group())


# Drag cursors: 105 over a target that takes the rows, 106 elsewhere.
def pointer(c):
    pts = [(1, 1), (1, 17), (12, 12)]
    c.triangle(pts, 'w')
    c.line(1, 1, 1, 17, 'k')
    c.line(1, 1, 12, 12, 'k')
    c.line(1, 17, 12, 12, 'k')


accept = Canvas(32, 32)
pointer(accept)
accept.box(14, 16, 28, 30, 'k', 'w')
accept.fill(20, 18, 22, 28, 'n')
accept.fill(16, 22, 26, 24, 'n')
write('cursor', 105, accept)

refuse = Canvas(32, 32)
pointer(refuse)
refuse.ring(22, 22, 8, 'r', 2.5)
for i in range(-1, 2):
    refuse.line(17 + i, 17, 27 + i, 27, 'r')
write('cursor', 106, refuse)
