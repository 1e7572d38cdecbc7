"""The device backup file (.kvb) taken apart by an independent decoder made
from the format tables, with pycryptodome's Blowfish and a packet parser of
its own: python3 kvb_decode.py FOLDER TIME_TEXT.

FOLDER holds the backups the library made (empty.kvb, one_email.kvb,
full.kvb) and, for the last two, the records that went in (NAME.KIND.bin,
packed records end to end). The script checks them and writes
python_plain.kvb, the full book with cipher 0, for the library to restore."""
import os
import struct
import sys

from Cryptodome.Cipher import Blowfish

from yarnstok_ctypes import LAYOUTS, SIZES

UEL = bytes.fromhex("1b252d313233343558")
KEY = bytes.fromhex("3E61C40D92B758")
CAPACITY = {"EMail": 100, "EMailGroup": 10, "ServerAddress": 32, "Fax": 200, "FaxGroup": 6}
KIND_NAMES = ["EMail", "EMailGroup", "ServerAddress", "Fax", "FaxGroup", "EMailSubject",
              "EMailBody"]


def utf8_field(b):
    return b.split(b"\0", 1)[0].decode("utf-8")


def utf16_field(b):
    units = struct.unpack("<%dH" % (len(b) // 2), b)
    n = units.index(0) if 0 in units else len(units)
    return struct.pack("<%dH" % n, *units[:n]).decode("utf-16-le")


def be(fmt, b, at):
    return struct.unpack_from(">" + fmt, b, at)


def parse_item(kind, b, at):
    """(record as a tuple of comparable fields, bytes used)"""
    if kind == 0:
        (n,) = be("H", b, at)
        return ("EMail", (n, utf8_field(b[at + 2:at + 36]), utf8_field(b[at + 36:at + 102]))), 102
    if kind == 1:
        n, count = be("HH", b, at)
        members = list(be("%dH" % count, b, at + 38))
        return ("EMailGroup", (n, utf8_field(b[at + 4:at + 38]), members)), 38 + 2 * count
    if kind == 2:
        (n,) = be("H", b, at)
        (port,) = be("H", b, at + 104)
        f = lambda o, w: utf8_field(b[at + o:at + o + w])
        return ("ServerAddress", (n, b[at + 2], f(4, 34), f(38, 66), port, f(106, 98),
                                  f(204, 34), f(238, 98), f(336, 34))), 370
    if kind == 3:
        (n,) = be("H", b, at)
        return ("Fax", (n, utf8_field(b[at + 2:at + 36]), utf8_field(b[at + 36:at + 88]))), 88
    if kind == 4:
        (n,) = be("H", b, at)
        (count,) = be("H", b, at + 36)
        members = list(be("%dH" % count, b, at + 38))
        return ("FaxGroup", (n, utf8_field(b[at + 2:at + 36]), members)), 38 + 2 * count
    if kind == 5:
        return ("EMailSubject", (utf8_field(b[at:at + 52]),)), 52
    if kind == 6:
        return ("EMailBody", (utf8_field(b[at:at + 202]),)), 202
    raise AssertionError("kind %d" % kind)


def parse_packet(p):
    """{kind name: [records]} and {kind name: [deleted numbers]}"""
    blocks, zero, lock = be("HHH", p, 0)
    assert zero == 0 and lock == 0
    at = 10
    records, deletes = {}, {}
    for _ in range(blocks):
        cls, kind = p[at], p[at + 1]
        param, count = be("HH", p, at + 2)
        assert param == 0
        at += 6
        if cls == 1:
            rows = records.setdefault(KIND_NAMES[kind], [])
            for _ in range(count):
                (name, rec), used = parse_item(kind, p, at)
                rows.append(rec)
                at += used
        elif cls == 2:
            deletes[KIND_NAMES[kind]] = list(be("%dH" % count, p, at))
            at += 2 * count
        else:
            raise AssertionError("class %d" % cls)
    assert not any(p[at:]), "bytes after the last item are zero"
    return records, deletes


def record_fields(kind, raw):
    v = struct.unpack(LAYOUTS[kind][0], raw)
    if kind == "EMail":
        return (v[0], utf16_field(v[1]), utf16_field(v[2]))
    if kind == "EMailGroup":
        return (v[0], utf16_field(v[2]), list(struct.unpack("<10H", v[3]))[:v[1]])
    if kind == "ServerAddress":
        return (v[0], v[1]) + tuple(utf16_field(x) if isinstance(x, bytes) else x for x in v[2:])
    if kind == "Fax":
        return (v[0], utf16_field(v[1]), utf16_field(v[2]))
    if kind == "FaxGroup":
        return (v[0], utf16_field(v[1]), list(struct.unpack("<200H", v[3]))[:v[2]])
    return (utf16_field(v[0]),)


def saved_records(folder, name):
    out = {}
    for kind in KIND_NAMES:
        path = os.path.join(folder, "%s.%s.bin" % (name, kind))
        raw = open(path, "rb").read() if os.path.exists(path) else b""
        size = SIZES[kind]
        out[kind] = [record_fields(kind, raw[i:i + size]) for i in range(0, len(raw), size)]
    return out


def decode(path, time_text):
    data = open(path, "rb").read()
    assert data.startswith(UEL), data[:9].hex()
    lines, at = [], 9
    while True:
        end = data.index(b"\n", at)
        lines.append(data[at:end + 1])
        at = end + 1
        if lines[-1].startswith(b"@PJL ENTER LANGUAGE=DOWNLOAD"):
            break
    t = time_text.encode()
    assert lines == [b"@PJL\r\n", b"@PJL COMMENT BUILD=" + t + b"\r\n",
                     b"@PJL COMMENT VERSION:BACKUP=" + t + b"\r\n",
                     b"@PJL ENTER LANGUAGE=DOWNLOAD\r\n"], lines
    header = data[at:at + 64]
    words = be("16I", header, 0)
    assert header[:16] == b"VOSKO-KVO-WOD" + b"\0" * 3
    assert header[16:32] == t + b"\0" * (16 - len(t))
    assert words[8] == 0x00100007 and words[9] == 0 and words[10] == 0 and words[13] == 0
    assert words[14] == 2, "cipher"
    assert words[15] == sum(words[:15]) & 0xFFFFFFFF, "header check"
    length, check = words[11], words[12]
    block = data[at + 64:at + 64 + length]
    assert len(block) == length and length % 8 == 0
    assert sum(be("%dI" % (length // 4), block, 0)) & 0xFFFFFFFF == check, "data check"
    assert data[at + 64 + length:] == UEL
    plain = Blowfish.new(KEY, Blowfish.MODE_ECB).decrypt(block)
    dh = be("12I", plain, 0)
    assert dh[:4] == (1, 48, 8, 0), dh[:4]
    sizes = list(dh[4:12])
    assert 48 + sum(sizes) <= length < 48 + sum(sizes) + 8
    assert not any(plain[48 + sum(sizes):])
    records, deletes, off = {}, {}, 48
    for s in sizes:
        r, d = parse_packet(plain[off:off + s])
        for k, v in r.items():
            records.setdefault(k, []).extend(v)
        deletes.update(d)
        off += s
    return {"lines": lines, "header": header, "plain": plain, "sizes": sizes, "length": length,
            "records": records, "deletes": deletes, "job": data[:at]}


def check_book(decoded, saved):
    for kind in KIND_NAMES:
        assert decoded["records"].get(kind, []) == saved[kind], kind
    for kind, cap in CAPACITY.items():
        used = {r[0] for r in saved[kind]}
        assert decoded["deletes"][kind] == [n for n in range(1, cap + 1) if n not in used], kind


def main():
    folder, time_text = sys.argv[1], sys.argv[2]
    empty = decode(os.path.join(folder, "empty.kvb"), time_text)
    assert empty["sizes"] == [242, 22, 434, 22, 80, 16, 16, 16], empty["sizes"]
    assert empty["length"] == 896
    check_book(empty, {k: [] for k in KIND_NAMES})

    one = decode(os.path.join(folder, "one_email.kvb"), time_text)
    assert one["sizes"][0] == 240 and one["sizes"][1] == 124, one["sizes"]
    check_book(one, saved_records(folder, "one_email"))

    full = decode(os.path.join(folder, "full.kvb"), time_text)
    check_book(full, saved_records(folder, "full"))

    # The full book again with cipher 0, made here.
    words = list(be("16I", full["header"], 0))
    words[12] = sum(be("%dI" % (full["length"] // 4), full["plain"], 0)) & 0xFFFFFFFF
    words[14] = 0
    words[15] = sum(words[:15]) & 0xFFFFFFFF
    header = full["header"][:32] + struct.pack(">8I", *words[8:])
    with open(os.path.join(folder, "python_plain.kvb"), "wb") as f:
        f.write(full["job"])
        f.write(header + full["plain"] + UEL)
    print("ok")


if __name__ == "__main__":
    main()
