"""The PC-fax book file (.kvd) read and written by an independent Python
reader and writer made from the format tables, against libyarnstok.so; and
the share modes seen from other processes (a Python flock, a Lock handle)."""
import ctypes
import os
import random
import struct
import subprocess
import sys
import tempfile

from yarnstok_ctypes import LAYOUTS, SIZES, load

MAGIC = "KELO_VEKAR_KVO_ADDRESS_BOOK_1000"
SEP, END = 3, 4
ENTRY_TEXTS = (("name", 32), ("phone", 50), ("company", 64), ("note", 254))


class FormatError(Exception):
    pass


class Units:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def unit(self):
        if self.pos + 2 > len(self.data):
            raise FormatError("short read at %d" % self.pos)
        (u,) = struct.unpack_from("<H", self.data, self.pos)
        self.pos += 2
        return u

    def raw(self, n):
        if self.pos + n > len(self.data):
            raise FormatError("short read at %d" % self.pos)
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def expect(self, u):
        if self.unit() != u:
            raise FormatError("expected %d at %d" % (u, self.pos - 2))

    def text(self, limit):
        out = []
        while True:
            u = self.unit()
            if u == SEP:
                return "".join(map(chr, out))
            if len(out) == limit:
                raise FormatError("text over %d units" % limit)
            out.append(u)


def read_book(data):
    """(entries, groups) as dicts, or FormatError."""
    r = Units(data)
    header = []
    while True:
        u = r.unit()
        if u == END:
            break
        header.append(u)
    if "".join(map(chr, header)) != MAGIC:
        raise FormatError("magic")
    entries, groups = [], []
    while r.pos + 2 <= len(data):
        tag = r.unit()
        if tag == 0:
            break
        if tag == 1:
            e = {"number": struct.unpack("<H", r.raw(2))[0]}
            r.expect(SEP)
            for field, limit in ENTRY_TEXTS:
                e[field] = r.text(limit)
            e["mode"] = r.unit() & 0xFF
            r.expect(SEP)
            e["time"] = struct.unpack("<q", r.raw(8))[0]
            r.expect(SEP)
            e["reserved"] = r.text(64)
            r.expect(END)
            entries.append(e)
        elif tag == 2:
            g = {"number": struct.unpack("<H", r.raw(2))[0]}
            r.expect(SEP)
            g["name"] = r.text(32)
            g["time"] = struct.unpack("<q", r.raw(8))[0]
            r.expect(SEP)
            (count,) = struct.unpack("<H", r.raw(2))
            r.expect(SEP)
            if count > 30:
                raise FormatError("member count")
            g["members"] = list(struct.unpack("<%dH" % count, r.raw(2 * count)))
            r.expect(SEP)
            r.expect(END)
            groups.append(g)
        else:
            raise FormatError("tag %d" % tag)
    return entries, groups


def u16(s):
    return s.encode("utf-16-le")


def write_book(entries, groups):
    sep, end = struct.pack("<H", SEP), struct.pack("<H", END)
    out = [u16(MAGIC), end]
    for e in entries:
        out += [struct.pack("<HH", 1, e["number"]), sep]
        for field, limit in ENTRY_TEXTS:
            out += [u16(e[field][:limit]), sep]
        out += [struct.pack("<H", e["mode"]), sep, struct.pack("<q", e["time"]), sep,
                u16(e["reserved"][:64]), sep, end]
    for g in groups:
        m = g["members"]
        out += [struct.pack("<HH", 2, g["number"]), sep, u16(g["name"][:32]), sep,
                struct.pack("<q", g["time"]), sep, struct.pack("<H", len(m)), sep,
                struct.pack("<%dH" % len(m), *m), sep, end]
    return b"".join(out)


