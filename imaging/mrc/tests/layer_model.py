"""A model of the foreground and background layer makers, written straight
from their statement, pixel by pixel and block by block, without the
buffering of the nodes it checks: whole pages in numpy arrays, loops in the
order the statement gives.

Images are uint8 arrays of shape (height, width, samples); masks are bool or
0/255 uint8 arrays of shape (height, width).
"""

import numpy as np

NEUTRAL = {
    'itulab': (255, 128, 96),
    'icclab': (255, 128, 128),
    'ycbcr': (255, 128, 128),
    'gray': (255,),
    'gray_reverse': (0,),
}


def widen(mask):
    """1-bit mask to bytes: 0 for paper, 255 for ink."""
    return np.where(mask, 255, 0).astype(np.uint8)


# --- foreground ------------------------------------------------------------------

def decide(w0, w1, c, w3, w4, s):
    """The thinning decision on five neighbours with the carried state:
    (output, state)."""
    if c == 0:
        return 0, 0
    if c != 255:
        return c, 0

    def binary(v):
        return v == 0 or v == 255

    if not (binary(w0) and binary(w1) and binary(w3)):
        return 255, s
    if (w0, w1) == (255, 0):
        return (0 if w3 == 255 else 255), s
    if (w0, w1) == (255, 255):
        if w3 == 0:
            return 0, s
        if not binary(w4):
            return 255, s
        if w4 == 255:
            return 255, 0
        if s == 1:
            return 255, 0
        return 0, s
    if (w0, w1) == (0, 0):
        return (0 if w3 == 255 else 255), s
    # 0, 255
    if w3 == 0:
        return 255, s
    if not binary(w4):
        return 255, s
    if w4 == 255:
        return 0, 1
    return 255, s


def shrink_mask(m, both=False):
    """The thinning along rows (and, with both, along columns: a pixel stays
    255 only where both keep it); outside the image counts as 0."""
    h, w = m.shape
    p = np.zeros((h + 4, w + 4), dtype=int)
    p[2:h + 2, 2:w + 2] = m
    out = np.zeros((h, w), dtype=np.uint8)
    states = [0] * w
    for y in range(h):
        row = p[y + 2].tolist()
        s = 0
        line = []
        for x in range(w):
            v, s = decide(row[x], row[x + 1], row[x + 2], row[x + 3], row[x + 4], s)
            line.append(v)
        if both:
            col = [p[y + k].tolist() for k in range(5)]
            for x in range(w):
                v, states[x] = decide(col[0][x + 2], col[1][x + 2], col[2][x + 2],
                                      col[3][x + 2], col[4][x + 2], states[x])
                line[x] = 255 if line[x] == 255 and v == 255 else 0
        out[y] = line
    return out


