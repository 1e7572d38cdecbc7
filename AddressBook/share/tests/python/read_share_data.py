"""Reads the editor's share-data file with pycryptodome's Blowfish and prints
its records as JSON: every record is an 8-byte block enciphering its length
and the blocks of its data, in ECB mode with each 4-byte half of a block in
little-endian order, so each half is reversed around the published cipher."""
import json
import struct
import sys

from Cryptodome.Cipher import Blowfish


def swap_halves(b):
    return b"".join(b[i:i + 4][::-1] for i in range(0, len(b), 4))


class Record:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("field past the end of its record")
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def byte(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def string(self):
        n = struct.unpack("<I", self.take(4))[0]
        text = self.take(n)
        if n == 0 or text[-1] != 0:
            raise ValueError("string without its terminating zero")
        return text[:-1].decode("utf-8")


def records(data, cipher):
    at = 0
    while at < len(data):
        length = struct.unpack("<I", swap_halves(cipher.decrypt(swap_halves(data[at:at + 8])))[:4])[0]
        at += 8
        stored = (length + 7) // 8 * 8
        block = data[at:at + stored]
        if len(block) != stored:
            raise ValueError("file ends inside a record")
        at += stored
        yield Record(swap_halves(cipher.decrypt(swap_halves(block)))[:length])


def main(path, key):
    cipher = Blowfish.new(key.encode("utf-8") + b"\0", Blowfish.MODE_ECB)
    with open(path, "rb") as f:
        data = f.read()
    it = records(data, cipher)
    h = next(it)
    out = {"version": h.string(), "scan_user_flag": h.byte(), "scan_user": h.string(),
           "scan_password": h.string()}
    count = h.u16()
    out["shares"] = []
    for r in it:
        out["shares"].append({"shared": r.byte(), "auto": r.byte(), "server": r.u16(),
                              "computer": r.string(), "path": r.string(), "share": r.string(),
                              "folder": r.string(), "user": r.string(), "password": r.string()})
    if count != len(out["shares"]):
        raise ValueError("count %d, records %d" % (count, len(out["shares"])))
    print(json.dumps(out, ensure_ascii=False, sort_keys=True))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
