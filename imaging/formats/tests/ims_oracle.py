#!/usr/bin/env python3
"""An independent reader and maker of IMS and IMT image streams, for the tests.

It knows the stream layout from its tables only (the 7-word header, the
17-word IMS record followed by its padded data, the 24-word IMT record, the
page end and its count) and stops with an error at the first word that does
not fit. It never guesses.

    ims_oracle.py read STREAM [--extract DIR]
        prints the header and every record as key=value lines; with
        --extract, writes each object's data as object<N>.bin and, for MMR
        data, a one-strip TIFF of it as object<N>.tif
    ims_oracle.py make-imt SPEC RECORDS DATA
        builds an IMT record stream and its data stream from the JSON SPEC:
        {"page": [X_dim, Y_dim, res], "objects": [{"type", "compression",
        "space", "w", "h", "box": [x, y, w, h], "file", "offset", "length",
        "row_bytes", "sep": [s0, s1, s2]}, ...]}; each object's data is the
        slice of its file (the whole file without offset and length),
        appended to DATA
    ims_oracle.py wrap-g4 DATA TIFF W H
        wraps raw T.6 data as a one-strip little-endian TIFF (1 is black)

Exit status 0 on success, 1 (with a message on stderr) on any fault.
"""

import json
import os
import struct
import sys

IMS_MAGIC = b".ims"
IMT_MAGIC = b".imt"
VERSION = 0x10000
PAGE_END = 0xDEADFEED

TYPES = {1: "image", 2: "mask", 3: "masked colour", 4: "colour rectangle", 6: "thumbnail",
         7: "bilevel image"}
# Compression: the data is rows (True) or coded (False).
COMPRESSIONS = {1: True, 2: True, 3: True, 16: False, 17: False, 32: False}
# Color_space: samples and bits of the raster the readers build.
SPACES = {1: (1, 1), 2: (1, 1), 16: (1, 8), 18: (1, 8), 19: (1, 8), 20: (1, 8), 32: (3, 8),
          33: (3, 8), 35: (3, 8), 36: (3, 8), 38: (3, 8), 39: (3, 8)}
RECORD = struct.Struct("<17i")
HEADER = struct.Struct("<4s6i")
IMT_EXTRA = struct.Struct("<i4f2i")


class OracleError(Exception):
    pass


def fail(msg):
    raise OracleError(msg)


def wrap_g4(data, w, h):
    tags = [(256, 4, w), (257, 4, h), (258, 3, 1), (259, 3, 4), (262, 3, 0),
            (273, 4, 8 + 2 + 12 * 9 + 4), (277, 3, 1), (278, 4, h), (279, 4, len(data))]
    out = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(tags))
    for tag, kind, value in tags:
        packed = struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, 1) + packed
    return out + struct.pack("<I", 0) + data