def move_mid(m):
    """One 255 at the middle of each gap that ends at a run."""
    h, w = m.shape
    out = np.zeros((h, w), dtype=np.uint8)
    for y in range(h):
        row = m[y].tolist()
        gap = 0
        for x in range(1, w):
            if row[x] != 255:
                gap += 1
            elif row[x - 1] == 0:
                out[y, x - gap // 2] = 255
                gap = 0
    return out


def fore_from_mask(image, thinned, mid, bw, bh, ctype):
    h, w, _ = image.shape
    across, down = w // bw, h // bh
    out = np.zeros_like(image)
    neutral = NEUTRAL[ctype]
    for r in range(down):
        y0 = r * bh
        colours, counted, near = [None] * across, [False] * across, [False] * across
        for b in range(across):
            x0 = b * bw
            sel = thinned[y0:y0 + bh, x0:x0 + bw] == 255
            n = int(sel.sum())
            if n == 0:
                # no core: the stroke edges the block holds
                sel = thinned[y0:y0 + bh, x0:x0 + bw] != 0
                n = int(sel.sum())
            if n > 0:
                sums = image[y0:y0 + bh, x0:x0 + bw][sel].astype(np.int64).sum(axis=0)
                colours[b] = [(int(v) * 4096 // n + 2048) // 4096 for v in sums]
                counted[b] = True
            near[b] = bool((mid[y0:y0 + bh, x0:x0 + bw] == 255).any())
        states = [2 if counted[b] else (1 if near[b] else 0) for b in range(across)]
        for b in range(1, across):
            if states[b] == 0:
                states[b] = states[b - 1]
        line = np.zeros((w, 3), dtype=np.uint8)
        f = 0
        last = None
        for b in range(across):
            if counted[b]:
                last = colours[b]
                colour = colours[b]
            elif states[b] == 2:
                colour = last
            else:
                continue
            line[f:(b + 1) * bw] = colour
            f = (b + 1) * bw
        if f > 0:
            line[f:] = line[f - 1]
        else:
            line[:] = neutral
        out[y0:y0 + bh] = line
    first = down * bh
    if first < h:
        out[first:] = image[first]
    return out


def block_size(reduction):
    return 8 if reduction == 1 else 32 if reduction == 8 else 16


def make_fore(image, mask, reduction, ctype):
    m = widen(mask)
    s = block_size(reduction)
    # cores: thinned both ways twice; 128 where the thinning along rows alone
    # keeps a pixel
    cores = shrink_mask(shrink_mask(m, True), True)
    thinned = np.where(cores == 255, 255, np.where(shrink_mask(m) == 255, 128, 0))
    return fore_from_mask(image, thinned.astype(np.uint8), move_mid(m), s, s, ctype)


# --- background ------------------------------------------------------------------

def dilate(mask, r):
    """Grown by a (2r + 1) square; outside the image counts as clear."""
    h, w = mask.shape
    p = np.zeros((h + 2 * r, w + 2 * r), dtype=bool)
    p[r:r + h, r:r + w] = mask
    out = np.zeros((h, w), dtype=bool)
    for dy in range(2 * r + 1):
        for dx in range(2 * r + 1):
            out |= p[dy:dy + h, dx:dx + w]
    return out


def expand_mask(m):
    """Every set pixel touching another grows to a 5 x 5 square: the OR of
    five bands, each the source rows around its centre row with the squares
    of that row's pixels written over them, 255 or 0, left to right."""
    h, w = m.shape
    p = np.zeros((h + 8, w + 4), dtype=np.uint8)  # rows -4 ... h + 3
    p[4:h + 4, 2:w + 2] = m

    def band(c):
        b = p[c + 2:c + 7].copy()  # source rows c - 2 ... c + 2
        row, above, below = p[c + 4], p[c + 3], p[c + 5]
        for x in range(w):
            if row[x + 2] != 255:
                continue
            around = [above[x + 1], above[x + 2], above[x + 3], row[x + 1], row[x + 3],
                      below[x + 1], below[x + 2], below[x + 3]]
            b[:, x:x + 5] = 255 if 255 in around else 0
        return b

    bands = {c: band(c) for c in range(-2, h + 2)}
    out = np.zeros((h, w), dtype=np.uint8)
    for y in range(h):
        v = np.zeros(w + 4, dtype=np.uint8)
        for c in range(y - 2, y + 3):
            v |= bands[c][y - c + 2]
        out[y] = np.where(v[2:w + 2] == 255, 255, 0)
    return out


def back_from_mask(image, widened, mask, ww=5, wh=5, ax=2, ay=2):
    """Widened pixels painted with the mean of the paper in their window,
    the image's edges repeated outside it."""
    h, w, s = image.shape
    pad = ((ay, wh - 1 - ay), (ax, ww - 1 - ax))
    img = np.pad(image, pad + ((0, 0),), mode='edge').astype(np.int64)
    wid = np.pad(widened, pad, mode='edge')
    msk = np.pad(mask, pad, mode='edge')
    out = image.copy()
    for y in range(h):
        running = [255, 128, 96]
        for x in range(w):
            if widened[y, x] != 255:
                continue
            win = img[y:y + wh, x:x + ww]
            for under in (wid, msk):
                sel = under[y:y + wh, x:x + ww] == 0
                n = int(sel.sum())
                if n > 0:
                    sums = win[sel].sum(axis=0)
                    running = [(int(v) * 4096 // n + 2048) // 4096 for v in sums]
                    break
            out[y, x] = running
    return out


def block_back(image, mask, bw, bh, ctype):
    """Mixed blocks paint their mask with the paper pixel nearest their mean
    paper colour; blocks masked whole take a mixed neighbour's colour, or
    the colour carried in from the left. The output runs one block row
    behind the colours, which carry on from block to block and row to row."""
    h, w, s = image.shape
    neutral = list(NEUTRAL[ctype])
    across, down = -(-w // bw), -(-h // bh)
    per_block = bw * bh
    img = np.empty((down * bh, across * bw, s), dtype=np.uint8)
    img[:] = neutral
    img[:h, :w] = image
    msk = np.zeros((down * bh, across * bw), dtype=np.uint8)
    msk[:h, :w] = mask
    running = list(neutral)

    def empty_row():
        return [0] * (across + 2), [list(neutral) for _ in range(across + 2)]

    def colours_of(r):
        nonlocal running
        counts, colours = empty_row()
        y0 = r * bh
        for b in range(across):
            x0 = b * bw
            bm = msk[y0:y0 + bh, x0:x0 + bw]
            bi = img[y0:y0 + bh, x0:x0 + bw]
            j = int((bm == 0).sum())
            if 0 < j < per_block:
                sums = bi[bm == 0].astype(np.int64).sum(axis=0)
                mean = [int(v) / j for v in sums]
                best = 195075.0
                for yy in range(bh):
                    for xx in range(bw):
                        if bm[yy, xx] != 0:
                            continue
                        d = 0.0
                        for k in range(s):
                            diff = float(bi[yy, xx, k]) - mean[k]
                            d += diff * diff
                        if d < best:
                            best = d
                            running = [int(v) for v in bi[yy, xx]]
                bi[bm == 255] = running
            colours[b + 1] = list(running)
            counts[b + 1] = j
        return counts, colours

    above, current = empty_row(), empty_row()
    below = colours_of(0) if down > 0 else empty_row()
    next_pixels = img[0:bh].copy()
    out = np.zeros((down * bh, w, s), dtype=np.uint8)
    for r in range(down):
        pixels = next_pixels
        above, current = current, below
        if r + 1 < down:
            below = colours_of(r + 1)
            next_pixels = img[(r + 1) * bh:(r + 2) * bh].copy()
        else:
            below = empty_row()

        def mixed(count):
            return 0 < count < per_block

        for b in range(1, across + 1):
            if current[0][b] != 0:
                continue
            order = [(current, b - 1), (current, b + 1), (above, b), (below, b),
                     (above, b - 1), (above, b + 1), (below, b - 1), (below, b + 1)]
            colour = current[1][b - 1]
            for row, at in order:
                if mixed(row[0][at]):
                    colour = row[1][at]
                    break
            running = list(colour)
            pixels[:, (b - 1) * bw:b * bw] = running
        out[r * bh:(r + 1) * bh] = pixels[:, :w]
    return out[:h]


def make_back(image, mask, mode, ctype):
    if mode == 1:
        return block_back(image, widen(dilate(mask, 1)), 16, 16, ctype)
    m = widen(mask)
    return back_from_mask(image, expand_mask(m), m)
