#!/usr/bin/env python3
"""An independent reader of Vmz documents, for the writer's tests.

It knows the file layout and the -lh4- coding from their descriptions only,
decodes everything a document holds (objects, thumbnails, the compressed
descriptor block, the index) and stops with an error at the first byte that
does not fit. It never guesses.

    vmz_reader.py read FILE [--extract DIR]
        prints what the document holds as key=value lines; with --extract,
        writes every object's data (image data as object<N>.bin, thumbnail
        bitmaps as thumb<N>.bmp) and the descriptor stream (descriptors.bin)
    vmz_reader.py lzh-decode IN OUT SIZE
        decodes one raw -lh4- stream of SIZE bytes of output

Exit status 0 on success, 1 (with a message on stderr) on any fault.
"""

import os
import struct
import sys


class VmzError(Exception):
    pass


def fail(msg):
    raise VmzError(msg)


# ---------------------------------------------------------------- -lh4- ----

DICBIT = 12
DICSIZ = 1 << DICBIT
NC = 510
NP = 13
NT = 19


class BitReader:
    def __init__(self, data):
        self.data = data
        self.pos = 0  # next byte
        self.buf = 0  # bits not yet consumed, most significant first
        self.nbits = 0
        self.past = 0  # made-up zero bytes after the end

    def _fill(self, n):
        while self.nbits < n:
            if self.pos < len(self.data):
                self.buf = (self.buf << 8) | self.data[self.pos]
                self.pos += 1
            else:
                # Past the end: reading on would make up bits.
                self.buf <<= 8
                self.past += 1
            self.nbits += 8

    def peek(self, n):
        self._fill(n)
        return (self.buf >> (self.nbits - n)) & ((1 << n) - 1)

    def get(self, n):
        if n == 0:
            return 0
        v = self.peek(n)
        self.skip(n)
        return v

    def skip(self, n):
        self._fill(n)
        self.nbits -= n
        self.buf &= (1 << self.nbits) - 1
        if self.nbits < self.past * 8:
            fail("lzh: stream ends inside a block")

    def bits_left(self):
        return (len(self.data) - self.pos) * 8 + self.nbits - self.past * 8


class Huffman:
    """A canonical code: shorter codes first, equal lengths by symbol."""

    def __init__(self, lengths, what):
        self.single = None
        used = [(l, s) for s, l in enumerate(lengths) if l]
        if not used:
            fail("lzh: %s tree without symbols" % what)
        if max(l for l, _ in used) > 16:
            fail("lzh: %s code longer than 16 bits" % what)
        kraft = sum(1 << (16 - l) for l, _ in used)
        if kraft != 1 << 16:
            fail("lzh: %s code lengths are not a complete code" % what)
        self.maxlen = max(l for l, _ in used)
        self.table = [None] * (1 << self.maxlen)
        code = 0
        prev = 0
        for l, s in sorted(used):
            code <<= l - prev
            prev = l
            span = 1 << (self.maxlen - l)
            start = code << (self.maxlen - l)
            for i in range(start, start + span):
                self.table[i] = (s, l)
            code += 1

    @staticmethod
    def only(symbol):
        h = Huffman.__new__(Huffman)
        h.single = symbol
        return h

    def decode(self, bits):
        if self.single is not None:
            return self.single
        s, l = self.table[bits.peek(self.maxlen)]
        bits.skip(l)
        return s


def read_pt_len(bits, nn, nbit, special, what):
    n = bits.get(nbit)
    if n == 0:
        c = bits.get(nbit)
        if c >= nn:
            fail("lzh: single %s symbol %d out of range" % (what, c))
        return Huffman.only(c), [0] * nn
    if n > nn:
        fail("lzh: %s count %d above %d" % (what, n, nn))
    lens = []
    while len(lens) < n:
        c = bits.get(3)
        if c == 7:
            while bits.get(1):
                c += 1
                if c > 16:
                    fail("lzh: %s length above 16" % what)
        lens.append(c)
        if len(lens) == special:
            run = bits.get(2)
            if len(lens) + run > n:
                fail("lzh: %s zero run past the count" % what)
            lens.extend([0] * run)
    lens.extend([0] * (nn - len(lens)))
    return Huffman(lens, what), lens