def read(path, extract):
    b = open(path, "rb").read()
    if len(b) < HEADER.size:
        fail("shorter than a header")
    magic, version, x_dim, y_dim, x_res, y_res, sub = HEADER.unpack_from(b, 0)
    if magic != IMS_MAGIC:
        fail("magic %r" % magic)
    if version != VERSION:
        fail("version %#x" % version)
    if x_dim <= 0 or y_dim <= 0 or x_res <= 0 or y_res <= 0 or not 1 <= sub <= 4:
        fail("header words %d %d %d %d %d" % (x_dim, y_dim, x_res, y_res, sub))
    out = ["x_dim=%d" % x_dim, "y_dim=%d" % y_dim, "x_res=%d" % x_res, "y_res=%d" % y_res,
           "sub_sampling=%d" % sub]
    at = HEADER.size
    n = 0
    while True:
        if at + 4 > len(b):
            fail("no page end")
        (kind,) = struct.unpack_from("<I", b, at)
        if kind == PAGE_END:
            if at + 8 != len(b):
                fail("%d bytes after the page end" % (len(b) - at - 8))
            (count,) = struct.unpack_from("<i", b, at + 4)
            if count != n + 1:
                fail("NumObjects %d after %d records" % (count, n))
            out.append("objects=%d" % n)
            break
        if at + RECORD.size > len(b):
            fail("record %d cut short" % n)
        w = RECORD.unpack_from(b, at)
        (otype, xo, yo, xe, ye, width, height, row_bytes, comp, space) = w[:10]
        white, sep, num = w[10:13], w[13:16], w[16]
        if otype not in TYPES:
            fail("record %d: type %d" % (n, otype))
        if comp not in COMPRESSIONS:
            fail("record %d: compression %d" % (n, comp))
        if space not in SPACES:
            fail("record %d: colour space %d" % (n, space))
        if width <= 0 or height <= 0 or num < 0:
            fail("record %d: size %d x %d, %d bytes" % (n, width, height, num))
        if any(not 0 <= v <= 255 for v in white + sep):
            fail("record %d: colour words %r %r" % (n, white, sep))
        samples, bits = SPACES[space]
        if otype in (2, 3):
            samples, bits = 1, 1  # a mask: the raster is 1-bit whatever its colour's space
        if COMPRESSIONS[comp]:
            if row_bytes != (width * samples * bits + 7) // 8:
                fail("record %d: Row_bytes %d for %d x %d x %d" % (n, row_bytes, width, samples,
                                                                   bits))
            if num != row_bytes * height:
                fail("record %d: %d bytes of %d rows of %d" % (n, num, height, row_bytes))
        elif row_bytes != 0:
            fail("record %d: Row_bytes %d of coded data" % (n, row_bytes))
        data_at = at + RECORD.size
        padded = (num + 3) // 4 * 4
        if data_at + padded > len(b):
            fail("record %d: data cut short" % n)
        if any(b[data_at + num:data_at + padded]):
            fail("record %d: padding not zero" % n)
        p = "object%d." % n
        out += [p + "type=%d" % otype, p + "box=%d,%d,%d,%d" % (xo, yo, xe, ye),
                p + "size=%dx%d" % (width, height), p + "row_bytes=%d" % row_bytes,
                p + "compression=%d" % comp, p + "space=%d" % space,
                p + "white=%d,%d,%d" % white, p + "sep=%d,%d,%d" % sep, p + "bytes=%d" % num,
                p + "padding=%d" % (padded - num)]
        if extract:
            data = b[data_at:data_at + num]
            open(os.path.join(extract, "object%d.bin" % n), "wb").write(data)
            if comp == 17:
                open(os.path.join(extract, "object%d.tif" % n), "wb").write(
                    wrap_g4(data, width, height))
        at = data_at + padded
        n += 1
    print("\n".join(out))


def make_imt(spec_path, records_path, data_path):
    spec = json.load(open(spec_path))
    x_dim, y_dim, res = spec["page"]
    records = HEADER.pack(IMT_MAGIC, VERSION, x_dim, y_dim, res, res, 1)
    data = b""
    for o in spec["objects"]:
        blob = open(o["file"], "rb").read() if "file" in o else b""
        if "offset" in o:
            blob = blob[o["offset"]:o["offset"] + o["length"]]
        samples, bits = SPACES.get(o["space"], (1, 8))
        if o["type"] in (2, 3):
            samples, bits = 1, 1
        rows = COMPRESSIONS.get(o["compression"], False)
        row_bytes = o.get("row_bytes", (o["w"] * samples * bits + 7) // 8 if rows else 0)
        one = samples == 1
        white = (255, 255, 255) if one or o["space"] not in (38, 39) else (255, 128, 128)
        sep = (tuple(o.get("sep", ())) + (0, 0, 0))[:3]
        x, y, bw, bh = o["box"]
        records += RECORD.pack(o["type"], x, y, bw, bh, o["w"], o["h"], row_bytes,
                               o["compression"], o["space"], *white, *sep, len(blob))
        records += IMT_EXTRA.pack(len(data), float(bw), 0.0, 0.0, -float(bh), x, y + bh)
        data += blob
    records += struct.pack("<Ii", PAGE_END, len(spec["objects"]) + 1)
    open(records_path, "wb").write(records)
    open(data_path, "wb").write(data)


def main(argv):
    try:
        if len(argv) >= 2 and argv[0] == "read":
            extract = argv[3] if len(argv) >= 4 and argv[2] == "--extract" else None
            read(argv[1], extract)
        elif len(argv) == 4 and argv[0] == "make-imt":
            make_imt(argv[1], argv[2], argv[3])
        elif len(argv) == 5 and argv[0] == "wrap-g4":
            data = open(argv[1], "rb").read()
            open(argv[2], "wb").write(wrap_g4(data, int(argv[3]), int(argv[4])))
        else:
            fail(__doc__)
    except (OracleError, OSError, ValueError, KeyError, struct.error) as e:
        sys.stderr.write("ims_oracle: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
