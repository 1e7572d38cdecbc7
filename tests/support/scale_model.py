#!/usr/bin/env python3
"""A model of the raster scaling formulas, written independently of the C++
code: nearest neighbour, linear interpolation, integer-factor area reduction
and pixel-proportional scaling, each as two separable passes in 1/4096 units.

    scale_model.py nn|li|pp IN OUT WIDTH HEIGHT   (WIDTH < 0 mirrors)
    scale_model.py iar IN OUT XFACTOR YFACTOR
    scale_model.py --jobs FILE     (one such command line, less the program, a line)

IN and OUT are netpbm files: P4 (NN only), P5, P6 or P7 with maxval 255.
"""
import sys

import numpy as np


def tdiv(a, b):
    """Integer division truncated toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


# --- netpbm -------------------------------------------------------------------

def read_pnm(path):
    data = open(path, "rb").read()
    pos = 0

    def token():
        nonlocal pos
        while True:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                while data[pos:pos + 1] not in (b"\n", b""):
                    pos += 1
                continue
            break
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        return data[start:pos].decode()

    magic = token()
    tupltype = ""
    if magic in ("P4", "P5", "P6"):
        w, h = int(token()), int(token())
        if magic != "P4":
            token()  # maxval 255
        depth = 3 if magic == "P6" else 1
    elif magic == "P7":
        fields = {}
        while True:
            key = token()
            if key == "ENDHDR":
                break
            fields[key] = token()
        w, h, depth = int(fields["WIDTH"]), int(fields["HEIGHT"]), int(fields["DEPTH"])
        tupltype = fields.get("TUPLTYPE", "")
    else:
        raise ValueError("not netpbm")
    pos += 1
    if magic == "P4":
        row = (w + 7) // 8
        packed = np.frombuffer(data, np.uint8, row * h, pos).reshape(h, row)
        bits = np.unpackbits(packed, axis=1)[:, :w]
        return bits.reshape(h, w, 1), 1, tupltype
    pix = np.frombuffer(data, np.uint8, w * h * depth, pos).reshape(h, w, depth)
    return pix.copy(), 8, tupltype


def write_pnm(path, pix, bits, tupltype=""):
    h, w, depth = pix.shape
    with open(path, "wb") as f:
        if bits == 1:
            f.write(b"P4\n%d %d\n" % (w, h))
            f.write(np.packbits(pix.reshape(h, w).astype(np.uint8), axis=1).tobytes())
            return
        if depth == 1:
            f.write(b"P5\n%d %d\n255\n" % (w, h))
        elif depth == 3:
            f.write(b"P6\n%d %d\n255\n" % (w, h))
        else:
            f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\n" % (w, h, depth))
            if tupltype:
                f.write(b"TUPLTYPE %s\n" % tupltype.encode())
            f.write(b"ENDHDR\n")
        f.write(pix.astype(np.uint8).tobytes())


# The passes work on axis 1 (width) of an (lines, pixels, samples) array; a
# height pass is a width pass over the transposed array, since every formula
# is the same along both directions except where noted.

def along_lines(pass_fn, pix, size):
    return pass_fn(pix.transpose(1, 0, 2), size).transpose(1, 0, 2)


# --- nearest neighbour ----------------------------------------------------------

def nn_width(pix, width):
    n = pix.shape[1]
    step = tdiv(n * 4096, width)
    pos = tdiv(step, 2) + (n * 4096 if width < 0 else 0)
    idx = [(pos + i * step) >> 12 for i in range(abs(width))]
    return pix[:, idx, :]


def nn_height(pix, height):
    n = pix.shape[0]
    step = n * 4096 // height
    phase = step // 2
    return pix[[(phase + i * step) >> 12 for i in range(height)], :, :]


# --- linear interpolation -------------------------------------------------------

def li_positions(n, size):
    step = tdiv(n * 4096, size)
    start = tdiv(step, 2) + 2048 + (n * 4096 if size < 0 else 0)
    return [start + i * step for i in range(abs(size))]


def li_mix(pix, positions):
    # One copy of the first and last pixel outside each end.
    pad = np.concatenate([pix[:, :1], pix, pix[:, -1:]], axis=1).astype(np.int64)
    k = np.array([p >> 12 for p in positions])
    f = np.array([p & 0xFFF for p in positions])[None, :, None]
    return ((pad[:, k] * (4096 - f) + pad[:, k + 1] * f + 2048) >> 12).astype(np.uint8)


def li_width(pix, width):
    return li_mix(pix, li_positions(pix.shape[1], width))


def li_height(pix, height):
    n = pix.shape[0]
    step = n * 4096 // height
    return along_lines(lambda p, s: li_mix(p, [step // 2 + 2048 + i * step for i in range(s)]),
                       pix, height)


# --- integer-factor area reduction ----------------------------------------------

def iar_width(pix, factor):
    n = pix.shape[1] // factor
    blocks = pix[:, :n * factor].astype(np.int64).reshape(pix.shape[0], n, factor, -1)
    return ((blocks.sum(axis=2) + factor // 2) // factor).astype(np.uint8)


def iar_height(pix, factor):
    return along_lines(iar_width, pix, factor)


# --- pixel-proportional ---------------------------------------------------------

def mean_of(total, span):
    return (2048 + np.trunc(4096.0 * total.astype(np.float64) / float(span)).astype(np.int64)) >> 12


def ppe_width(pix, width):
    n = pix.shape[1]
    step = tdiv(n * 4096, width)
    cell = abs(step)
    d = n * 4096 + step if width < 0 else 0
    src = np.concatenate([pix, pix[:, -1:]], axis=1).astype(np.int64)
    cols = []
    for _ in range(abs(width)):
        k = d >> 12
        if (d + cell) >> 12 == k:
            cols.append(src[:, k])
        else:
            w = int(((k + 1) * 4096 - d) * 4096 / cell)
            cols.append((src[:, k] * w + src[:, k + 1] * (4096 - w) + 2048) >> 12)
        d += step
    return np.stack(cols, axis=1).astype(np.uint8)


def ppr_width(pix, width):
    n = pix.shape[1]
    step = tdiv(n * 4096, width)
    cell = abs(step)
    left, right = (n * 4096 + step, n * 4096) if width < 0 else (0, step)
    src = np.concatenate([pix, pix[:, -1:]], axis=1).astype(np.int64)
    prefix = np.concatenate([np.zeros_like(src[:, :1]), np.cumsum(src, axis=1)], axis=1)
    cols = []
    for _ in range(abs(width)):
        a, b = left >> 12, right >> 12
        total = src[:, a] * ((a + 1) * 4096 - left)
        total = total + 4096 * (prefix[:, b] - prefix[:, a + 1]) if b > a + 1 else total
        if right & 0xFFF:
            total = total + src[:, b] * (right & 0xFFF)
        cols.append(mean_of(total, cell))
        left += step
        right += step
    return np.stack(cols, axis=1).astype(np.uint8)


def pp_width(pix, width):
    n = pix.shape[1]
    if width == n:
        return pix
    if n < abs(width):
        return ppe_width(pix, width)
    if width < 0 or n % width:
        return ppr_width(pix, width)
    return iar_width(pix, n // width)


def ppe_height(pix, height):
    n = pix.shape[0]
    step = n * 4096 // height
    out = []
    phase = 0
    for _ in range(height):
        k, e = phase >> 12, phase + step
        line = pix[k].astype(np.int64)
        if (e >> 12) > k and e & 0xFFF:
            g = int(((k + 1) * 4096 - phase) * 4096 / step)
            line = (line * g + pix[k + 1].astype(np.int64) * (4096 - g) + 2048) >> 12
        out.append(line)
        phase += step
    return np.stack(out).astype(np.uint8)


def ppr_height(pix, height):
    n = pix.shape[0]
    step = n * 4096 // height
    out = []
    phase = 0
    for _ in range(height):
        k, e = phase >> 12, phase + step
        total = pix[k].astype(np.int64) * ((k + 1) * 4096 - phase)
        for line in range(k + 1, e >> 12):
            total = total + pix[line].astype(np.int64) * 4096
        if e & 0xFFF:
            total = total + pix[e >> 12].astype(np.int64) * (e & 0xFFF)
        out.append(mean_of(total, step))
        phase += step
    return np.stack(out).astype(np.uint8)


def pp_height(pix, height):
    n = pix.shape[0]
    if n < height:
        return ppe_height(pix, height)
    if n > height:
        return ppr_height(pix, height) if n % height else iar_height(pix, n // height)
    return pix


# --- dispatchers ----------------------------------------------------------------

def two_passes(pix, width, height, wpass, hpass):
    """The height pass runs first when the height shrinks."""
    def w(p):
        return p if width == p.shape[1] else wpass(p, width)

    def h(p):
        return p if height == p.shape[0] else hpass(p, height)

    return w(h(pix)) if height < pix.shape[0] else h(w(pix))


def main(argv):
    if argv[1] == "--jobs":
        for job in open(argv[2]).read().splitlines():
            if job.strip():
                run(job.split())
        return
    run(argv[1:])


def run(args):
    method, src, dst, a, b = args[0], args[1], args[2], int(args[3]), int(args[4])
    pix, bits, tupltype = read_pnm(src)
    if method == "nn":
        out = two_passes(pix, a, b, nn_width, nn_height)
    elif method == "li":
        out = two_passes(pix, a, b, li_width, li_height)
    elif method == "pp":
        out = two_passes(pix, a, b, pp_width, pp_height)
    elif method == "iar":
        out = iar_height(pix, b) if b != 1 else pix
        out = iar_width(out, a) if a != 1 else out
    else:
        raise SystemExit("unknown method " + method)
    write_pnm(dst, out, bits, tupltype)


if __name__ == "__main__":
    main(sys.argv)