# Records through ctypes.
def field_text(b):
    units = struct.unpack("<%dH" % (len(b) // 2), b)
    out = []
    for u in units:
        if u == 0:
            break
        out.append(chr(u))
    return "".join(out)


def pack_text(s, units):
    b = u16(s)
    return b + b"\0" * (2 * units - len(b))


def entry_record(e):
    return struct.pack(LAYOUTS["MyFax"][0], e["number"], pack_text(e["name"], 33),
                       pack_text(e["phone"], 51), pack_text(e["company"], 65),
                       pack_text(e["note"], 255), e["mode"], e["time"],
                       pack_text(e["reserved"], 65))


def group_record(g):
    m = g["members"] + [0] * (30 - len(g["members"]))
    return struct.pack(LAYOUTS["MyFaxGroup"][0], g["number"], pack_text(g["name"], 33),
                       g["time"], len(g["members"]), struct.pack("<30H", *m))


def record_entry(b):
    v = struct.unpack(LAYOUTS["MyFax"][0], b)
    return {"number": v[0], "name": field_text(v[1]), "phone": field_text(v[2]),
            "company": field_text(v[3]), "note": field_text(v[4]), "mode": v[5],
            "time": v[6], "reserved": field_text(v[7])}


def record_group(b):
    v = struct.unpack(LAYOUTS["MyFaxGroup"][0], b)
    return {"number": v[0], "name": field_text(v[1]), "time": v[2],
            "members": list(struct.unpack("<30H", v[4]))[:v[3]]}


class Library:
    def __init__(self, path):
        self.lib = lib = load(path)
        vp, i32, u32 = ctypes.c_void_p, ctypes.c_int32, ctypes.c_uint32
        for name in ("Read", "Write", "Add"):
            f = getattr(lib, "AbifGADFile_" + name)
            f.restype, f.argtypes = u32, [vp, vp, i32]
        lib.AbifGADFile_Lock.restype, lib.AbifGADFile_Lock.argtypes = vp, [vp]
        lib.AbifGADFile_Unlock.restype, lib.AbifGADFile_Unlock.argtypes = None, [vp]

    @staticmethod
    def path(p):
        return ctypes.create_string_buffer(u16(p) + b"\0\0")

    def container(self, entries=(), groups=()):
        d = self.lib.ABIFData_Create()
        for e in entries:
            assert self.lib.ABIFData_Add_MyFax(d, 1, entry_record(e)) == 0
        for g in groups:
            assert self.lib.ABIFData_Add_MyFaxGroup(d, 1, group_record(g)) == 0
        return d

    def records(self, d):
        out = []
        for kind, parse in (("MyFax", record_entry), ("MyFaxGroup", record_group)):
            rows = []
            for i in range(getattr(self.lib, "ABIFData_GetCount_" + kind)(d)):
                buf = ctypes.create_string_buffer(SIZES[kind])
                assert getattr(self.lib, "ABIFData_GetAt_" + kind)(d, i, buf) == 0
                rows.append(parse(buf.raw))
            out.append(rows)
        return out

    def write(self, p, d):
        return self.lib.AbifGADFile_Write(self.path(p), d, 0)

    def read(self, p, d):
        return self.lib.AbifGADFile_Read(self.path(p), d, 0)


# Any unit but zero, the surrogates and the file's control units.
ALPHABET = [chr(c) for c in list(range(0x20, 0x7F)) + list(range(0xA0, 0x250)) +
            list(range(0x4E00, 0x4E80)) + list(range(0xAC00, 0xAC40))]


def random_text(rng, n):
    return "".join(rng.choice(ALPHABET) for _ in range(n))


def random_book(rng, n):
    entries = [{"number": i, "name": random_text(rng, 32), "phone": random_text(rng, 50),
                "company": random_text(rng, 64), "note": random_text(rng, 254),
                "mode": rng.randrange(256), "time": rng.randrange(-2**63, 2**63),
                "reserved": random_text(rng, 64)} for i in range(1, n + 1)]
    groups = [{"number": i, "name": random_text(rng, 32), "time": rng.randrange(-2**63, 2**63),
               "members": sorted(rng.randrange(1, n + 1) for _ in range(30))}
              for i in range(1, n + 1)]
    return entries, groups


def check_formats(y, folder):
    path = os.path.join(folder, "empty.kvd")
    d = y.container()
    assert y.write(path, d) == 0
    data = open(path, "rb").read()
    assert len(data) == 66, len(data)
    assert data == u16(MAGIC) + b"\x04\x00"
    assert read_book(data) == ([], [])

    rng = random.Random(7)
    entries, groups = random_book(rng, 500)
    d = y.container(entries, groups)
    path = os.path.join(folder, "full.kvd")
    assert y.write(path, d) == 0
    data = open(path, "rb").read()
    assert 450000 < len(data) < 600000, len(data)
    got_entries, got_groups = read_book(data)
    assert got_entries == entries
    assert got_groups == groups
    assert write_book(got_entries, got_groups) == data, "rewriting gives other bytes"
    y.lib.ABIFData_Delete(d)

    # A Python-made book with raw fields holding the control units' values.
    made_entries = [
        {"number": n, "name": "N" * 32, "phone": "0123", "company": "", "note": "x" * 254,
         "mode": mode, "time": struct.unpack("<q", raw)[0], "reserved": "r"}
        for n, mode, raw in ((3, 4, b"\x03\x00\x04\x00\x03\x00\x04\x00"),
                             (4, 3, b"\x04\x00\x03\x00\x00\x00\x01\x00"),
                             (1, 0, b"\x00" * 8))]
    made_groups = [{"number": 4, "name": "G" * 32, "time": 0x0003000300040004,
                    "members": [0, 1, 2, 3, 4] * 6}]
    path = os.path.join(folder, "made.kvd")
    open(path, "wb").write(write_book(made_entries, made_groups))
    d = y.container()
    assert y.read(path, d) == 0
    got_entries, got_groups = y.records(d)
    assert got_entries == sorted(made_entries, key=lambda e: e["number"]), got_entries
    assert len(got_groups) == 1 and len(got_groups[0]["members"]) == 30
    assert got_groups[0] == dict(made_groups[0], members=sorted(made_groups[0]["members"]))
    y.lib.ABIFData_Delete(d)


HOLD_FLOCK = """
import fcntl, sys
f = open(sys.argv[1], "rb+")
fcntl.flock(f, fcntl.LOCK_EX)
print("held", flush=True)
sys.stdin.read()
"""

HOLD_LOCK = """
import ctypes, sys
sys.path.insert(0, sys.argv[3])
from kvd_book import Library
y = Library(sys.argv[2])
h = y.lib.AbifGADFile_Lock(Library.path(sys.argv[1]))
print("held" if h else "failed", flush=True)
sys.stdin.read()
y.lib.AbifGADFile_Unlock(h)
"""


def check_locks(y, library, folder):
    path = os.path.join(folder, "locked.kvd")
    d = y.container([{"number": 1, "name": "A", "phone": "1", "company": "", "note": "",
                      "mode": 0, "time": 0, "reserved": ""}])
    assert y.write(path, d) == 0
    here = os.path.dirname(os.path.abspath(__file__))
    for script in (HOLD_FLOCK, HOLD_LOCK):
        child = subprocess.Popen([sys.executable, "-c", script, path, library, here],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        assert child.stdout.readline().strip() == b"held"
        assert y.write(path, d) == 32, "a writer beside a held lock"
        back = y.lib.ABIFData_Create()
        assert y.read(path, back) == 0, "a reader beside a held lock"
        assert y.lib.ABIFData_GetCount_MyFax(back) == 1
        y.lib.ABIFData_Delete(back)
        child.stdin.close()
        assert child.wait(60) == 0
        assert y.write(path, d) == 0, "a writer after the lock went"
    y.lib.ABIFData_Delete(d)


LOG_CHILD = """
import ctypes, sys
sys.path.insert(0, sys.argv[3])
from kvd_book import Library
y = Library(sys.argv[2])
y.lib.Abif_PabRestore.restype = ctypes.c_uint32
y.lib.Abif_PabRestore.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32]
d = y.lib.ABIFData_Create()
assert y.read(sys.argv[1] + ".kvd", d) == 2
assert y.lib.Abif_PabRestore(Library.path(sys.argv[1] + ".kvb"), d, 0) == 2
y.lib.ABIFData_Delete(d)
"""


def check_log(library, folder):
    """A failed open is logged with its cause, error number and file."""
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=folder + "/cfg",
               XDG_STATE_HOME=folder + "/state")
    os.makedirs(folder + "/cfg/kelovekar")
    open(folder + "/cfg/kelovekar/libyarnstok.INI", "w").write("[DumpLog]\nLevel=1\nTimeStamp=0\n")
    missing = os.path.join(folder, "missing")
    here = os.path.dirname(os.path.abspath(__file__))
    subprocess.run([sys.executable, "-c", LOG_CHILD, missing, library, here], env=env, check=True,
                   timeout=60)
    lines = open(folder + "/state/kelovekar/libyarnstok.Log").read().splitlines()
    assert "[GAD] [ERR] CGADUtil::Read: (2, 0x2, %s.kvd)" % missing in lines, lines
    assert "[GBK] [ERR] CPabUtil::DoRestore: (2, 0x2, %s.kvb)" % missing in lines, lines


def main():
    library = sys.argv[1]
    y = Library(library)
    with tempfile.TemporaryDirectory() as folder:
        check_formats(y, folder)
        check_locks(y, library, folder)
        check_log(library, folder)
    print("ok")


if __name__ == "__main__":
    main()