def read_c_len(bits, t_tree):
    n = bits.get(9)
    if n == 0:
        c = bits.get(9)
        if c >= NC:
            fail("lzh: single C symbol %d out of range" % c)
        return Huffman.only(c)
    if n > NC:
        fail("lzh: C count %d above %d" % (n, NC))
    lens = []
    while len(lens) < n:
        t = t_tree.decode(bits)
        if t == 0:
            run = 1
        elif t == 1:
            run = bits.get(4) + 3
        elif t == 2:
            run = bits.get(9) + 20
        else:
            lens.append(t - 2)
            continue
        if len(lens) + run > n:
            fail("lzh: C zero run past the count")
        lens.extend([0] * run)
    lens.extend([0] * (NC - len(lens)))
    return Huffman(lens, "C")


def lzh_decode(data, size):
    """Decodes a -lh4- stream that must give exactly `size` bytes and end
    right after its last block, on the byte that holds the padding."""
    bits = BitReader(data)
    out = bytearray()
    blocks = 0
    while True:
        count = bits.get(16)
        blocks += 1
        t_tree, _ = read_pt_len(bits, NT, 5, 3, "T")
        c_tree = read_c_len(bits, t_tree)
        p_tree, _ = read_pt_len(bits, NP, 4, -1, "P")
        for _ in range(count):
            c = c_tree.decode(bits)
            if c < 256:
                out.append(c)
            else:
                length = c - 253
                b = p_tree.decode(bits)
                p = b if b <= 1 else (1 << (b - 1)) + bits.get(b - 1)
                dist = p + 1
                if dist > len(out):
                    fail("lzh: match reaches %d bytes back, before the start" % dist)
                start = len(out) - dist
                for i in range(length):
                    out.append(out[start + i])
            if len(out) > size:
                fail("lzh: more than the %d bytes expected" % size)
        if len(out) >= size:
            break
        if bits.bits_left() < 16:
            fail("lzh: stream ends after %d of %d bytes" % (len(out), size))
    left = bits.bits_left()
    # The end: at most seven padding bits plus what fills the last byte.
    if left >= 15:
        fail("lzh: %d bits after the last block" % left)
    if left and bits.get(left) != 0:
        fail("lzh: padding after the last block is not zero")
    return bytes(out), blocks


def check_word(data):
    x = 0
    for i in range(0, len(data) - 3, 4):
        x ^= struct.unpack_from("<I", data, i)[0]
    return x


# ----------------------------------------------------------- elements ----


def int_bytes(v):
    a = abs(v)
    if a < 128:
        return 1
    if a < 32768:
        return 2
    if a < 8388608:
        return 3
    return 4


def len_size(x):
    if x < 128:
        return 1
    if x < 255:
        return 2
    if x < 65535:
        return 3
    if x < 16777215:
        return 4
    return 5


