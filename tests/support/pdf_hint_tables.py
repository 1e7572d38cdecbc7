#!/usr/bin/env python3
"""Reads the hint tables of a linearised PDF file as the PDF Reference
(Annex F, "Linearized PDF") lays them out, and prints them (one "dotted.key value" line each, or JSON with --json): the
linearisation parameters, the page offset hint table, the shared object
hint table and, when the hint stream has /T, the thumbnail hint table.

Independent of the writer under test: it finds the hint stream through /H,
resolves its /Length and decodes each table's header and its per-entry
items, every item an array of fixed-width values, most significant bit
first, starting on a byte boundary."""

import json
import re
import struct
import sys


class Bits:
    def __init__(self, data, at):
        self.data = data
        self.bit = at * 8

    def read(self, n):
        v = 0
        for _ in range(n):
            byte = self.data[self.bit // 8]
            v = (v << 1) | ((byte >> (7 - self.bit % 8)) & 1)
            self.bit += 1
        return v

    def align(self):
        self.bit = (self.bit + 7) // 8 * 8

    def byte(self):
        return self.bit // 8


def number(d, key):
    m = re.search(rb"/" + key + rb"\s+(\d+)", d)
    return int(m.group(1)) if m else None


def main(path):
    pdf = open(path, "rb").read()
    m = re.search(rb"(\d+)\s+0\s+obj\s*<<(.*?)>>\s*endobj", pdf, re.S)
    lin = m.group(2)
    h = [int(x) for x in re.search(rb"/H\s*\[([^\]]*)\]", lin).group(1).split()]
    out = {"linearized": {k: number(lin, k.encode()) for k in ("L", "E", "N", "T", "O")},
           "dictionary_offset": m.start(), "H": h, "size": len(pdf)}
    hint = pdf[h[0]:]
    hm = re.match(rb"(\d+)\s+0\s+obj\s*<<(.*?)>>\s*stream\r?\n", hint, re.S)
    hd = hm.group(2)
    lm = re.search(rb"/Length\s+(\d+)\s+0\s+R", hd)
    if lm:
        ref = re.search(rb"(?:^|[\r\n])" + lm.group(1) + rb"\s+0\s+obj\s*(\d+)\s*endobj",
                        pdf)
        length = int(ref.group(1))
    else:
        length = number(hd, b"Length")
    data = hint[hm.end():hm.end() + length]
    s_offset = number(hd, b"S")
    t_offset = number(hd, b"T")
    n_pages = out["linearized"]["N"]
    out["stream"] = {"S": s_offset, "T": t_offset, "length": length}

    # Page offset hint table (Tables F.3 and F.4).
    f = struct.unpack(">IIHIHIHIHHHHH", data[:36])
    names = ["least_objects", "first_page_offset", "objects_bits", "least_length",
             "length_bits", "least_content_offset", "content_offset_bits",
             "least_content_length", "content_length_bits", "shared_refs_bits",
             "shared_id_bits", "numerator_bits", "denominator"]
    po = dict(zip(names, f))
    b = Bits(data, 36)
    pages = [{} for _ in range(n_pages)]
    for p in pages:
        p["objects"] = po["least_objects"] + b.read(po["objects_bits"])
    b.align()
    for p in pages:
        p["length"] = po["least_length"] + b.read(po["length_bits"])
    b.align()
    for p in pages:
        p["shared_refs"] = b.read(po["shared_refs_bits"])
    b.align()
    for p in pages:
        p["shared_ids"] = [b.read(po["shared_id_bits"]) for _ in range(p["shared_refs"])]
    b.align()
    for p in pages:
        p["numerators"] = [b.read(po["numerator_bits"]) for _ in range(p["shared_refs"])]
    b.align()
    for p in pages:
        p["content_offset"] = po["least_content_offset"] + b.read(po["content_offset_bits"])
    b.align()
    for p in pages:
        p["content_length"] = po["least_content_length"] + b.read(po["content_length_bits"])
    b.align()
    po["pages"] = pages
    po["end"] = b.byte()
    out["page_offset"] = po

    # Shared object hint table (Tables F.5 and F.6).
    sh = dict(zip(["first_object", "first_offset", "first_page_entries", "entries",
                   "objects_bits", "least_length", "length_bits"],
                  struct.unpack(">IIIIHIH", data[s_offset:s_offset + 24])))
    b = Bits(data, s_offset + 24)
    groups = [{"length": sh["least_length"] + b.read(sh["length_bits"])}
              for _ in range(sh["entries"])]
    b.align()
    for g in groups:
        g["signature"] = b.read(1)
    b.align()
    for g in groups:
        if g["signature"]:
            b.bit += 128
    for g in groups:
        g["objects"] = 1 + b.read(sh["objects_bits"])
    b.align()
    sh["groups"] = groups
    sh["end"] = b.byte()
    out["shared"] = sh

    # Thumbnail hint table (Tables F.7 and F.8).
    if t_offset is not None:
        th = dict(zip(["first_object", "first_offset", "count", "run_bits", "least_length",
                       "length_bits", "least_objects", "objects_bits", "first_shared_object",
                       "first_shared_offset", "shared_objects", "shared_length"],
                      struct.unpack(">IIIHIHIHIIII", data[t_offset:t_offset + 42])))
        b = Bits(data, t_offset + 42)
        entries = [{"run": b.read(th["run_bits"])} for _ in range(th["count"])]
        b.align()
        for e in entries:
            e["objects"] = th["least_objects"] + b.read(th["objects_bits"])
        b.align()
        for e in entries:
            e["length"] = th["least_length"] + b.read(th["length_bits"])
        b.align()
        th["entries"] = entries
        th["end"] = b.byte()
        out["thumbnails"] = th
    return out


def flat(value, prefix, lines):
    if isinstance(value, dict):
        for k in sorted(value):
            flat(value[k], prefix + [str(k)], lines)
    elif isinstance(value, list):
        lines.append(".".join(prefix + ["count"]) + " " + str(len(value)))
        for i, v in enumerate(value):
            flat(v, prefix + [str(i)], lines)
    else:
        lines.append(".".join(prefix) + " " + json.dumps(value))


if __name__ == "__main__":
    tables = main(sys.argv[-1])
    if "--json" in sys.argv:
        json.dump(tables, sys.stdout, indent=1, sort_keys=True)
    else:
        # One "dotted.key value" line per value, for callers without JSON.
        lines = []
        flat(tables, [], lines)
        print("\n".join(lines))
