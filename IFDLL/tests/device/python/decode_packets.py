#!/usr/bin/env python3
"""Reads the packets the emulated device received, with a decoder written
from the device's packet tables (big-endian struct), and checks them.

usage: decode_packets.py STATE.json MASK   (MASK: 0x and 8 hex digits)

The state holds the packets of one job against a device with the panel lock
and passcode 1234, capacities e-mail 3, groups 2, servers 4, fax 5, fax
groups 2, writing: three e-mail entries (the first named with 32 ASCII
characters, the second with 20 three-byte characters), one e-mail group of
two, two fax entries and a fax group of three, and no servers.
"""
import json
import struct
import sys

CAPS = {"email": 3, "email_group": 2, "server": 4, "fax": 5, "fax_group": 2}
PASSCODE = 1234

# Item forms: size without members, and where a group keeps its count.
ITEM = {0: 102, 1: 38, 2: 370, 3: 88, 4: 38, 5: 52, 6: 202}
COUNT_AT = {1: 2, 4: 36}
MEMBERS = {1: 10, 4: 200}


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def check(cond, msg):
    if not cond:
        fail(msg)


def decode(packet):
    """Header and blocks: [(class, kind, parameter, count, payload items)]."""
    check(len(packet) >= 10, "packet shorter than its header")
    count, zero, lock = struct.unpack_from(">HHH", packet, 0)
    check(zero == 0, "header bytes 2-3 not zero")
    scrambled = packet[6:10]
    blocks = []
    at = 10
    for _ in range(count):
        cls, kind, param, n = struct.unpack_from(">BBHH", packet, at)
        at += 6
        items = []
        if cls == 1 and kind in ITEM:
            for _ in range(n):
                size = ITEM[kind]
                if kind in COUNT_AT:
                    (members,) = struct.unpack_from(">H", packet, at + COUNT_AT[kind])
                    check(members <= MEMBERS[kind], "group over its member limit")
                    size += 2 * members
                check(at + size <= len(packet), "item past the packet's end")
                items.append(packet[at:at + size])
                at += size
        elif cls == 2:
            items = list(struct.unpack_from(">%dH" % n, packet, at))
            at += 2 * n
        blocks.append((cls, kind, param, n, items))
    return lock, scrambled, blocks, at


def main():
    state = json.load(open(sys.argv[1], encoding="utf-8"))
    mask = int(sys.argv[2], 16).to_bytes(4, "big")
    packets = {}
    for p in state["last_packets"]:
        check("refused" not in p, "the device refused %s: %s" % (p.get("op"), p.get("refused")))
        packets.setdefault(p["op"], []).append(bytes.fromhex(p["request"]))

    def passcode_of(scrambled):
        return struct.unpack(">I", bytes(a ^ b for a, b in zip(scrambled, mask)))[0]

    # The lock-state question carries lock kind 0 and passcode 0; everything
    # after it the panel lock and the passcode, scrambled with the mask.
    question, answer = packets["password"][0], packets["password"][1]
    lock, scrambled, _, _ = decode(question)
    check(lock == 0 and passcode_of(scrambled) == 0, "lock question with a passcode")
    for op, ps in packets.items():
        for p in ps:
            if p is question:
                continue
            lock, scrambled, _, _ = decode(p)
            check(lock == 1, "%s: lock kind %d" % (op, lock))
            check(scrambled == bytes(a ^ b for a, b in zip(struct.pack(">I", PASSCODE), mask)),
                  "%s: passcode bytes are not its big-endian word XOR the mask" % op)
    check(len(answer) == 16, "password check of %d bytes" % len(answer))

    spec = packets["spec"][0]
    check(len(spec) == 40, "capacity request of %d bytes" % len(spec))
    _, _, blocks, _ = decode(spec)
    check(struct.unpack_from(">H", spec, 0)[0] == 5, "capacity request block count")
    check([b[:4] for b in blocks] == [(0, k, 0, 0) for k in range(5)], "capacity blocks")

    # No servers: a 16-byte write of count 0, and a delete list 1..S.
    ws = packets["write_server"][0]
    check(len(ws) == 16, "server write of %d bytes" % len(ws))
    check(decode(ws)[2][0][:4] == (1, 2, 0, 0), "server write block")
    ds = packets["delete_server"][0]
    _, _, blocks, end = decode(ds)
    check(blocks[0][:4] == (2, 2, 0, CAPS["server"]), "server delete block")
    check(blocks[0][4] == list(range(1, CAPS["server"] + 1)), "server delete list")
    check(len(ds) == end == 16 + 2 * CAPS["server"], "server delete size")

    # A full e-mail list: its delete block has count 0.
    _, _, blocks, end = decode(packets["delete_email"][0])
    check(blocks[0][:4] == (2, 0, 0, 0), "full e-mail list still deletes")
    check(blocks[1][:4] == (2, 1, 0, 1) and blocks[1][4] == [2], "e-mail group delete")

    # Write sizes: 22 + item bytes, a group given room for as many members
    # as the list has entries (or its own members when it has more).
    for op, entry_kind in (("write_email", 0), ("write_fax", 3)):
        p = packets[op][0]
        _, _, blocks, end = decode(p)
        entries = blocks[0][3]
        want = 22 + ITEM[entry_kind] * entries
        for g in blocks[1][4]:
            members = (len(g) - 38) // 2
            want += 38 + 2 * max(entries, members)
        check(len(p) == want, "%s of %d bytes, the table gives %d" % (op, len(p), want))
        check(all(b == 0 for b in p[end:]), "%s: bytes after the items are not zero" % op)
    _, _, blocks, _ = decode(packets["write_fax"][0])
    check(blocks[1][4][0][36:38] == b"\x00\x03", "fax group count after the name")

    # Names: 32 ASCII bytes fill 32 bytes and the zero; twenty 3-byte
    # characters are cut to ten.
    _, _, blocks, _ = decode(packets["write_email"][0])
    first, second = blocks[0][4][0], blocks[0][4][1]
    name = first[2:36]
    check(name[:32] == b"x" * 32 and name[32:] == b"\x00\x00", "32-byte name: %r" % name)
    name = second[2:36]
    check(name[:30] == "\u6f22".encode() * 10 and name[30:] == b"\x00" * 4,
          "20 CJK characters: %r" % name)
    print("ok")


main()