class Cursor:
    def __init__(self, data, pos=0, end=None, what="file"):
        self.data = data
        self.pos = pos
        self.end = len(data) if end is None else end
        self.what = what

    def here(self):
        return "%s at %d" % (self.what, self.pos)

    def byte(self):
        if self.pos >= self.end:
            fail("%s: ends early" % self.here())
        b = self.data[self.pos]
        self.pos += 1
        return b

    def take(self, n):
        if n < 0 or self.pos + n > self.end:
            fail("%s: %d bytes wanted, %d left" % (self.here(), n, self.end - self.pos))
        b = self.data[self.pos : self.pos + n]
        self.pos += n
        return b

    def expect(self, raw, what):
        at = self.pos
        got = self.take(len(raw))
        if got != raw:
            fail("%s at %d: %s expected %s, found %s" % (self.what, at, what, raw.hex(" "), got.hex(" ")))

    def done(self):
        if self.pos != self.end:
            fail("%s: %d bytes left over" % (self.here(), self.end - self.pos))

    # T(n) / Tp(n)
    def tag(self, n, private=False):
        at = self.pos
        base = 0xC0 if private else 0x80
        b = self.byte()
        if n <= 30:
            if b != base | n:
                fail("%s at %d: tag %d expected, found byte %02x" % (self.what, at, n, b))
            return
        if b != base | 0x1F:
            fail("%s at %d: long tag %d expected, found byte %02x" % (self.what, at, n, b))
        v = 0
        digits = 0
        while True:
            d = self.byte()
            digits += 1
            if digits == 1 and d == 0x80:
                fail("%s at %d: tag with a leading zero digit" % (self.what, at))
            v = (v << 7) | (d & 0x7F)
            if not d & 0x80:
                break
            if digits > 2:
                fail("%s at %d: tag of more than two digits" % (self.what, at))
        if v != n:
            fail("%s at %d: tag %d expected, found %d" % (self.what, at, n, v))
        if v < 31:
            fail("%s at %d: tag %d in the long form" % (self.what, at, v))

    # L(x)
    def length(self):
        at = self.pos
        b = self.byte()
        if b < 0x80:
            x = b
        elif 0x81 <= b <= 0x84:
            x = int.from_bytes(self.take(b - 0x80), "big")
        else:
            fail("%s at %d: bad length byte %02x" % (self.what, at, b))
        if len_size(x) != self.pos - at:
            fail("%s at %d: length %d not in its shortest form" % (self.what, at, x))
        return x

    # I(v)
    def ibody(self):
        at = self.pos
        k = self.byte()
        if not 1 <= k <= 4:
            fail("%s at %d: integer of %d bytes" % (self.what, at, k))
        v = int.from_bytes(self.take(k), "big", signed=True)
        if int_bytes(v) != k:
            fail("%s at %d: integer %d in %d bytes, not its shortest form" % (self.what, at, v, k))
        return v

    def int_(self, b):
        self.expect(bytes([b]), "tag byte %02x" % b)
        return self.ibody()

    def hdr(self, b):
        self.expect(bytes([b]), "header byte %02x" % b)
        x = self.length()
        if self.pos + x > self.end:
            fail("%s: element of %d bytes runs past its end" % (self.here(), x))
        return x

    def cint(self, n):
        self.tag(n)
        return self.ibody()

    def xint(self, n):
        self.tag(n)
        x = self.length()
        at = self.pos
        v = self.ibody()
        if self.pos - at != x:
            fail("%s: XINT(%d) length %d for an integer of %d bytes" % (self.here(), n, x, self.pos - at))
        return v

    def pair(self, n):
        self.tag(n)
        x = self.length()
        at = self.pos
        a = self.ibody()
        c = self.ibody()
        if self.pos - at != x:
            fail("%s: PAIR(%d) length %d does not match" % (self.here(), n, x))
        return a, c

    def thdr(self, n):
        self.tag(n)
        x = self.length()
        if self.pos + x > self.end:
            fail("%s: THDR(%d) of %d bytes runs past its end" % (self.here(), n, x))
        return x

    def str_(self, n):
        self.tag(n)
        x = self.length()
        s = self.take(x)
        if x < 1 or s[-1] != 0 or 0 in s[:-1]:
            fail("%s: STR(%d) is not one zero-terminated text" % (self.here(), n))
        return s[:-1].decode("latin-1")

    def ref(self, n):
        self.tag(n, private=True)
        x = self.length()
        at = self.pos
        a = self.int_(0x81)
        c = self.int_(0x82)
        if self.pos - at != x:
            fail("%s: REF(%d) length does not match" % (self.here(), n))
        return a, c

    def attrs(self, expected):
        x = self.thdr(51)
        end = self.pos + x
        names = []
        while self.pos < end:
            ident = self.ibody()
            kind = self.ibody()
            if self.ibody() != -1:
                fail("%s: NAME without -1" % self.here())
            n = self.ibody()
            if self.length() != n:
                fail("%s: NAME with two different lengths" % self.here())
            s = self.take(n)
            if n < 1 or s[-1] != 0 or 0 in s[:-1]:
                fail("%s: NAME text is not zero-terminated" % self.here())
            names.append((ident, kind, s[:-1].decode("latin-1")))
        if self.pos != end:
            fail("%s: ATTRS runs past its length" % self.here())
        if names != expected:
            fail("%s: attribute names %r, expected %r" % (self.here(), names, expected))

    def record(self, kind, rtype):
        x = self.hdr(0x62)
        end = self.pos + x
        got_kind = self.int_(0x80)
        got_type = self.int_(0x62)
        if (got_kind, got_type) != (kind, rtype):
            fail("%s: record (%d, %d), expected (%d, %d)" % (self.here(), got_kind, got_type, kind, rtype))
        return end


# ----------------------------------------------------------- document ----

DOC_MAGIC = 49171
DOC_VERSION = 17631745
CODES = {0: "raw", 5: "jpeg", 8: "mh", 9: "mmr", 11: "ims"}


def trunc(x):
    return int(x)


