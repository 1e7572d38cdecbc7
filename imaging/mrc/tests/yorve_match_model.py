"""The stroke template matcher of the white-paper text finder, written from
its statement with whole images in numpy arrays: window statistics, the
straight-stroke test, the corner table and the painted blocks, the output
kind rows behind the last matched row (rows past the image matched on the
border byte)."""
import numpy as np

THIN = np.array([[0, 0, -1, 0, 0],
                 [0, 0, 1, 0, 0],
                 [-3, 3, 255, 4, -4],
                 [0, 0, 2, 0, 0],
                 [0, 0, -2, 0, 0]])
THICK = np.array([[0, 0, -1, -1, -1, 0, 0],
                  [0, 0, 1, 1, 1, 0, 0]] +
                 [[-3, 3, 255, 255, 255, 4, -4]] * 3 +
                 [[0, 0, 2, 2, 2, 0, 0],
                  [0, 0, -2, -2, -2, 0, 0]])
PARAMS = {1: (1, 70, 10, 100), 2: (4, 120, 30, 100)}
OPPOSITE = {1: 2, 2: 1, 3: 4, 4: 3}


def _corners(s, H, W, n):
    """(first pixel, second pixel), each with its inner sides, the pixel
    joined to the centre, the pixel joined to side s and the block."""
    last = n - 1
    return {
        1: (((H - 1, 1), (2, 3), (H - 2, 1), (1, 1), (1, last, 0, last - 1)),
            ((H - 1, W - 2), (2, 4), (H - 2, W - 2), (1, W - 2), (1, last, 1, last))),
        2: (((0, 1), (1, 3), (1, 1), (H - 2, 1), (0, last - 1, 0, last - 1)),
            ((0, W - 2), (1, 4), (1, W - 2), (H - 2, W - 2), (0, last - 1, 1, last))),
        3: (((1, W - 1), (4, 1), (1, W - 2), (1, 1), (0, last - 1, 1, last)),
            ((H - 2, W - 1), (4, 2), (H - 2, W - 2), (H - 2, 1), (1, last, 1, last))),
        4: (((1, 0), (3, 1), (1, 1), (1, 1), (0, last - 1, 0, last - 1)),
            ((H - 2, 0), (3, 2), (H - 2, 1), (H - 2, 1), (1, last, 0, last - 1))),
    }[s]


def match(image, kind, border):
    T = THIN if kind == 1 else THICK
    max_at_min, max_spread, contrast, side_tol = PARAMS[kind]
    H, W = T.shape
    a = H // 2
    n = 2 * kind + 1
    h, w = image.shape
    pad = np.full((h + 2 * a + kind, w + 2 * a), border, dtype=np.int64)
    pad[a:a + h, a:a + w] = image
    used = T != 0
    centre = T == 255
    out = np.zeros((h + 2 * n, w + 2 * n), dtype=np.uint8)

    def paint(y, x, r0, r1, c0, c1):
        # neighbourhood cell (r, c) is output pixel (y - kind + r, x - kind + c)
        out[y + r0 + n - kind:y + r1 + 1 + n - kind, x + c0 + n - kind:x + c1 + 1 + n - kind] = 255

    for y in range(h + kind):
        for x in range(w):
            win = pad[y:y + H, x:x + W]
            mn = win[used].min()
            cv = win[centre]
            cmean = int(cv.sum()) // cv.size
            if not ((cv == mn).sum() < max_at_min and cv.max() - cmean <= max_spread
                    and cmean > contrast and mn < 255 - contrast):
                continue
            isum = {k: int(win[T == k].sum()) for k in range(1, 5)}
            icnt = {k: int((T == k).sum()) for k in range(1, 5)}
            m = {k: isum[k] // icnt[k] for k in range(1, 5)}
            d = min(m.values())
            if not (d < 255 - contrast and cmean > d + contrast):
                continue
            s = [k for k in range(1, 5) if m[k] == d][0]
            o = OPPOSITE[s]
            if cmean > m[o] and cmean - m[o] > contrast and abs(m[s] - m[o]) <= side_tol:
                paint(y, x, 1, n - 2, 1, n - 2)
                continue
            osum, ocnt = int(win[T == -o].sum()), int((T == -o).sum())
            first, second = _corners(s, H, W, n)
            k1 = (osum + int(win[first[0]])) // (ocnt + 1)
            k2 = (osum + int(win[second[0]])) // (ocnt + 1)
            pick, k = (first, k1) if k1 < k2 else (second, k2)
            sa, sb = pick[1]
            nc = (int(cv.sum()) + isum[sa] + isum[sb] + int(win[pick[2]])) // \
                (cv.size + icnt[sa] + icnt[sb] + 1)
            ns = (isum[s] + int(win[pick[3]])) // (icnt[s] + 1)
            if nc > k and nc - k > contrast and abs(ns - k) <= side_tol:
                paint(y, x, *pick[4])
    return out[n:n + h, n:n + w]