def read_bmp(bmp):
    """Checks a thumbnail bitmap's layout field by field; returns its facts."""
    if len(bmp) < 54:
        fail("thumbnail: bitmap of %d bytes" % len(bmp))
    f = struct.unpack_from("<2sIHHIIiiHHIIiiII", bmp, 0)
    magic, fsize, r1, r2, off, hsize, w, h, planes, bpp, comp, isize, _, _, used, imp = f
    if magic != b"BM" or r1 or r2 or hsize != 40 or planes != 1 or comp != 0:
        fail("thumbnail: not the expected bitmap header")
    if bpp not in (1, 4, 8, 24):
        fail("thumbnail: %d bits per pixel" % bpp)
    entries = 0 if bpp == 24 else 1 << bpp
    if used != entries or imp != entries or off != 54 + 4 * entries:
        fail("thumbnail: palette fields do not match %d bits" % bpp)
    if w <= 0 or h <= 0:
        fail("thumbnail: %d x %d pixels" % (w, h))
    row = ((bpp * w + 7) // 8 + 3) // 4 * 4
    if isize != row * h or fsize != off + isize or len(bmp) != fsize:
        fail("thumbnail: sizes do not match (%d, %d, %d)" % (isize, fsize, len(bmp)))
    pal = bmp[54:off]
    if bpp == 1 and pal != b"\xff\xff\xff\x00\x00\x00\x00\x00":
        fail("thumbnail: 1-bit palette is not white, black")
    if bpp in (4, 8):
        step = 0x111111 if bpp == 4 else 0x010101
        want = b"".join(struct.pack("<I", i * step) for i in range(entries))
        if pal != want:
            fail("thumbnail: palette is not a gray ramp")
    used_bytes = (bpp * w + 7) // 8
    for y in range(h):
        pad = bmp[off + y * row + used_bytes : off + (y + 1) * row]
        if any(pad):
            fail("thumbnail: row padding is not zero")
    return {"width": w, "height": h, "bits": bpp}


def read_object(cur, number, info, extract):
    at = cur.pos
    y = cur.hdr(0x64)
    end = cur.pos + y
    if cur.int_(0x81) != 0:
        fail("object %d: INT(0x81) is not 0" % number)
    a = cur.hdr(0x82)
    if cur.pos + a != end:
        fail("object %d: lengths y=%d and a=%d do not agree" % (number, y, a))
    code = cur.cint(0)
    k = "object.%d." % number
    info[k + "offset"] = at
    info[k + "a"] = a
    if code == 2:
        tw = cur.cint(4)
        th = cur.cint(5)
        raw = cur.cint(1)
        csize = cur.cint(9)
        n = cur.thdr(6)
        data = cur.take(n)
        if csize:
            if not 0 < csize < raw or n != csize:
                fail("object %d: thumbnail sizes C=%d R=%d data %d" % (number, csize, raw, n))
            bmp, _ = lzh_decode(data, raw)
            info[k + "lzh"] = 1
            info[k + "check"] = check_word(data)
        else:
            if n != raw:
                fail("object %d: raw thumbnail of %d bytes, R=%d" % (number, n, raw))
            bmp = data
            info[k + "lzh"] = 0
        facts = read_bmp(bmp)
        if (tw, th) != (trunc(facts["width"] * 100 * 25.4 / 12.5), trunc(facts["height"] * 100 * 25.4 / 12.5)):
            fail("object %d: thumbnail size %d x %d does not fit its bitmap" % (number, tw, th))
        info[k + "kind"] = "thumb"
        info[k + "raw"] = raw
        info[k + "coded"] = csize
        for f in ("width", "height", "bits"):
            info[k + f] = facts[f]
        if extract:
            with open(os.path.join(extract, "thumb%d.bmp" % number), "wb") as fh:
                fh.write(bmp)
    else:
        if code not in CODES:
            fail("object %d: compression code %d" % (number, code))
        vals = {
            "mm_width": cur.cint(4),
            "mm_height": cur.cint(5),
            "width": cur.cint(7),
            "height": cur.cint(8),
            "ppm_x": cur.cint(11),
            "ppm_y": cur.cint(12),
        }
        if code in (5, 11):
            want = 5 if code == 5 else 9
            if cur.cint(13) != want:
                fail("object %d: CINT(13) is not %d" % (number, want))
        size = cur.cint(9)
        n = cur.thdr(6)
        if n != size:
            fail("object %d: data size %d, THDR %d" % (number, size, n))
        data = cur.take(n)
        if not (1 <= vals["width"] <= 65535 and 1 <= vals["height"] <= 65535):
            fail("object %d: %d x %d pixels" % (number, vals["width"], vals["height"]))
        if code == 5 and (data[:2] != b"\xff\xd8" or data[-2:] != b"\xff\xd9"):
            fail("object %d: JPEG data without SOI and EOI" % number)
        if code == 11 and data[:4] != b".ims":
            fail("object %d: IMS data without its magic" % number)
        info[k + "kind"] = "image"
        info[k + "code"] = code
        info[k + "size"] = size
        for f, v in vals.items():
            info[k + f] = v
        if extract:
            with open(os.path.join(extract, "object%d.bin" % number), "wb") as fh:
                fh.write(data)
    if cur.pos != end:
        fail("object %d: %d bytes left in the object" % (number, end - cur.pos))
    return code, a


def read_descriptors(stream, objects, info):
    """objects: list of (code, a) in object order."""
    cur = Cursor(stream, what="descriptors")
    end = cur.record(0, DOC_MAGIC)
    if cur.pos != end:
        fail("descriptors: opening record has content")
    end = cur.record(1, 4867)
    pages = cur.xint(2001)
    cur.attrs([(2001, 2, "lastmid")])
    if cur.pos != end:
        fail("descriptors: page count record is longer than its content")
    info["pages"] = pages
    refs = []
    numbers = []
    for i in range(pages):
        k = "page.%d." % i
        end = cur.record(2, 4865)
        pw, ph = cur.pair(5)
        number = cur.xint(3)
        if cur.xint(2001) != 1:
            fail("descriptors: page record without XINT(2001, 1)")
        cur.attrs([(2001, 2, "lastmid")])
        if cur.pos != end:
            fail("descriptors: page record longer than its content")
        end = cur.record(3, 4866)
        x, y = cur.pair(52)
        w, h = cur.pair(2001)
        cur.attrs([(2001, 107, "childdim")])
        if cur.pos != end:
            fail("descriptors: placement record longer than its content")
        end = cur.record(4, 32784)
        image, image_a = cur.ref(7)
        thumb = None
        save = cur.pos
        if cur.byte() == 0xDF:
            cur.pos = save
            thumb, thumb_a = cur.ref(58)
        else:
            cur.pos = save
        if cur.xint(3) != 1:
            fail("descriptors: image record without XINT(3, 1)")
        w2, h2 = cur.pair(5)
        colour = cur.xint(14)
        if cur.xint(57) != 1:
            fail("descriptors: image record without XINT(57, 1)")
        rot = cur.xint(61)
        dpi = cur.xint(2001)
        org = cur.xint(2002)
        cmp_ = cur.xint(2003)
        dpt = cur.xint(2004)
        pf = cur.str_(2005)
        pv = cur.str_(2006)
        cur.attrs([(2001, 2, "dpi"), (2002, 2, "org"), (2003, 2, "cmp"), (2004, 2, "dpt"), (2005, 4, "pf"), (2006, 4, "pv")])
        if cur.pos != end:
            fail("descriptors: image record longer than its content")
        # Cross-checks with the objects.
        if rot not in (0, 90, 180, 270):
            fail("descriptors: rotation %d" % rot)
        if colour not in (0, 1):
            fail("descriptors: colour %d" % colour)
        if (w2, h2) != (w, h):
            fail("descriptors: image size differs between records")
        if not 0 <= image < len(objects) or objects[image][0] == 2:
            fail("descriptors: REF(7) to object %d, not an image" % image)
        code, a = objects[image]
        if a != image_a:
            fail("descriptors: REF(7) length %d, object has %d" % (image_a, a))
        ow, oh = info["object.%d.mm_width" % image], info["object.%d.mm_height" % image]
        if rot in (90, 270):
            ow, oh = oh, ow
        if (w, h) != (ow, oh):
            fail("descriptors: image size %d x %d, object says %d x %d" % (w, h, ow, oh))
        want = {5: (22, 5), 11: (22, 9)}.get(code, (21, 1))
        if (org, cmp_) != want:
            fail("descriptors: org/cmp %d/%d for code %d" % (org, cmp_, code))
        if pf != "Other":
            fail("descriptors: pf is %r" % pf)
        refs.append(image)
        if thumb is not None:
            if thumb != image + 1 or thumb >= len(objects) or objects[thumb][0] != 2:
                fail("descriptors: REF(58) to object %d" % thumb)
            if objects[thumb][1] != thumb_a:
                fail("descriptors: REF(58) length does not match")
            refs.append(thumb)
        numbers.append(number)
        for f, v in (("number", number), ("page_width", pw), ("page_height", ph), ("x", x), ("y", y),
                     ("w", w), ("h", h), ("image", image), ("thumb", -1 if thumb is None else thumb),
                     ("colour", colour), ("rotation", rot), ("dpi", dpi), ("org", org), ("cmp", cmp_),
                     ("dpt", dpt), ("producer", pv)):
            info[k + f] = v
    for t in (4868, 4870, 4869):
        end = cur.record(1, t)
        if cur.pos != end:
            fail("descriptors: closing record %d has content" % t)
    cur.done()
    if sorted(refs) != list(range(len(objects))):
        fail("descriptors: objects %r are not each referred to once" % refs)
    if numbers == list(range(1, pages + 1)):
        info["reversed"] = 0
    elif pages > 1 and numbers == list(range(pages, 0, -1)):
        info["reversed"] = 1
    else:
        fail("descriptors: page numbers %r" % numbers)


def read_vmz(data, extract=None):
    info = {}
    cur = Cursor(data)
    x = cur.hdr(0x60)
    head_end = cur.pos + x
    info["kind"] = cur.int_(0x82)
    if cur.int_(0x80) != DOC_MAGIC or cur.int_(0x83) != DOC_VERSION:
        fail("header: not a Vmz document")
    if cur.pos != head_end:
        fail("header: longer than its content")
    cur.expect(b"\x61\x01", "61 01 after the header")

    # The index, found from the end.
    if len(data) < 4:
        fail("file too short")
    a_len = struct.unpack_from("<I", data, len(data) - 4)[0]
    index_at = len(data) - a_len
    hdr = bytes([0x65]) + encode_len(a_len)
    if index_at - len(hdr) < cur.pos or data[index_at - len(hdr) : index_at] != hdr:
        fail("index: no HDR(0x65, %d) %d bytes before the end" % (a_len, a_len))
    idx = Cursor(data, index_at, len(data), "index")
    n = idx.int_(0x80)
    offsets = []
    if n < 0:
        fail("index: %d objects" % n)
    if n > 0:
        if idx.hdr(0x81) != 4 * n:
            fail("index: offset table length")
        offsets = [struct.unpack("<I", idx.take(4))[0] for _ in range(n)]
    if idx.int_(0x82) != 0:
        fail("index: INT(0x82) is not 0")
    u = idx.int_(0x83)
    c = idx.int_(0x84)
    xw = idx.int_(0x85) & 0xFFFFFFFF
    if idx.hdr(0x86) != 4:
        fail("index: HDR(0x86) is not 4")
    if struct.unpack("<I", idx.take(4))[0] != a_len:
        fail("index: A differs")
    idx.done()
    info["objects"] = n
    info["U"] = u
    info["C"] = c
    info["X"] = xw

    objects = []
    for i in range(n):
        if cur.pos != offsets[i]:
            fail("object %d: at %d, index says %d" % (i, cur.pos, offsets[i]))
        objects.append(read_object(cur, i, info, extract))
    blk = cur.hdr(0x63)
    if blk != c:
        fail("descriptor block of %d bytes, index says C=%d" % (blk, c))
    coded = cur.take(blk)
    if cur.pos != index_at - len(hdr):
        fail("%d bytes between the descriptor block and the index" % (index_at - len(hdr) - cur.pos))
    if check_word(coded) != xw:
        fail("descriptor block check word %08x, index says %08x" % (check_word(coded), xw))
    stream, _ = lzh_decode(coded, u)
    if extract:
        with open(os.path.join(extract, "descriptors.bin"), "wb") as fh:
            fh.write(stream)
    read_descriptors(stream, objects, info)
    return info


def encode_len(x):
    n = len_size(x)
    if n == 1:
        return bytes([x])
    return bytes([0x80 + n - 1]) + x.to_bytes(n - 1, "big")


def main(argv):
    try:
        if len(argv) >= 2 and argv[0] == "read":
            extract = None
            if len(argv) == 4 and argv[2] == "--extract":
                extract = argv[3]
            elif len(argv) != 2:
                fail("usage: read FILE [--extract DIR]")
            with open(argv[1], "rb") as fh:
                info = read_vmz(fh.read(), extract)
            for k in sorted(info):
                print("%s=%s" % (k, info[k]))
            return 0
        if len(argv) == 4 and argv[0] == "lzh-decode":
            with open(argv[1], "rb") as fh:
                data = fh.read()
            out, blocks = lzh_decode(data, int(argv[3]))
            with open(argv[2], "wb") as fh:
                fh.write(out)
            print("blocks=%d" % blocks)
            print("check=%d" % check_word(data))
            return 0
        fail("usage: read FILE [--extract DIR] | lzh-decode IN OUT SIZE")
    except VmzError as e:
        print("vmz_reader: %s" % e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
